#include "Keychain.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <thread>
#include <vector>

#include "FileAccesses.h"
#include "FileClock.h"
#include "FileManager.h"
#include "Fixtures.h"
#include "LogFile.h"
#include "NamedPipes.h"
#include "Paths.h"
#include "SetAsideAnnouncements.h"

namespace sec {
namespace {

using test::bytes;

class KeychainTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/keychain-test-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        root_ = pattern;
        fnd::Paths::setHome(root_);
    }
    void TearDown() override { std::filesystem::remove_all(root_); }

    static unsigned modeOf(const std::string& path) {
        struct stat status {};
        EXPECT_EQ(::stat(path.c_str(), &status), 0) << path;
        return status.st_mode & 07777;
    }

    std::string root_;
};

const KeychainItem urlItem{"com.tivoro.url", "com.tivoro.url", "", "", ""};
const KeychainItem uuidItem{"", "", "TEAM.com.tivoro.group", "UUID", "UUID"};

TEST_F(KeychainTest, AddCopyUpdateDelete) {
    Keychain keychain;
    const Bytes archive = {0x62, 0x70, 0x6c, 0x00, 0xff, 0x10};  // binary data, zero byte included

    EXPECT_EQ(keychain.add(urlItem, archive), KeychainStatus::success);
    EXPECT_EQ(keychain.copy(urlItem).status, KeychainStatus::success);
    EXPECT_EQ(keychain.copy(urlItem).data, archive);
    EXPECT_EQ(keychain.add(urlItem, bytes("other")), KeychainStatus::duplicateItem);
    EXPECT_EQ(keychain.copy(urlItem).data, archive);

    EXPECT_EQ(keychain.update(urlItem, bytes("http://gw/logoff")), KeychainStatus::success);
    EXPECT_EQ(keychain.copy(urlItem).data, bytes("http://gw/logoff"));

    EXPECT_EQ(keychain.deleteItem(urlItem), KeychainStatus::success);
    auto gone = keychain.copy(urlItem);
    EXPECT_EQ(gone.status, KeychainStatus::itemNotFound);
    EXPECT_TRUE(gone.data.empty());
}

// The store file's inode: an atomic replacement gives the path a new one.
ino_t inodeOf(const std::string& path) {
    struct stat status {};
    EXPECT_EQ(::stat(path.c_str(), &status), 0) << path;
    return status.st_ino;
}

TEST_F(KeychainTest, SaveAddsOrReplacesAndLeavesAnUnchangedStoreAlone) {
    Keychain keychain;
    EXPECT_EQ(keychain.save(urlItem, bytes("http://gw/one")), KeychainStatus::success);
    EXPECT_EQ(keychain.copy(urlItem).data, bytes("http://gw/one"));
    EXPECT_EQ(keychain.save(uuidItem, bytes("id")), KeychainStatus::success);

    EXPECT_EQ(keychain.save(urlItem, bytes("http://gw/two")), KeychainStatus::success);
    EXPECT_EQ(keychain.copy(urlItem).data, bytes("http://gw/two"));
    EXPECT_EQ(keychain.copy(uuidItem).data, bytes("id"));

    const ino_t before = inodeOf(keychain.storePath());
    EXPECT_EQ(keychain.save(urlItem, bytes("http://gw/two")), KeychainStatus::success);
    EXPECT_EQ(inodeOf(keychain.storePath()), before);

    KeychainItem described = urlItem;
    described.description = "logoff address";
    EXPECT_EQ(keychain.save(described, bytes("http://gw/two")), KeychainStatus::success);
    EXPECT_NE(inodeOf(keychain.storePath()), before);
}

