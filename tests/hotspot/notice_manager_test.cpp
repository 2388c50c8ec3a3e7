/*
 * Tests for NoticeManager. Tests seed the fake push handler's notices, and sometimes the stored
 * notices and deleted-id property lists, then call fetch, which sends one requestNotices and waits
 * either for the stored list to change or for a "changeNoticesImage" post. SetUp registers an
 * observer that counts those posts in `posted`, and TearDown removes it through the kept token.
 * storedIds reads back the stored order, and storeDeleted writes the deleted-id list. The cases
 * cover sort order, read and deleted notices, unreadable files set aside, bad replies, nulls and
 * numeric or unusable ids.
 */
#include "HostileLists.h"
#include "HotspotTest.h"

#include "NoticeManager.h"

#include "Application.h"
#include "FileManager.h"
#include "NotificationCenter.h"
#include "PropertyList.h"

#include "AlertMessages.h"
#include "LogFile.h"
#include "NamedPipes.h"

#include "MessagePushHandler.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

namespace {

using hotspot_test::HotspotTest;

class NoticeManagerTest : public HotspotTest {
protected:
    void SetUp() override {
        HotspotTest::SetUp();
        // Every post of changeNoticesImage bumps `posted`. The token is kept so TearDown can
        // remove this observer before the fixture its lambda captures goes away.
        token = fnd::NotificationCenter::defaultCenter().addObserver(
            this, "changeNoticesImage", nullptr, [this](const fnd::Notification&) { ++posted; });
    }
    void TearDown() override {
        fnd::NotificationCenter::defaultCenter().removeObserver(token);
        HotspotTest::TearDown();
    }

    // Fetches once and waits until the reply has changed "notice.plist" (`stores`), or, when
    // nothing is to change, gives the reply a moment to arrive and checks that nothing did.
    void fetch(bool stores) {
        // The request count is taken before asking, so the first wait ends exactly when this
        // fetch's request has reached the fake service.
        const std::size_t before = ownService.http().requestCount();
        const auto oldNotices = NoticeManager::GetNoticeConfig();
        const int oldPosted = posted;
        manager.requestNotices();
        ASSERT_TRUE(spinUntil([&] { return ownService.http().requestCount() == before + 1; }));
        // Either a different stored list or a new post counts as a change. When no change is
        // expected the timeout drops from 10 to 0.3, so a negative check costs little, while a
        // positive one stops as soon as the change shows.
        const bool changed = spinUntil([&] { return NoticeManager::GetNoticeConfig() != oldNotices || posted != oldPosted; },
                                       stores ? 10 : 0.3);
        EXPECT_EQ(changed, stores);
        drainMain();
    }

    static std::vector<std::string> storedIds() {
        std::vector<std::string> ids;
        // A missing notices file reads as an empty array, so storedIds then returns an empty
        // vector instead of failing.
        for (const fnd::Value& notice : NoticeManager::GetNoticeConfig().value_or(fnd::Value::Array{}))
            ids.push_back(notice["id"].stringValue());
        return ids;
    }

    static void storeDeleted(std::initializer_list<fnd::Value> ids) {
        // The ids are Values rather than strings, so a test can store a numeric id, as the
        // numeric-id test does with 7.
        ASSERT_TRUE(fnd::PropertyList::writeFile(NoticeManager::deleteNoticesFile(), fnd::Value::array(ids)));
    }

