#include "BRQConfigDbManager.h"
#include "BRQSqliteDatabase.h"
#include "BriscaResultCode.h"
#include "ChildTest.h"
#include "ConfigStoreBuilder.h"
#include "FileManager.h"
#include "LoopSpin.h"
#include "NamedPipes.h"
#include "RoamingTestSettings.h"
#include "TemporaryHome.h"
#include "TripleDES.h"

#include <gtest/gtest.h>

#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <string>
#include <thread>

namespace {

// The store a writer run as a child process changes until it is killed.
constexpr const char* kKilledWriterStoreVariable = "TIVORO_CONFIG_STORE_OF_KILLED_WRITER";
constexpr const char* kKilledWriterTest = "ConfigStoreKilledWriter.ChangesTheStoreUntilKilled";
constexpr const char* kInTransaction = "the writer is inside its transaction";
constexpr const char* kUncommitted = "uncommitted";

class ConfigStoreTest : public ::testing::Test {
protected:
    void SetUp() override { roaming_test::loadRoamingSettings(); }

    void install(const seed::ConfigStoreBuilder& builder) {
        std::string error;
        ASSERT_TRUE(builder.write(path_, &error)) << error;
        store().initWithDbPath(path_);
    }

    // A store with every key the library reads or writes.
    void installFullStore() {
        seed::ConfigStoreBuilder builder;
        builder.set("CustomerName", "Velantra");
        builder.set("CustomerID", "VLT00023");
        builder.set("DefaultCheckingPage", "http://127.0.0.1:9/check.html");
        builder.set("DefaultCheckingPageContent", "BRISCA ONLINE");
        builder.set("PhonebookVersion", "1.0.0");
        builder.set("PhonebookLastUpdateTime", "1367366400");
        builder.set("UpgradeURL", "http://127.0.0.1:9/update");
        builder.set("UpdateDownloadURLPrefix", "http://127.0.0.1:9/packages/");
        builder.set("TestFlag", "1");
        install(builder);
    }

    static BRQConfigDbManager& store() { return BRQConfigDbManager::sharedInstance(); }

    std::string read(const std::string& key, int expected = BriscaResultCode::Success) {
        std::string value = "untouched";
        EXPECT_EQ(store().getValue(&value, key), expected) << key;
        return value;
    }

    roaming_test::TemporaryHome home_;
    std::string path_ = home_.path("roamingcfg.dat");
};

TEST_F(ConfigStoreTest, ReadsEveryKeyWithCustomerIDDeciphered) {
    installFullStore();
    const std::pair<const char*, const char*> keys[] = {
        {"CustomerName", "Velantra"},
        {"CustomerID", "VLT00023"},
        {"DefaultCheckingPage", "http://127.0.0.1:9/check.html"},
        {"DefaultCheckingPageContent", "BRISCA ONLINE"},
        {"PhonebookVersion", "1.0.0"},
        {"PhonebookLastUpdateTime", "1367366400"},
        {"UpgradeURL", "http://127.0.0.1:9/update"},
        {"UpdateDownloadURLPrefix", "http://127.0.0.1:9/packages/"},
        {"TestFlag", "1"},
    };
    for (const auto& [key, value] : keys) EXPECT_EQ(read(key), value);
}

TEST_F(ConfigStoreTest, CustomerIDIsStoredEnciphered) {
    installFullStore();
    // The stored text is the 3DES form with the customer name as key text, not the identifier.
    EXPECT_EQ(fnd::FileManager::readFile(path_).value_or("").find("VLT00023"), std::string::npos);
    EXPECT_NE(fnd::FileManager::readFile(path_).value_or("").find(TripleDES::doCipher("VLT00023", "Velantra", TripleDES::kEncrypt)),
              std::string::npos);
}

TEST_F(ConfigStoreTest, CustomerIDCases) {
    struct Case {
        const char* name;
        seed::ConfigStoreBuilder builder;
        const char* key;
        int code;
        const char* value;
    };
    Case cases[5];
    cases[0] = {"no CustomerName row", {}, "CustomerID", BriscaResultCode::ConfigStoreFailed, "untouched"};
    cases[0].builder.set("CustomerID", "VLT00023");
    cases[1] = {"an empty CustomerID is not deciphered", {}, "CustomerID", BriscaResultCode::Success, ""};
    cases[1].builder.set("CustomerName", "Velantra");
    cases[1].builder.set("CustomerID", "");
    cases[2] = {"a damaged CustomerID", {}, "CustomerID", BriscaResultCode::PhoneBookQueryFailed, "untouched"};
    cases[2].builder.set("CustomerName", "Velantra");
    cases[2].builder.setStoredAsGiven("CustomerID", "QUJDREU=");
    cases[3] = {"another spelling is an ordinary key", {}, "customerid", BriscaResultCode::Success, "QUJDREU="};
    cases[3].builder.set("CustomerName", "Velantra");
    cases[3].builder.set("customerid", "QUJDREU=");
    cases[4] = {"another spelling finds no row", {}, "CUSTOMERID", BriscaResultCode::ConfigStoreFailed, "untouched"};
    cases[4].builder.set("CustomerName", "Velantra");
    cases[4].builder.set("CustomerID", "VLT00023");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        install(c.builder);
        EXPECT_EQ(read(c.key, c.code), c.value);
    }
}