TEST_F(KeychainTest, SeveralEntriesAreSavedInOneWriteOrNone) {
    Keychain keychain;
    ASSERT_EQ(keychain.save({{urlItem, bytes("http://gw/one")}, {uuidItem, bytes("id")}}), KeychainStatus::success);
    EXPECT_EQ(keychain.copy(urlItem).data, bytes("http://gw/one"));
    EXPECT_EQ(keychain.copy(uuidItem).data, bytes("id"));
    const ino_t first = inodeOf(keychain.storePath());

    ASSERT_EQ(keychain.save({{urlItem, bytes("http://gw/one")}, {uuidItem, bytes("id")}}), KeychainStatus::success);
    EXPECT_EQ(inodeOf(keychain.storePath()), first);  // all held already: not written

    ASSERT_EQ(keychain.save({{urlItem, bytes("http://gw/one")}, {uuidItem, bytes("id 2")}}), KeychainStatus::success);
    EXPECT_EQ(keychain.copy(urlItem).data, bytes("http://gw/one"));
    EXPECT_EQ(keychain.copy(uuidItem).data, bytes("id 2"));
    const ino_t second = inodeOf(keychain.storePath());
    EXPECT_NE(second, first);

    // One entry that cannot be stored keeps every entry out.
    KeychainItem notText = urlItem;
    notText.description = "\xff\xfe";
    EXPECT_EQ(keychain.save({{uuidItem, bytes("id 3")}, {notText, bytes("x")}}), KeychainStatus::param);
    EXPECT_EQ(keychain.copy(uuidItem).data, bytes("id 2"));
    EXPECT_EQ(inodeOf(keychain.storePath()), second);
}

TEST_F(KeychainTest, MissingItemsAreReportedAsNotFound) {
    Keychain keychain;
    EXPECT_EQ(keychain.copy(urlItem).status, KeychainStatus::itemNotFound);  // no store yet
    EXPECT_EQ(keychain.update(urlItem, bytes("x")), KeychainStatus::itemNotFound);
    EXPECT_EQ(keychain.deleteItem(urlItem), KeychainStatus::itemNotFound);
    EXPECT_EQ(keychain.copy(urlItem).status, KeychainStatus::itemNotFound);
    EXPECT_EQ(Keychain::describe(KeychainStatus::itemNotFound), "item not found");
    EXPECT_EQ(static_cast<int>(KeychainStatus::itemNotFound), -25300);
    EXPECT_EQ(static_cast<int>(KeychainStatus::duplicateItem), -25299);
}

TEST_F(KeychainTest, IdentityIsServiceAccountAndAccessGroup) {
    Keychain keychain;
    const KeychainItem variants[] = {
        {"svc", "acct", "", "", ""},
        {"svc", "other", "", "", ""},
        {"other", "acct", "", "", ""},
        {"svc", "acct", "group", "", ""},
        uuidItem,
    };
    for (std::size_t i = 0; i < std::size(variants); ++i) {
        EXPECT_EQ(keychain.add(variants[i], bytes("value " + std::to_string(i))), KeychainStatus::success) << i;
    }
    for (std::size_t i = 0; i < std::size(variants); ++i) {
        EXPECT_EQ(keychain.copy(variants[i]).data, bytes("value " + std::to_string(i))) << i;
    }
    // Description and generic attribute are not part of the identity.
    const KeychainItem describedOtherwise{"svc", "acct", "", "a description", "generic"};
    EXPECT_EQ(keychain.add(describedOtherwise, bytes("x")), KeychainStatus::duplicateItem);
    EXPECT_EQ(keychain.copy(describedOtherwise).data, bytes("value 0"));
}

// A copy gives the item as stored, whatever attributes the one asked with carries: as this process
// saved it, and as another process left it in the file.
TEST_F(KeychainTest, CopyGivesTheStoredDescriptionAndGenericAttribute) {
    Keychain keychain;
    const KeychainItem described{"svc", "acct", "", "a description", "generic"};
    const KeychainItem asked{"svc", "acct", "", "", "asked"};
    ASSERT_EQ(keychain.save(described, bytes("x")), KeychainStatus::success);
    Keychain::Copied copied = keychain.copy(asked);
    EXPECT_EQ(copied.item.description, "a description");
    EXPECT_EQ(copied.item.generic, "generic");

    ASSERT_TRUE(fnd::FileManager::writeAtomically(
        keychain.storePath(), "{\"items\":[{\"accessGroup\":\"\",\"account\":\"acct\",\"data\":\"79\",\"description\":\"written "
                              "elsewhere\",\"generic\":\"other\",\"service\":\"svc\"}],\"version\":1}"));
    copied = keychain.copy(asked);
    EXPECT_EQ(copied.data, bytes("y"));
    EXPECT_EQ(copied.item.service, "svc");
    EXPECT_EQ(copied.item.account, "acct");
    EXPECT_EQ(copied.item.description, "written elsewhere");
    EXPECT_EQ(copied.item.generic, "other");
}