    lab::MessagePushHandler push{ownService};
    NoticeManager manager;
    int posted = 0;
    fnd::NotificationCenter::Token token = 0;
};

// Ids are ordered by number, not by text: 10, 7, 3 here, where a descending text order would give
// 7, 3, 10.
TEST_F(NoticeManagerTest, NewNoticesAreStoredHighestIdFirstAndEachIsAnnounced) {
    push.addNotice({"3", "三", "内容三", ""});
    push.addNotice({"10", "十", "内容十", "http://127.0.0.1/notice/10"});
    push.addNotice({"7", "七", "内容七", ""});
    fetch(true);
    EXPECT_EQ(storedIds(), (std::vector<std::string>{"10", "7", "3"}));
    EXPECT_EQ(posted, 3);
    EXPECT_EQ(NoticeManager::GetNoticeConfig()->at(0),
              fnd::Value::dictionary(
                  {{"id", "10"}, {"title", "十"}, {"content", "内容十"}, {"url", "http://127.0.0.1/notice/10"}}));
    // Besides the stored result, the request itself is checked: a clean envelope for message.push
    // sent as a form-encoded UTF-8 body.
    const auto envelope = ownService.envelopes().back();
    EXPECT_TRUE(envelope.problems.empty());
    EXPECT_EQ(envelope.operation, "message.push");
    EXPECT_EQ(ownService.http().requests().back().header("Content-Type"),
              "application/x-www-form-urlencoded; charset=utf-8");

    // Known ids only: the list (reordered meanwhile by the notices screen) is rewritten sorted and
    // nothing is announced.
    ASSERT_TRUE(fnd::PropertyList::writeFile(
        NoticeManager::GetNoticeFileName(),
        fnd::Value::array({NoticeManager::GetNoticeConfig()->at(2), NoticeManager::GetNoticeConfig()->at(0),
                           NoticeManager::GetNoticeConfig()->at(1)})));
    // Reset so that the second fetch's count covers only its own posts.
    posted = 0;
    // fetch(true) succeeds with no new notice because the file was rewritten as 3, 10, 7, and the
    // manager sorts it back to 10, 7, 3.
    fetch(true);
    EXPECT_EQ(storedIds(), (std::vector<std::string>{"10", "7", "3"}));
    EXPECT_EQ(posted, 0);
}

// Notice 5 is already stored and read, so its old content and isread survive the new reply. Id 8
// is in the deleted list and is skipped. Only 9 is new, so exactly one post is expected.
TEST_F(NoticeManagerTest, DeletedAndReadNoticesStayAsTheyAre) {
    ASSERT_TRUE(fnd::PropertyList::writeFile(
        NoticeManager::GetNoticeFileName(),
        fnd::Value::array({fnd::Value::dictionary({{"id", "5"}, {"title", "五"}, {"content", "旧"}, {"isread", "YES"}})})));
    storeDeleted({"8"});
    push.addNotice({"5", "五", "新", ""});
    push.addNotice({"8", "八", "删", ""});
    push.addNotice({"9", "九", "新的", ""});
    fetch(true);
    EXPECT_EQ(storedIds(), (std::vector<std::string>{"9", "5"}));
    EXPECT_EQ(NoticeManager::GetNoticeConfig()->at(1)["isread"].stringValue(), "YES");
    EXPECT_EQ(NoticeManager::GetNoticeConfig()->at(1)["content"].stringValue(), "旧");
    EXPECT_EQ(posted, 1);
}

// With no notices file the deleted list is ignored, so id 8 is stored anyway. The check on "80"
// shows that isNoticeSaved matches whole ids, not prefixes.
TEST_F(NoticeManagerTest, WithoutANoticeFileTheDeletedListIsNotLookedAt) {
    storeDeleted({"8"});
    EXPECT_FALSE(manager.isNoticeSaved("8"));
    push.addNotice({"8", "八", "删", ""});
    fetch(true);
    EXPECT_EQ(storedIds(), std::vector<std::string>{"8"});
    EXPECT_TRUE(manager.isNoticeSaved("8"));
    EXPECT_FALSE(manager.isNoticeSaved("80"));
}

// A notices file that cannot be read (damaged, nested past what readers take) counts as missing, and the list starts anew from the next
// reply; but it is set aside whole first, with a warning (a named pipe without being waited on),
// never written over, and the person is told where it went, as for the other stores.
TEST_F(NoticeManagerTest, AnUnreadableNoticesFileIsSetAsideAndToldOfBeforeTheListStartsAnew) {
    const std::string log = home.root() + "/log.txt";
    // Every case's warnings go to this log, which is truncated at the end of each pass.
    const test_support::LogFile logFile(log);
    ASSERT_TRUE(logFile.writes());
    const struct {
        const char* name;
        std::string path;
        std::function<void(const std::string& path, test_support::NamedPipes& pipes)> put;
    } cases[] = {
        {"damaged notices", NoticeManager::GetNoticeFileName(),
         [](const std::string& path, auto&) { ASSERT_TRUE(fnd::FileManager::writeAtomically(path, "<plist><array><dict>")); }},
        {"notices in a dictionary", NoticeManager::GetNoticeFileName(),
         [](const std::string& path, auto&) { ASSERT_TRUE(fnd::PropertyList::writeFile(path, fnd::Value::dictionary())); }},
        {"notices in a named pipe", NoticeManager::GetNoticeFileName(),
         [](const std::string& path, test_support::NamedPipes& pipes) { pipes.put(path); }},
        {"damaged deleted ids", NoticeManager::deleteNoticesFile(),
         [](const std::string& path, auto&) { ASSERT_TRUE(fnd::FileManager::writeAtomically(path, "bplist00")); }},
        {"notices in a binary list 90,000 levels deep", NoticeManager::GetNoticeFileName(),
         [](const std::string& path, auto&) {
             ASSERT_TRUE(fnd::FileManager::writeAtomically(path, test_support::hostile::nestedBinaryList(90'000)));
         }},
        {"notices in an XML list 180,000 levels deep", NoticeManager::GetNoticeFileName(),
         [](const std::string& path, auto&) {
             ASSERT_TRUE(fnd::FileManager::writeAtomically(path, test_support::hostile::nestedXmlList(180'000)));
         }},
        {"deleted ids in a named pipe", NoticeManager::deleteNoticesFile(),
         [](const std::string& path, test_support::NamedPipes& pipes) { pipes.put(path); }},
    };
    // Each case adds a fresh id, so finding it first in the list shows the list restarted from
    // that reply.
    int id = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Both stores are removed so each case sees only the one file it puts in place.
        std::filesystem::remove(NoticeManager::GetNoticeFileName());
        std::filesystem::remove(NoticeManager::deleteNoticesFile());
        // The deleted ids are looked at only beside a list of notices.
        if (c.path == NoticeManager::deleteNoticesFile()) {
            // An empty notices array is written so that the deleted-id list gets read at all.
            ASSERT_TRUE(fnd::PropertyList::writeFile(NoticeManager::GetNoticeFileName(), fnd::Value::array()));
        }
        test_support::NamedPipes pipes;
        c.put(c.path, pipes);
        // The content is read beforehand so the set-aside copy can be compared byte for byte. When
        // this read gives nothing, only the copy's existence is checked.
        const std::optional<std::string> unreadable = fnd::FileManager::readFile(c.path);
        const std::string added = std::to_string(++id);
        push.addNotice({added, "新", "新的", ""});
        fetch(true);
        EXPECT_FALSE(pipes.waited());
        EXPECT_EQ(storedIds().front(), added);
        EXPECT_TRUE(std::filesystem::exists(c.path + ".unreadable"));
        if (unreadable) {
            EXPECT_EQ(fnd::FileManager::readFile(c.path + ".unreadable"), unreadable);
        }
        const std::string logged = logFile.text();
        EXPECT_NE(logged.find("notices: "), std::string::npos) << logged;
        EXPECT_NE(logged.find("kept as " + c.path + ".unreadable"), std::string::npos) << logged;
        const std::string name = std::filesystem::path(c.path).filename().string();
        // The alert names the store that could not be read: one wording for the notices file and
        // another for the deleted ids.
        const std::string held = c.path == NoticeManager::GetNoticeFileName() ? "公告" : "已删除的公告";
        EXPECT_EQ(test_support::alertMessages(),
                  std::vector<std::string>{held + "无法读取，原文件 " + name + " 已另存为 " + name + ".unreadable"});
        // Alerts, the set-aside copy and the log are cleared so the next case's checks see only
        // its own results.
        ui::Application::sharedApplication().reset();
        std::filesystem::remove(c.path + ".unreadable");
        std::filesystem::resize_file(log, 0);
    }
}

// Notices sharing an id are not merged: both are stored and each gets its own post.
TEST_F(NoticeManagerTest, TwoNewNoticesWithOneIdAreBothStored) {
    push.addNotice({"4", "a", "a", ""});
    push.addNotice({"4", "b", "b", ""});
    fetch(true);
    EXPECT_EQ(storedIds(), (std::vector<std::string>{"4", "4"}));
    EXPECT_EQ(posted, 2);
}

// None of these replies creates a notices file, so every case starts with no file and must end
// with none.
TEST_F(NoticeManagerTest, RepliesThatAreNotGoodChangeNothing) {
    struct Case {
        const char* name;
        std::function<void()> arrange;
    };
    const std::vector<Case> cases = {
        {"empty notices", [] {}},
        {"another result", [this] { push.addNotice({"1", "a", "a", ""}); push.setResult(161); }},
        {"server error", [this] { ownService.failNext("message.push", lab::OwnServiceFake::Failure::ServerError); }},
        {"undecryptable", [this] { ownService.failNext("message.push", lab::OwnServiceFake::Failure::Undecryptable); }},
        {"no result", [this] { ownService.failNext("message.push", lab::OwnServiceFake::Failure::NoResult); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.arrange();
        fetch(false);
        EXPECT_FALSE(NoticeManager::GetNoticeConfig());
        EXPECT_EQ(posted, 0);
    }
}

TEST_F(NoticeManagerTest, ANoticeHoldingNullsIsStoredWithoutThemAndAnnouncedOnce) {
    push.addNotice({"1", "a", "a", ""});
    fetch(true);
    // Nulls are removed at every depth: the title key goes, the null array element goes, and {"k":
    // null} becomes an empty dictionary. Only notice 2 is new, so one post follows.
    push.setNoticesJson(R"([{"id": "1", "title": "a", "content": "a"},
                            {"id": "2", "title": null, "content": "b", "extra": [1, null, {"k": null}]}])");
    posted = 0;
    fetch(true);
    EXPECT_EQ(storedIds(), (std::vector<std::string>{"2", "1"}));
    EXPECT_EQ(NoticeManager::GetNoticeConfig()->at(0),
              fnd::Value::dictionary(
                  {{"id", "2"}, {"content", "b"}, {"extra", fnd::Value::array({1, fnd::Value::dictionary()})}}));
    EXPECT_EQ(posted, 1);

    // The same reply at the next start brings nothing new.
    fetch(false);
    EXPECT_EQ(posted, 1);
    EXPECT_EQ(storedIds(), (std::vector<std::string>{"2", "1"}));
}

TEST_F(NoticeManagerTest, NumericIdsAreComparedAsTextSoANoticeIsStoredOnceAndStaysDeleted) {
    // The number 7 and the number 12.0 are stored as the strings "7" and "12". That makes later
    // replies and deleted lists match them as text.
    push.setNoticesJson(R"([{"id": 7, "title": "七", "content": "c"}, {"id": 12.0, "title": "十二", "content": "c"}])");
    fetch(true);
    EXPECT_EQ(storedIds(), (std::vector<std::string>{"12", "7"}));
    EXPECT_TRUE(NoticeManager::GetNoticeConfig()->at(1)["id"].isString());
    EXPECT_EQ(posted, 2);
    fetch(false);
    EXPECT_EQ(storedIds(), (std::vector<std::string>{"12", "7"}));
    EXPECT_EQ(posted, 2);

    // Notice 7 deleted, its id kept as a number (as lists written before hold it).
    ASSERT_TRUE(fnd::PropertyList::writeFile(NoticeManager::GetNoticeFileName(),
                                             fnd::Value::array({NoticeManager::GetNoticeConfig()->at(0)})));
    // Storing the deleted id as an integer still matches the text "7" in isNoticeSaved and in the
    // fetch that follows.
    storeDeleted({fnd::Value(std::int64_t{7})});
    EXPECT_TRUE(manager.isNoticeSaved("7"));
    // Notice 7 stays out because it is deleted, and 12 is already stored, so nothing changes.
    fetch(false);
    EXPECT_EQ(storedIds(), std::vector<std::string>{"12"});
    EXPECT_EQ(posted, 2);
}

TEST_F(NoticeManagerTest, NoticesWithoutAUsableIdAreLeftOut) {
    // Only "4" has a usable id. A missing id, null, true, 1.5, an array and a bare string element
    // are all left out.
    push.setNoticesJson(R"([{"title": "x"}, {"id": null, "title": "y"}, {"id": true}, {"id": 1.5}, {"id": [4]},
                            "text", {"id": "4", "title": "z"}])");
    fetch(true);
    EXPECT_EQ(storedIds(), std::vector<std::string>{"4"});
    EXPECT_EQ(posted, 1);
}

}  // namespace