TEST_F(ConfigStoreTest, ReadFailuresLeaveTheOutParameter) {
    installFullStore();
    EXPECT_EQ(read("NoSuchKey", BriscaResultCode::ConfigStoreFailed), "untouched");
    EXPECT_EQ(read("", BriscaResultCode::InvalidParameters), "untouched");
    EXPECT_EQ(store().getValue(nullptr, "TestFlag"), BriscaResultCode::InvalidParameters);
    EXPECT_EQ(read("x' or '1'='1", BriscaResultCode::ConfigStoreFailed), "untouched");
}

TEST_F(ConfigStoreTest, WritesReplaceExistingValuesOnly) {
    installFullStore();
    EXPECT_EQ(store().setValue("2.0.1", "PhonebookVersion"), BriscaResultCode::Success);
    EXPECT_EQ(read("PhonebookVersion"), "2.0.1");
    // Text with quotes is stored as it is.
    EXPECT_EQ(store().setValue("it's 'quoted'", "TestFlag"), BriscaResultCode::Success);
    EXPECT_EQ(read("TestFlag"), "it's 'quoted'");

    // A key without a row is left without: nothing is added, and that is no failure.
    EXPECT_EQ(store().setValue("1.0", "NoSuchKey"), BriscaResultCode::Success);
    EXPECT_EQ(read("NoSuchKey", BriscaResultCode::ConfigStoreFailed), "untouched");
    EXPECT_EQ(store().setValue("x", "PhonebookVersion' or '1'='1"), BriscaResultCode::Success);
    EXPECT_EQ(read("PhonebookVersion"), "2.0.1");
    EXPECT_EQ(read("UpgradeURL"), "http://127.0.0.1:9/update");
    EXPECT_EQ(store().setValue("x", ""), BriscaResultCode::ConfigStoreFailed);
}

TEST_F(ConfigStoreTest, AMissingStoreFailsWithoutCreatingOne) {
    const std::string missing = home_.path("absent.dat");
    store().initWithDbPath(missing);
    EXPECT_EQ(read("TestFlag", BriscaResultCode::ConfigStoreFailed), "untouched");
    EXPECT_EQ(store().setValue("1", "TestFlag"), BriscaResultCode::ConfigStoreFailed);
    EXPECT_FALSE(fnd::FileManager::exists(missing));

    ASSERT_TRUE(fnd::FileManager::writeAtomically(missing, "not a database, only text"));
    EXPECT_EQ(read("TestFlag", BriscaResultCode::ConfigStoreFailed), "untouched");
    EXPECT_EQ(store().setValue("1", "TestFlag"), BriscaResultCode::ConfigStoreFailed);
}