TEST_F(KeychainTest, StoreIsOwnerOnlyAndOutlivesTheInstance) {
    const std::string uuid = "6F9619FF-8B86-D011-B42D-00C04FC964FF";
    EXPECT_EQ(Keychain().add(uuidItem, bytes(uuid)), KeychainStatus::success);

    const std::string folder = root_ + "/Library/Keychains";
    EXPECT_EQ(Keychain().storePath().rfind(folder + "/", 0), 0u);
    EXPECT_EQ(modeOf(folder), 0700u);
    EXPECT_EQ(modeOf(Keychain().storePath()), 0600u);

    EXPECT_EQ(Keychain().copy(uuidItem).data, bytes(uuid));
    EXPECT_EQ(Keychain().update(uuidItem, bytes("changed")), KeychainStatus::success);
    EXPECT_EQ(modeOf(Keychain().storePath()), 0600u);
    EXPECT_EQ(Keychain().copy(uuidItem).data, bytes("changed"));

    // A store found open to others (as an older version, or a copy by hand, left it) is narrowed
    // when it is read, not at its next write.
    ASSERT_EQ(::chmod(Keychain().storePath().c_str(), 0644), 0);
    EXPECT_EQ(Keychain().copy(uuidItem).data, bytes("changed"));
    EXPECT_EQ(modeOf(Keychain().storePath()), 0600u);
}

// What may be found at the store's path instead of a store, and how it is put there.
struct UnreadableStore {
    const char* name;
    std::function<void(const std::string& path, test_support::NamedPipes& pipes)> put;
};

void write(const std::string& path, const std::string& text) { ASSERT_TRUE(fnd::FileManager::writeAtomically(path, text)); }

const std::string kWholeStore =
    "{\"items\":[{\"accessGroup\":\"\",\"account\":\"com.tivoro.url\",\"data\":\"6b657074\",\"description\":\"\","
    "\"generic\":\"\",\"service\":\"com.tivoro.url\"}],\"version\":1}";

const UnreadableStore kUnreadableStores[] = {
    {"random bytes", [](const std::string& path, auto&) { write(path, "\x93\x07\xfe\x01 not json"); }},
    {"a truncated store", [](const std::string& path, auto&) { write(path, kWholeStore.substr(0, kWholeStore.size() / 2)); }},
    {"another version", [](const std::string& path, auto&) { write(path, "{\"version\":99,\"items\":[]}"); }},
    {"a version of another type", [](const std::string& path, auto&) { write(path, "{\"version\":\"1\",\"items\":[]}"); }},
    {"items of another type", [](const std::string& path, auto&) { write(path, "{\"version\":1,\"items\":{}}"); }},
    {"a named pipe", [](const std::string& path, test_support::NamedPipes& pipes) { pipes.put(path); }},
    {"a folder", [](const std::string& path, auto&) { std::filesystem::create_directory(path); }},
};

// A store that cannot be read is set aside whole at the first call that finds it (a named pipe
// without being waited on), read that once, announced once so that the person is told, and the
// keychain starts anew: the login's items and the device identifier are kept again.
TEST_F(KeychainTest, AnUnreadableStoreIsSetAsideOnceAnnouncedAndStartedAnew) {
    Keychain keychain;
    const std::string path = keychain.storePath();
    ASSERT_TRUE(fnd::FileManager::createDirectories(root_ + "/Library/Keychains"));
    for (const UnreadableStore& found : kUnreadableStores) {
        SCOPED_TRACE(found.name);
        test_support::NamedPipes pipes;
        found.put(path, pipes);
        const std::optional<std::string> contents = fnd::FileManager::readFile(path);
        test_support::waitUntilClockPasses(path);
        const test_support::SetAsideAnnouncements announced;
        {
            const test_support::FileAccesses reads;
            EXPECT_EQ(keychain.copy(urlItem).status, KeychainStatus::itemNotFound);
            EXPECT_EQ(keychain.copy(uuidItem).status, KeychainStatus::itemNotFound);
            EXPECT_EQ(keychain.deleteItem(urlItem), KeychainStatus::itemNotFound);
            EXPECT_LE(reads.readsOf(path), 1);
        }
        EXPECT_FALSE(pipes.waited());
        EXPECT_EQ(announced.seen(), std::vector<fnd::Value>{test_support::SetAsideAnnouncements::of(path, path + ".unreadable")});
        if (contents) {
            EXPECT_EQ(fnd::FileManager::readFile(path + ".unreadable"), contents);
        }

        EXPECT_EQ(keychain.save({{urlItem, bytes("http://gw/logoff")}, {uuidItem, bytes("id")}}), KeychainStatus::success);
        EXPECT_EQ(keychain.copy(urlItem).data, bytes("http://gw/logoff"));
        EXPECT_EQ(Keychain().copy(uuidItem).data, bytes("id"));
        EXPECT_EQ(announced.seen().size(), 1u);
        std::filesystem::remove_all(path + ".unreadable");
        std::filesystem::remove(path);
    }
}

