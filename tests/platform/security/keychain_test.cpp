#include "Keychain.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "FileClock.h"
#include "FileManager.h"
#include "Fixtures.h"
#include "Paths.h"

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
}

TEST_F(KeychainTest, ADamagedStoreIsAnIoErrorAndIsNotOverwritten) {
    Keychain keychain;
    ASSERT_EQ(keychain.add(urlItem, bytes("kept")), KeychainStatus::success);
    for (const std::string damage : {"{\"version\":1,\"items\":[{\"service\":1}]}", "not json", "{\"version\":99}",
                                     "{\"version\":1,\"items\":[{\"service\":\"s\",\"account\":\"a\","
                                     "\"accessGroup\":\"\",\"description\":\"\",\"generic\":\"\",\"data\":\"zz\"}]}"}) {
        ASSERT_TRUE(fnd::FileManager::writeAtomically(keychain.storePath(), damage));
        EXPECT_EQ(keychain.copy(urlItem).status, KeychainStatus::ioError) << damage;
        EXPECT_EQ(keychain.add(uuidItem, bytes("new")), KeychainStatus::ioError) << damage;
        EXPECT_EQ(keychain.deleteItem(urlItem), KeychainStatus::ioError) << damage;
        EXPECT_EQ(fnd::FileManager::readFile(keychain.storePath()).value_or(""), damage);
    }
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

TEST_F(KeychainTest, AStoreThatCannotBeOpenedIsAnIoError) {
    // The store's folder is a file, or the store file is a folder.
    ASSERT_TRUE(fnd::FileManager::writeAtomically(root_ + "/plain-file", std::string("x")));
    Keychain underAFile(root_ + "/plain-file/Keychains");
    Keychain storeIsAFolder(root_ + "/folder-store");
    ASSERT_TRUE(fnd::FileManager::createDirectories(storeIsAFolder.storePath()));

    for (Keychain* keychain : {&underAFile, &storeIsAFolder}) {
        EXPECT_EQ(keychain->add(urlItem, bytes("x")), KeychainStatus::ioError) << keychain->storePath();
        EXPECT_EQ(keychain->update(urlItem, bytes("x")), KeychainStatus::ioError) << keychain->storePath();
        EXPECT_EQ(keychain->deleteItem(urlItem), KeychainStatus::ioError) << keychain->storePath();
    }
    EXPECT_EQ(storeIsAFolder.copy(urlItem).status, KeychainStatus::ioError);
}

}  // namespace
}  // namespace sec
