#include "HostileLists.h"
#include "HotspotTest.h"

#include "FileManager.h"
#include "NoticeManager.h"
#include "NotificationCenter.h"
#include "PropertyList.h"

#include "MessagePushHandler.h"

#include <gtest/gtest.h>

namespace {

using hotspot_test::HotspotTest;

class NoticeManagerTest : public HotspotTest {
protected:
    void SetUp() override {
        HotspotTest::SetUp();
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
        const std::size_t before = ownService.http().requestCount();
        const auto oldNotices = NoticeManager::GetNoticeConfig();
        const int oldPosted = posted;
        manager.requestNotices();
        ASSERT_TRUE(spinUntil([&] { return ownService.http().requestCount() == before + 1; }));
        const bool changed = spinUntil([&] { return NoticeManager::GetNoticeConfig() != oldNotices || posted != oldPosted; },
                                       stores ? 10 : 0.3);
        EXPECT_EQ(changed, stores);
        drainMain();
    }

    static std::vector<std::string> storedIds() {
        std::vector<std::string> ids;
        for (const fnd::Value& notice : NoticeManager::GetNoticeConfig().value_or(fnd::Value::Array{}))
            ids.push_back(notice["id"].stringValue());
        return ids;
    }

    static void storeDeleted(std::initializer_list<fnd::Value> ids) {
        ASSERT_TRUE(fnd::PropertyList::writeFile(NoticeManager::deleteNoticesFile(), fnd::Value::array(ids)));
    }

    lab::MessagePushHandler push{ownService};
    NoticeManager manager;
    int posted = 0;
    fnd::NotificationCenter::Token token = 0;
};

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
    posted = 0;
    fetch(true);
    EXPECT_EQ(storedIds(), (std::vector<std::string>{"10", "7", "3"}));
    EXPECT_EQ(posted, 0);
}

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

TEST_F(NoticeManagerTest, WithoutANoticeFileTheDeletedListIsNotLookedAt) {
    storeDeleted({"8"});
    EXPECT_FALSE(manager.isNoticeSaved("8"));
    push.addNotice({"8", "八", "删", ""});
    fetch(true);
    EXPECT_EQ(storedIds(), std::vector<std::string>{"8"});
    EXPECT_TRUE(manager.isNoticeSaved("8"));
    EXPECT_FALSE(manager.isNoticeSaved("80"));
}

// A notice file nested past what readers take reads as no notices (libplist is never handed it).
TEST_F(NoticeManagerTest, ANoticeFileNestedPastTheLimitReadsAsNoNotices) {
    namespace hostile = test_support::hostile;
    for (const std::string& bytes : {hostile::nestedBinaryList(90'000), hostile::nestedXmlList(180'000)}) {
        ASSERT_TRUE(fnd::FileManager::writeAtomically(NoticeManager::GetNoticeFileName(), bytes));
        EXPECT_EQ(NoticeManager::GetNoticeConfig(), std::nullopt);
        EXPECT_FALSE(manager.isNoticeSaved("1"));
    }
}

TEST_F(NoticeManagerTest, TwoNewNoticesWithOneIdAreBothStored) {
    push.addNotice({"4", "a", "a", ""});
    push.addNotice({"4", "b", "b", ""});
    fetch(true);
    EXPECT_EQ(storedIds(), (std::vector<std::string>{"4", "4"}));
    EXPECT_EQ(posted, 2);
}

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
    storeDeleted({fnd::Value(std::int64_t{7})});
    EXPECT_TRUE(manager.isNoticeSaved("7"));
    fetch(false);
    EXPECT_EQ(storedIds(), std::vector<std::string>{"12"});
    EXPECT_EQ(posted, 2);
}

TEST_F(NoticeManagerTest, NoticesWithoutAUsableIdAreLeftOut) {
    push.setNoticesJson(R"([{"title": "x"}, {"id": null, "title": "y"}, {"id": true}, {"id": 1.5}, {"id": [4]},
                            "text", {"id": "4", "title": "z"}])");
    fetch(true);
    EXPECT_EQ(storedIds(), std::vector<std::string>{"4"});
    EXPECT_EQ(posted, 1);
}

}  // namespace