// An entry that cannot be read (an attribute of another type, such as a number for the device
// identifier's description; one missing; data that is not hexadecimal; no entry at all) costs that
// entry only: the others are read, and reading sets nothing aside. The first change that writes
// sets the file aside whole and announces it before the others are written with the change, so
// the entry is kept; a change that writes nothing leaves it alone.
TEST_F(KeychainTest, AnEntryThatCannotBeReadIsKeptInTheFileSetAsideAtTheNextChange) {
    Keychain keychain;
    const std::string path = keychain.storePath();
    ASSERT_TRUE(fnd::FileManager::createDirectories(root_ + "/Library/Keychains"));
    const std::string entry = R"({"accessGroup":"","account":"com.tivoro.url","data":"6b657074","description":"",)"
                              R"("generic":"","service":"com.tivoro.url"})";
    const std::string text =
        std::string(R"({"version":1,"items":[)") + entry + R"(,)" +
        R"({"accessGroup":"TEAM.com.tivoro.group","account":"","data":"6964","description":7,"generic":"UUID","service":""},)" +
        R"({"accessGroup":"","account":"b","data":"zz","description":"","generic":"","service":"s"},)" +
        R"({"account":"c","data":"6b","description":"","generic":"","service":"s"},)" + R"(7]})";
    write(path, text);
    const test_support::SetAsideAnnouncements announced;
    EXPECT_EQ(keychain.copy(urlItem).data, bytes("kept"));
    EXPECT_EQ(keychain.copy(uuidItem).status, KeychainStatus::itemNotFound);
    EXPECT_EQ(keychain.save(urlItem, bytes("kept")), KeychainStatus::success);  // nothing to write
    EXPECT_EQ(keychain.deleteItem({"s", "b", "", "", ""}), KeychainStatus::itemNotFound);
    EXPECT_FALSE(fnd::FileManager::exists(path + ".unreadable"));
    EXPECT_TRUE(announced.seen().empty());

    ASSERT_EQ(keychain.add(uuidItem, bytes("new id")), KeychainStatus::success);
    EXPECT_EQ(fnd::FileManager::readFile(path + ".unreadable"), text);
    EXPECT_EQ(announced.seen(), std::vector<fnd::Value>{test_support::SetAsideAnnouncements::of(path, path + ".unreadable")});
    EXPECT_EQ(Keychain().copy(urlItem).data, bytes("kept"));
    EXPECT_EQ(Keychain().copy(uuidItem).data, bytes("new id"));
    ASSERT_EQ(keychain.add({"s", "d", "", "", ""}, bytes("x")), KeychainStatus::success);
    EXPECT_EQ(announced.seen().size(), 1u);
}