// The writer, run as a child of the test below: inside one transaction it changes every value and
// adds more rows than its page cache holds, so that changed pages reach the store's file (the
// journal then holds the pages as they were), says so and waits to be killed.
TEST(ConfigStoreKilledWriter, ChangesTheStoreUntilKilled) {
    const char* store = std::getenv(kKilledWriterStoreVariable);
    if (store == nullptr) GTEST_SKIP() << "runs only as the child of its test";
    std::string error;
    const auto database = BRQSqliteDatabase::open(store, BRQSqliteDatabase::Mode::ReadWrite, &error);
    ASSERT_TRUE(database) << error;
    ASSERT_TRUE(database->execute(std::string("PRAGMA cache_size = 2; BEGIN; update Config set Value = '") + kUncommitted +
                                      "-' || Key; with recursive n(i) as (select 1 union all select i + 1 from n where "
                                      "i < 200) insert into Config (Key, Value) select 'Filler' || i, "
                                      "hex(zeroblob(500)) from n",
                                  &error))
        << error;
    std::cout << kInTransaction << std::endl;
    ::pause();
}

// A writer of the store killed inside its transaction (SIGKILL, as a crash or a kill of the
// program ends it) leaves its changes in the file and the pages as they were in the journal. The
// store's next use, a read or a write, rolls the transaction back and finds the values committed
// before it.
TEST_F(ConfigStoreTest, AWriterKilledInsideItsTransactionIsRolledBackAtTheNextUse) {
    const struct {
        const char* name;
        std::function<void()> use;
        const char* phonebookVersion;
    } uses[] = {
        {"a read", [] {}, "1.0.0"},
        {"a write", [] { EXPECT_EQ(store().setValue("2.0.1", "PhonebookVersion"), BriscaResultCode::Success); }, "2.0.1"},
    };
    for (const auto& next : uses) {
        SCOPED_TRACE(next.name);
        installFullStore();
        {
            test_support::ChildTest writer(kKilledWriterTest, kKilledWriterStoreVariable, path_, home_.path("writer.log"));
            ASSERT_TRUE(writer.started());
            ASSERT_TRUE(test_support::waitUntil([&] {
                return writer.ended() || writer.log().find(kInTransaction) != std::string::npos;
            })) << writer.log();
            ASSERT_FALSE(writer.ended()) << writer.log();
            ASSERT_TRUE(writer.kill());
        }
        // What the killed writer left: its changes in the store, the journal beside it.
        ASSERT_NE(fnd::FileManager::readFile(path_).value_or("").find(kUncommitted), std::string::npos);
        ASSERT_TRUE(std::filesystem::is_regular_file(path_ + "-journal"));

        next.use();
        EXPECT_EQ(read("UpgradeURL"), "http://127.0.0.1:9/update");
        EXPECT_EQ(read("CustomerID"), "VLT00023");
        EXPECT_EQ(read("PhonebookVersion"), next.phonebookVersion);
        EXPECT_EQ(read("Filler1", BriscaResultCode::ConfigStoreFailed), "untouched");
        EXPECT_FALSE(std::filesystem::exists(path_ + "-journal"));
        EXPECT_EQ(fnd::FileManager::readFile(path_).value_or("").find(kUncommitted), std::string::npos);
    }
}

// What stands at the name of the store's journal or write-ahead log and is no regular file (a
// named pipe, a symbolic link, a folder) keeps the store from being opened, read or written,
// without waiting and without following it; the store stays as it was.
TEST_F(ConfigStoreTest, AStoreWithSomethingOtherThanAFileAtItsJournalIsNotOpened) {
    installFullStore();
    const std::string target = home_.path("elsewhere");
    ASSERT_TRUE(fnd::FileManager::writeAtomically(target, "not a journal"));
    const struct {
        const char* name;
        const char* suffix;
        std::function<void(const std::string&, test_support::NamedPipes&)> put;
    } cases[] = {
        {"a named pipe at the journal", "-journal", [](const std::string& path, auto& pipes) { pipes.put(path); }},
        {"a named pipe at the log", "-wal", [](const std::string& path, auto& pipes) { pipes.put(path); }},
        {"a symbolic link at the journal", "-journal",
         [&](const std::string& path, auto&) { std::filesystem::create_symlink(target, path); }},
        {"a folder at the journal", "-journal", [](const std::string& path, auto&) { std::filesystem::create_directory(path); }},
    };
    const std::optional<std::string> stored = fnd::FileManager::readFile(path_);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string companion = path_ + c.suffix;
        test_support::NamedPipes pipes;
        c.put(companion, pipes);
        EXPECT_EQ(read("UpgradeURL", BriscaResultCode::ConfigStoreFailed), "untouched");
        EXPECT_EQ(store().setValue("2.0.1", "PhonebookVersion"), BriscaResultCode::ConfigStoreFailed);
        EXPECT_FALSE(pipes.waited());
        EXPECT_TRUE(fnd::FileManager::readFile(path_) == stored);
        EXPECT_EQ(fnd::FileManager::readFile(target), "not a journal");
        std::filesystem::remove(companion);
        EXPECT_EQ(read("UpgradeURL"), "http://127.0.0.1:9/update");
    }
}