// Text nested past what a store holds is no store, wherever the nesting is (the store's own levels,
// an attribute, a key the store does not know): it is refused as soon as the reader meets a level
// past the bound, set aside whole and announced, and the keychain starts anew. A store whose
// unknown values nest up to the bound is read.
TEST_F(KeychainTest, AStoreNestedPastTheBoundIsSetAsideAndStartedAnew) {
    Keychain keychain;
    const std::string path = keychain.storePath();
    ASSERT_TRUE(fnd::FileManager::createDirectories(root_ + "/Library/Keychains"));
    const auto nested = [](std::size_t levels) { return std::string(levels, '[') + std::string(levels, ']'); };
    const std::string entryHead = R"({"accessGroup":"","account":"com.tivoro.url","data":"6b657074","description":"",)"
                                  R"("generic":"","service":"com.tivoro.url")";
    struct Case {
        const char* name;
        std::string text;
        bool read;
    };
    const Case cases[] = {
        {"a million levels under an unknown key of an entry",
         R"({"version":1,"items":[)" + entryHead + R"(,"x":)" + nested(1'000'000) + "}]}", false},
        {"a million levels under an unknown key of the store",
         R"({"version":1,"x":)" + nested(1'000'000) + R"(,"items":[)" + entryHead + "}]}", false},
        {"a million levels of items", R"({"version":1,"items":)" + nested(1'000'000) + "}", false},
        {"513 levels", R"({"version":1,"items":[)" + entryHead + R"(,"x":)" + nested(510) + "}]}", false},
        {"512 levels", R"({"version":1,"items":[)" + entryHead + R"(,"x":)" + nested(509) + "}]}", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        write(path, c.text);
        test_support::waitUntilClockPasses(path);
        const test_support::SetAsideAnnouncements announced;
        if (c.read) {
            EXPECT_EQ(keychain.copy(urlItem).data, bytes("kept"));
            EXPECT_TRUE(announced.seen().empty());
        } else {
            EXPECT_EQ(keychain.copy(urlItem).status, KeychainStatus::itemNotFound);
            EXPECT_EQ(announced.seen(),
                      std::vector<fnd::Value>{test_support::SetAsideAnnouncements::of(path, path + ".unreadable")});
            EXPECT_TRUE(fnd::FileManager::readFile(path + ".unreadable") == c.text);
            EXPECT_EQ(keychain.add(uuidItem, bytes("id")), KeychainStatus::success);
            EXPECT_EQ(Keychain().copy(uuidItem).data, bytes("id"));
        }
        std::filesystem::remove(path + ".unreadable");
        std::filesystem::remove(path);
    }
}

// A symbolic link at the store's path is no store, whatever it names: it is set aside as it is
// and announced, and the file it names (outside the home, readable to others) is neither read into
// the keychain nor changed.
TEST_F(KeychainTest, ALinkAtTheStorePathIsSetAsideAndWhatItNamesIsLeftAlone) {
    Keychain keychain;
    const std::string path = keychain.storePath();
    ASSERT_TRUE(fnd::FileManager::createDirectories(root_ + "/Library/Keychains"));
    const std::string outside = root_ + "/outside.json";
    write(outside, kWholeStore);
    ASSERT_EQ(::chmod(outside.c_str(), 0644), 0);
    std::filesystem::create_symlink(outside, path);
    const test_support::SetAsideAnnouncements announced;

    EXPECT_EQ(keychain.copy(urlItem).status, KeychainStatus::itemNotFound);
    EXPECT_TRUE(std::filesystem::is_symlink(path + ".unreadable"));
    EXPECT_EQ(announced.seen(), std::vector<fnd::Value>{test_support::SetAsideAnnouncements::of(path, path + ".unreadable")});
    ASSERT_EQ(keychain.add(uuidItem, bytes("id")), KeychainStatus::success);
    EXPECT_FALSE(std::filesystem::is_symlink(path));
    EXPECT_EQ(modeOf(outside), 0644u);
    EXPECT_EQ(fnd::FileManager::readFile(outside), kWholeStore);
}

// A store that cannot be read nor set aside (every name beside it taken) answers ioError without
// being read again, and is logged once.
TEST_F(KeychainTest, AnUnreadableStoreThatCannotBeSetAsideIsReadOnceAndAnIoError) {
    Keychain keychain;
    const std::string path = keychain.storePath();
    ASSERT_TRUE(fnd::FileManager::createDirectories(root_ + "/Library/Keychains"));
    write(path, "not json");
    std::ofstream(path + ".unreadable").close();
    for (int taken = 2; taken <= 1000; ++taken) std::ofstream(path + ".unreadable-" + std::to_string(taken)).close();
    test_support::waitUntilClockPasses(path);
    const test_support::LogFile logFile(root_ + "/log.txt");
    ASSERT_TRUE(logFile.writes());
    const test_support::FileAccesses reads;
    for (int call = 0; call < 3; ++call) {
        EXPECT_EQ(keychain.copy(urlItem).status, KeychainStatus::ioError);
        EXPECT_EQ(keychain.add(uuidItem, bytes("id")), KeychainStatus::ioError);
    }
    EXPECT_EQ(reads.readsOf(path), 1);
    EXPECT_EQ(fnd::FileManager::readFile(path), "not json");
    const std::string logged = logFile.text();
    const std::string told = "could not be set aside";
    const std::size_t first = logged.find(told);
    EXPECT_NE(first, std::string::npos) << logged;
    EXPECT_EQ(logged.find(told, first + 1), std::string::npos) << logged;
}

// The store as another writer would leave it: one item of `service` holding `data` (hexadecimal).
std::string storeText(const std::string& service, const std::string& dataHex) {
    return "{\"items\":[{\"accessGroup\":\"\",\"account\":\"a\",\"data\":\"" + dataHex +
           "\",\"description\":\"\",\"generic\":\"\",\"service\":\"" + service + "\"}],\"version\":1}";
}

// Rewrites the file in place (same inode and size) and puts its modification time back to
// `modified`, as a copying tool that keeps file times would leave it.
void rewriteKeepingTime(const std::string& path, const std::string& text, const timespec& modified) {
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << text;
        ASSERT_TRUE(out.good()) << path;
    }
    const timespec times[2] = {modified, modified};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

TEST_F(KeychainTest, AStoreChangedByAnotherWriterIsReadAgain) {
    Keychain keychain;
    const KeychainItem item{"s", "a", "", "", ""};
    ASSERT_EQ(keychain.save(item, bytes("ab")), KeychainStatus::success);
    ASSERT_EQ(keychain.copy(item).data, bytes("ab"));

    // Replaced whole, as another process's keychain does it.
    ASSERT_TRUE(fnd::FileManager::writeAtomically(keychain.storePath(), storeText("s", "6364")));
    EXPECT_EQ(keychain.copy(item).data, bytes("cd"));

    // Rewritten in place to the same size with its modification time put back, after the store
    // was last read: only the status change time tells.
    const timespec longAgo{1'600'000'000, 0};
    rewriteKeepingTime(keychain.storePath(), storeText("s", "6566"), longAgo);
    test_support::waitUntilClockPasses(keychain.storePath());
    EXPECT_EQ(keychain.copy(item).data, bytes("ef"));
    rewriteKeepingTime(keychain.storePath(), storeText("s", "6768"), longAgo);
    EXPECT_EQ(keychain.copy(item).data, bytes("gh"));

    // A change through the keychain starts from what the file holds; a removed store is empty.
    ASSERT_EQ(keychain.save(uuidItem, bytes("id")), KeychainStatus::success);
    EXPECT_EQ(keychain.copy(item).data, bytes("gh"));
    ASSERT_EQ(::unlink(keychain.storePath().c_str()), 0);
    EXPECT_EQ(keychain.copy(item).status, KeychainStatus::itemNotFound);
}

TEST_F(KeychainTest, ConcurrentWritersLoseNoItem) {
    constexpr int writers = 8;
    constexpr int itemsEach = 10;
    std::vector<std::thread> threads;
    for (int w = 0; w < writers; ++w) {
        threads.emplace_back([w] {
            Keychain keychain;
            for (int i = 0; i < itemsEach; ++i) {
                const KeychainItem item{"svc", std::to_string(w) + "/" + std::to_string(i), "", "", ""};
                EXPECT_EQ(keychain.add(item, bytes(item.account)), KeychainStatus::success);
            }
        });
    }
    for (std::thread& thread : threads) thread.join();

    Keychain keychain;
    for (int w = 0; w < writers; ++w) {
        for (int i = 0; i < itemsEach; ++i) {
            const std::string account = std::to_string(w) + "/" + std::to_string(i);
            EXPECT_EQ(keychain.copy({"svc", account, "", "", ""}).data, bytes(account));
        }
    }
}

TEST_F(KeychainTest, AStoreWhoseFolderCannotBeMadeIsAnIoError) {
    ASSERT_TRUE(fnd::FileManager::writeAtomically(root_ + "/plain-file", std::string("x")));
    Keychain underAFile(root_ + "/plain-file/Keychains");
    EXPECT_EQ(underAFile.add(urlItem, bytes("x")), KeychainStatus::ioError);
    EXPECT_EQ(underAFile.update(urlItem, bytes("x")), KeychainStatus::ioError);
    EXPECT_EQ(underAFile.deleteItem(urlItem), KeychainStatus::ioError);
}

}  // namespace
}  // namespace sec