// Whether the thread `thread` of this process sleeps in the kernel, as SQLite's busy handler does
// between its tries for a lock another connection holds.
bool sleeps(pid_t thread) {
    std::ifstream calls("/proc/self/task/" + std::to_string(thread) + "/syscall");
    long number = -1;
    calls >> number;
    return number == SYS_clock_nanosleep || number == SYS_nanosleep;
}

// Another connection holding a write transaction on the store keeps a read or a write waiting, not
// failing: the call tries again until that connection lets go (within
// BRQSqliteDatabase::kBusyMilliseconds), and then finds what it committed.
TEST_F(ConfigStoreTest, AReadOrAWriteWaitsForTheLockAnotherConnectionHolds) {
    const struct {
        const char* name;
        std::function<int()> use;
    } uses[] = {
        {"a read",
         [] {
             std::string value;
             const int result = store().getValue(&value, "UpgradeURL");
             EXPECT_EQ(value, "http://127.0.0.1:9/moved");
             return result;
         }},
        {"a write", [] { return store().setValue("2.0.1", "PhonebookVersion"); }},
    };
    for (const auto& next : uses) {
        SCOPED_TRACE(next.name);
        installFullStore();
        std::string error;
        const auto holder = BRQSqliteDatabase::open(path_, BRQSqliteDatabase::Mode::ReadWrite, &error);
        ASSERT_TRUE(holder) << error;
        ASSERT_TRUE(holder->execute("BEGIN EXCLUSIVE; update Config set Value = 'http://127.0.0.1:9/moved' where Key = "
                                    "'UpgradeURL'",
                                    &error))
            << error;
        std::atomic<pid_t> thread{0};
        std::atomic<bool> done{false};
        int result = -1;
        std::thread user([&] {
            thread = ::gettid();
            result = next.use();
            done = true;
        });
        const bool waitedOrDone = test_support::waitUntil([&] { return done || (thread != 0 && sleeps(thread)); });
        const bool waited = waitedOrDone && !done;
        EXPECT_TRUE(holder->execute("COMMIT", &error)) << error;
        user.join();
        EXPECT_TRUE(waited) << "the call did not wait for the lock";
        EXPECT_EQ(result, BriscaResultCode::Success);
        EXPECT_EQ(read("UpgradeURL"), "http://127.0.0.1:9/moved");
    }
}

TEST(ConfigStoreBundleTest, TheBundledStoreHoldsEveryKey) {
    roaming_test::TemporaryHome home;
    fnd::Settings::load(std::string(TIVORO_SOURCE_DIR) + "/resources/deployment.json");
    BRQConfigDbManager& store = BRQConfigDbManager::sharedInstance();
    store.initWithDbPath(std::string(TIVORO_BUNDLE_DIR) + "/roamingcfg.dat");
    for (const char* key : {"CustomerName", "CustomerID", "DefaultCheckingPage", "DefaultCheckingPageContent",
                            "PhonebookVersion", "PhonebookLastUpdateTime", "UpgradeURL", "UpdateDownloadURLPrefix",
                            "TestFlag"}) {
        std::string value;
        EXPECT_EQ(store.getValue(&value, key), BriscaResultCode::Success) << key;
        EXPECT_FALSE(TripleDES::isFailureText(value)) << key;
    }
}

}  // namespace
