// The roaming manager on its own: phone-book patterns and their read off the main thread, path
// classification, refusals, the second tap that logs off, the state file and the delegate's first
// reports.

#include "ChildTest.h"
#include "FileClock.h"
#include "FreeWorkers.h"
#include "HeldFileRead.h"
#include "HotJournal.h"
#include "LogFile.h"
#include "MadeFolder.h"
#include "NamedPipes.h"
#include "OutOfMemorySqliteFile.h"
#include "roaming_fixture.h"

#include "BRQConfigDbManager.h"
#include "BRQPhoneBookDbManager.h"
#include "BRQPhoneBookSsidCache.h"
#include "BRQSqliteDatabase.h"
#include "Bundle.h"
#include "FileManager.h"
#include "Paths.h"
#include "PropertyList.h"
#include "Reachability.h"
#include "RoamingManager.h"
#include "RoamingManagerDelegate.h"
#include "UserDefaults.h"

#include <gmock/gmock.h>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <optional>

// Reads how often the manager went through the phone-book patterns.
struct RoamingManagerTestAccess {
    static std::uint64_t patternScans(const RoamingManager& manager) {
        std::lock_guard lock(manager.mutex_);
        return manager.patternScans_;
    }
};

namespace screen_test {
namespace {

using ::testing::ElementsAre;

// The phone book a writer run as a child process changes until it is killed.
constexpr const char* kKilledWriterBookVariable = "TIVORO_PHONE_BOOK_OF_KILLED_WRITER";
constexpr const char* kInTransaction = "the writer is inside its transaction";

// Writes down what the manager reports: "text:", "debug:", "wifi:", "login:", "face:", "dial:".
class Recorder : public RoamingManagerDelegate {
public:
    std::vector<std::string> events;

    void velantraWifiDidChangeStatusMessage(const std::string& text) override { events.push_back("text:" + text); }
    void velantraWifiDidDebugMessage(const std::string& text) override { events.push_back("debug:" + text); }
    void velantraWifiDidWifiStateChanged(int state) override { events.push_back("wifi:" + std::to_string(state)); }
    void velantraWifiDidLoginStateChanged(int state) override { events.push_back("login:" + std::to_string(state)); }
    void switchConnectButtonOnMainThread(bool connectFace) override {
        events.push_back(connectFace ? "face:connect" : "face:disconnect");
    }
    void velantraDailButtonStateChangedOnMainthread(bool enabled) override {
        events.push_back(enabled ? "dial:on" : "dial:off");
    }
};

// While it lives, the first open of the database at `path` fails with `cause`; the opens of it are
// counted.
class FirstOpenFails {
public:
    FirstOpenFails(std::string path, int cause) {
        BRQSqliteDatabase::watchOpensForTesting([this, path = std::move(path), cause](const std::string& opened) {
            if (opened != path) return 0;
            ++opens_;
            if (failed_) return 0;
            failed_ = true;
            return cause;
        });
    }
    ~FirstOpenFails() { BRQSqliteDatabase::watchOpensForTesting({}); }
    FirstOpenFails(const FirstOpenFails&) = delete;
    FirstOpenFails& operator=(const FirstOpenFails&) = delete;

    bool failed() const { return failed_; }
    int opens() const { return opens_; }

private:
    std::atomic<bool> failed_{false};
    std::atomic<int> opens_{0};
};

class RoamingManagerTest : public RoamingTest {
protected:
    void TearDown() override {
        roaming_.reset();
        RoamingTest::TearDown();
    }

    RoamingManager& start(const std::string& ssid) {
        setSSID(ssid);
        roaming_ = std::make_unique<RoamingManager>();
        roaming_->setDelegate(&recorder_);
        setUpAndWait(*roaming_);
        return *roaming_;
    }

    // Removes what a set-aside of the database at `path` left (the database and whatever stood
    // beside it), for the next case.
    static void removeSetAside(const std::string& path) {
        for (const std::string& companion : BRQSqliteDatabase::companions(path + ".unreadable"))
            std::filesystem::remove_all(companion);
        std::filesystem::remove(path + ".unreadable");
    }

    Recorder recorder_;
    std::unique_ptr<RoamingManager> roaming_;
};

struct PatternCase {
    const char* name;
    const char* pattern;
    const char* ssid;
    bool matches;
};

void PrintTo(const PatternCase& c, std::ostream* os) { *os << c.name; }

class PhoneBookPatternTest : public RoamingManagerTest, public ::testing::WithParamInterface<PatternCase> {};

TEST_P(PhoneBookPatternTest, MarkersAreCutBeforeTheTextIsSearched) {
    writeRoamingDatabases({GetParam().pattern});
    RoamingManager& roaming = start("Elsewhere");
    EXPECT_EQ(roaming.isBriscaWISPrSSID(GetParam().ssid), GetParam().matches);
}

INSTANTIATE_TEST_SUITE_P(
    Patterns, PhoneBookPatternTest,
    ::testing::Values(PatternCase{"MarkersBothSides", ".*Lantern.*", "My-Lantern-5G", true},
                      PatternCase{"MarkerAtTheEnd", "Lantern.*", "My-Lantern-5G", true},
                      PatternCase{"MarkerAtTheStart", ".*Lantern", "My-Lantern-5G", true},
                      PatternCase{"PlainText", "Lantern", "Lantern", true},
                      PatternCase{"MarkerAlone", ".*", "Lantern", false},
                      PatternCase{"CaseMatters", "Lantern.*", "LANTERN", false},
                      PatternCase{"EmptySSID", "Lantern", "", false}),
    [](const ::testing::TestParamInfo<PatternCase>& info) { return std::string(info.param.name); });

// The set-up reads the phone book's SSID patterns off the main thread. While that read is held,
// initialObjects() has returned and the main loop goes on; the library knows no SSID, as before the
// set-up, so the path is classified by the engine alone, and a login saved on the library's SSID
// waits. The patterns' arrival classifies the SSID again and takes the saved login up.
TEST_F(RoamingManagerTest, TheSetUpReturnsWhileThePatternsAreReadAndTheirArrivalClassifiesAgain) {
    writeRoamingDatabases();
    ASSERT_TRUE(fnd::PropertyList::writeFile(
        fnd::Paths::documentPath(RoamingManager::kStateFileName),
        fnd::Value::dictionary({{"UserName", kMobile}, {"LastDate", static_cast<std::int64_t>(kStart) - 5}})));
    HeldFileRead held(BRQPhoneBookSsidCache().path());
    setSSID(kLibrarySSID);
    roaming_ = std::make_unique<RoamingManager>();
    roaming_->setDelegate(&recorder_);
    roaming_->initialObjects();
    settle();

    EXPECT_TRUE(roaming_->supportedSSIDsPending());
    EXPECT_FALSE(roaming_->isBriscaWISPrSSID(kLibrarySSID));
    EXPECT_FALSE(roaming_->currentSSIDisRoaming());
    EXPECT_TRUE(roaming_->isRoamingWISPrSSID(kEngineSSID));
    EXPECT_EQ(roaming_->state(), RoamingManager::PathNone);
    EXPECT_FALSE(roaming_->connected());
    EXPECT_THAT(recorder_.events, ElementsAre("debug:InitializeBrisca...", "debug:InitializePelorusObject..."));

    held.release();
    waitForPatterns(*roaming_);
    EXPECT_TRUE(roaming_->currentSSIDisRoaming());
    EXPECT_EQ(roaming_->state(), RoamingManager::PathLibrary);
    EXPECT_TRUE(roaming_->connected());
    EXPECT_EQ(roaming_->connectTime(), 5);
    EXPECT_THAT(recorder_.events, ElementsAre("debug:InitializeBrisca...", "debug:InitializePelorusObject...",
                                              "wifi:11", "login:1", "face:disconnect"));
}

// A release while the patterns are still read drops them: the read ends on its worker, and its
// list never reaches the released manager.
TEST_F(RoamingManagerTest, AReleaseDropsThePatternsStillToArrive) {
    writeRoamingDatabases();
    const std::string cache = BRQPhoneBookSsidCache().path();
    std::optional<HeldFileRead> held(std::in_place, cache);
    setSSID(kLibrarySSID);
    roaming_ = std::make_unique<RoamingManager>();
    roaming_->initialObjects();
    ASSERT_TRUE(held->awaitReader());
    roaming_->releaseObject();
    EXPECT_FALSE(roaming_->supportedSSIDsPending());

    held.reset();
    // The read goes on to put the list it read from the book in the cache, and ends.
    ASSERT_TRUE(spinUntil([&] {
        std::error_code error;
        return std::filesystem::is_regular_file(cache, error) && std::filesystem::file_size(cache, error) > 0;
    }));
    ASSERT_TRUE(test_support::everyWorkerFree());
    // Whatever it handed to the main loop is served by now.
    test_support::serveReady();
    EXPECT_FALSE(roaming_->isBriscaWISPrSSID(kLibrarySSID));
    EXPECT_FALSE(roaming_->supportedSSIDsPending());
}

// A phone book whose SSID list cannot be read (its partners' table has no SSID column) leaves the
// library knowing no SSID; the set-up still ends its wait for the list, and the engine's SSIDs are
// classified as ever.
TEST_F(RoamingManagerTest, APhoneBookWithoutAnSSIDListEndsTheWaitWithNoPatterns) {
    writeRoamingDatabases();
    const std::string book = fnd::Paths::documentPath("roamingpb.dat");
    ASSERT_TRUE(fnd::FileManager::remove(book));
    std::string error;
    const auto database = BRQSqliteDatabase::open(book, BRQSqliteDatabase::Mode::Create, &error);
    ASSERT_TRUE(database) << error;
    ASSERT_TRUE(database->execute("create table customer (id text); create table config (id, name, value)", &error)) << error;
    RoamingManager& roaming = start(kBothSSID);
    EXPECT_FALSE(roaming.supportedSSIDsPending());
    EXPECT_FALSE(roaming.isBriscaWISPrSSID(kBothSSID));
    EXPECT_EQ(roaming.state(), RoamingManager::PathEngine);
    EXPECT_FALSE(fnd::FileManager::exists(book + ".unreadable"));
}

// A phone book in Documents that cannot be read at all would leave roaming off for good: it is set
// aside whole, with a warning, and the bundle's book is taken in its place as at a first start (a
// named pipe is never waited on).
TEST_F(RoamingManagerTest, AnUnreadablePhoneBookIsSetAsideAndTheBundlesTakenInItsPlace) {
    const std::string book = fnd::Paths::documentPath("roamingpb.dat");
    const struct {
        const char* name;
        std::function<void(test_support::NamedPipes&)> put;
    } cases[] = {
        {"text", [&](auto&) { std::ofstream(book, std::ios::trunc) << "not a phone book"; }},
        {"an empty file", [&](auto&) { std::ofstream(book, std::ios::trunc).close(); }},
        {"a truncated book",
         [&](auto&) {
             const std::string whole = fnd::FileManager::readFile(book).value_or("");
             std::ofstream(book, std::ios::trunc | std::ios::binary) << whole.substr(0, 1024);
         }},
        {"another database",
         [&](auto&) {
             ASSERT_TRUE(fnd::FileManager::remove(book));
             ASSERT_TRUE(fnd::FileManager::copy(fnd::Paths::documentPath("roamingcfg.dat"), book));
         }},
        {"a named pipe",
         [&](test_support::NamedPipes& pipes) {
             ASSERT_TRUE(fnd::FileManager::remove(book));
             pipes.put(book);
         }},
        {"partners in a view over an endless recursive query",
         [&](auto&) {
             std::string error;
             const auto database = BRQSqliteDatabase::open(book, BRQSqliteDatabase::Mode::Create, &error);
             ASSERT_TRUE(database) << error;
             ASSERT_TRUE(database->execute("drop table customer; create view customer as with recursive n(i) as "
                                           "(select 1 union all select i + 1 from n) select * from n where i < 0",
                                           &error))
                 << error;
         }},
        {"a symbolic link to a phone book",
         [&](auto&) {
             ASSERT_TRUE(fnd::FileManager::move(book, home.root() + "/elsewhere.dat"));
             std::filesystem::create_symlink(home.root() + "/elsewhere.dat", book);
         }},
        {"a damaged book SQLite runs out of memory reading, at every try",
         [&](auto&) { ASSERT_TRUE(fnd::FileManager::writeAtomically(book, test_support::outOfMemorySqliteFile())); }},
        {"partners with a column computed as it is read",
         [&](auto&) {
             std::string error;
             const auto database = BRQSqliteDatabase::open(book, BRQSqliteDatabase::Mode::Create, &error);
             ASSERT_TRUE(database) << error;
             ASSERT_TRUE(database->execute("alter table customer add column Cost as (printf('%.*c', 1000000, 'x'))", &error))
                 << error;
         }},
    };
    const std::string log = home.root() + "/log.txt";
    const test_support::LogFile logFile(log);
    ASSERT_TRUE(logFile.writes());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writeRoamingDatabases({"Only-Here"});
        test_support::NamedPipes pipes;
        c.put(pipes);
        const std::optional<std::string> damaged = fnd::FileManager::readFile(book);
        RoamingManager& roaming = start("Elsewhere");
        EXPECT_FALSE(pipes.waited());
        EXPECT_TRUE(roaming.isBriscaWISPrSSID("Merlion-Net"));
        if (damaged) {
            EXPECT_EQ(fnd::FileManager::readFile(book + ".unreadable"), damaged);
        }
        EXPECT_TRUE(std::filesystem::exists(book + ".unreadable"));
        const std::string logged = logFile.text();
        EXPECT_NE(logged.find("roaming phone book: "), std::string::npos) << logged;
        EXPECT_NE(logged.find("kept as " + book + ".unreadable"), std::string::npos) << logged;
        roaming_.reset();
        std::filesystem::remove(book + ".unreadable");
        std::filesystem::resize_file(log, 0);
    }
}

// A phone book that cannot be read this time (here the process is out of descriptors as the set-up
// opens it) may be sound: it is kept as it is, with a warning, and not replaced by the bundle's; the
// next set-up reads it.
TEST_F(RoamingManagerTest, APhoneBookThatCannotBeReadThisTimeIsKept) {
    writeRoamingDatabases({"Only-Here"});
    const std::string book = fnd::Paths::documentPath("roamingpb.dat");
    const std::optional<std::string> kept = fnd::FileManager::readFile(book);
    const test_support::LogFile logFile(home.root() + "/log.txt");
    ASSERT_TRUE(logFile.writes());
    const FirstOpenFails fails(book, EMFILE);
    start("Elsewhere");
    ASSERT_TRUE(fails.failed());
    EXPECT_EQ(fnd::FileManager::readFile(book), kept);
    EXPECT_FALSE(std::filesystem::exists(book + ".unreadable"));
    const std::string logged = logFile.text();
    EXPECT_NE(logged.find("roaming phone book: " + book + ": Too many open files; it is kept"), std::string::npos)
        << logged;
    roaming_.reset();

    RoamingManager& again = start("Elsewhere");
    EXPECT_TRUE(again.isBriscaWISPrSSID("Only-Here"));
    EXPECT_FALSE(again.isBriscaWISPrSSID("Merlion-Net"));
}

// A sound phone book without a journal or log a writer left is read as it is, whatever other than a
// regular file stands beside it: a symbolic link, named pipes at the journal, the write-ahead log or
// its index, or nothing with the book in write-ahead-log mode. It is kept at this start and the
// next, nothing beside it is followed or waited on, and what stands there stays.
TEST_F(RoamingManagerTest, ASoundPhoneBookIsKeptWhateverStandsBesideIt) {
    const std::string book = fnd::Paths::documentPath("roamingpb.dat");
    const struct {
        const char* name;
        std::function<void(test_support::NamedPipes&)> put;
    } cases[] = {
        {"a symbolic link at the journal",
         [&](auto&) { std::filesystem::create_symlink(fnd::Paths::documentPath("roamingcfg.dat"), book + "-journal"); }},
        {"a named pipe at the journal", [&](auto& pipes) { pipes.put(book + "-journal"); }},
        {"a named pipe at the log and at its index",
         [&](auto& pipes) {
             pipes.put(book + "-wal");
             pipes.put(book + "-shm");
         }},
        {"the book in write-ahead-log mode",
         [&](auto&) {
             std::string error;
             const auto database = BRQSqliteDatabase::open(book, BRQSqliteDatabase::Mode::Create, &error);
             ASSERT_TRUE(database) << error;
             ASSERT_TRUE(database->execute("PRAGMA journal_mode = WAL", &error)) << error;
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writeRoamingDatabases({"Only-Here"});
        test_support::NamedPipes pipes;
        c.put(pipes);
        const std::optional<std::string> kept = fnd::FileManager::readFile(book);
        std::vector<std::filesystem::file_type> beside;
        for (const std::string& companion : BRQSqliteDatabase::companions(book))
            beside.push_back(std::filesystem::symlink_status(companion).type());
        for (int start = 1; start <= 2; ++start) {
            SCOPED_TRACE("start " + std::to_string(start));
            RoamingManager& roaming = this->start("Elsewhere");
            EXPECT_TRUE(roaming.isBriscaWISPrSSID("Only-Here"));
            EXPECT_FALSE(roaming.isBriscaWISPrSSID("Merlion-Net"));
            roaming_.reset();
        }
        EXPECT_FALSE(pipes.waited());
        EXPECT_TRUE(fnd::FileManager::readFile(book) == kept);
        EXPECT_FALSE(std::filesystem::exists(book + ".unreadable"));
        std::vector<std::filesystem::file_type> after;
        for (const std::string& companion : BRQSqliteDatabase::companions(book))
            after.push_back(std::filesystem::symlink_status(companion).type());
        EXPECT_EQ(after, beside);
        for (const std::string& companion : BRQSqliteDatabase::companions(book)) std::filesystem::remove(companion);
    }
}

// The writer, run as a child of the test below: inside one transaction it renames every partner
// and adds more partners than its page cache holds, so that changed pages reach the book's file
// (the journal then holds the pages as they were), says so and waits to be killed.
TEST(PhoneBookKilledWriter, ChangesTheBookUntilKilled) {
    const char* book = std::getenv(kKilledWriterBookVariable);
    if (book == nullptr) GTEST_SKIP() << "runs only as the child of its test";
    std::string error;
    const auto database = BRQSqliteDatabase::open(book, BRQSqliteDatabase::Mode::ReadWrite, &error);
    ASSERT_TRUE(database) << error;
    ASSERT_TRUE(database->execute("PRAGMA cache_size = 2; BEGIN; update customer set SSID = 'Gone-' || SSID; with "
                                  "recursive n(i) as (select 1 union all select i + 1 from n where i < 200) insert "
                                  "into customer (SSID, CountryName) select 'Filler' || i, hex(zeroblob(500)) from n",
                                  &error))
        << error;
    std::cout << kInTransaction << std::endl;
    ::pause();
}

// A phone book a writer left unfinished beside it is read as it was last committed: a writer
// killed inside its transaction left its changes in the book and the pages as they were in the
// journal, which SQLite rolls back; a writer in write-ahead-log mode left its last commit in the
// log, which SQLite checkpoints into the book. A journal that holds nothing to bring back changes
// nothing. Then nothing is left beside the book, which is kept, and the next start reads it so.
TEST_F(RoamingManagerTest, APhoneBookAWriterLeftUnfinishedIsReadAsCommitted) {
    const std::string book = fnd::Paths::documentPath("roamingpb.dat");
    const struct {
        const char* name;
        std::function<void()> leave;
        std::vector<std::string> committed;
    } cases[] = {
        {"a writer killed inside its transaction",
         [&] {
             test_support::ChildTest writer("PhoneBookKilledWriter.ChangesTheBookUntilKilled", kKilledWriterBookVariable, book,
                                            home.root() + "/writer.log");
             ASSERT_TRUE(writer.started());
             ASSERT_TRUE(spinUntil([&] { return writer.ended() || writer.log().find(kInTransaction) != std::string::npos; }))
                 << writer.log();
             ASSERT_FALSE(writer.ended()) << writer.log();
             ASSERT_TRUE(writer.kill());
             ASSERT_NE(fnd::FileManager::readFile(book).value_or("").find("Gone-Only-Here"), std::string::npos);
         },
         {"Only-Here"}},
        {"a commit still in the write-ahead log",
         [&] {
             // The writer still open: its commit is in its log only. The copies of both are what a
             // crash of the writer leaves.
             const std::string writing = home.root() + "/writing.dat";
             std::filesystem::copy_file(book, writing);
             std::string error;
             const auto writer = BRQSqliteDatabase::open(writing, BRQSqliteDatabase::Mode::Create, &error);
             ASSERT_TRUE(writer) << error;
             ASSERT_TRUE(writer->execute("PRAGMA journal_mode = WAL; PRAGMA wal_autocheckpoint = 0; update customer set "
                                         "SSID = 'Renamed-Net'",
                                         &error))
                 << error;
             std::filesystem::copy_file(writing, book, std::filesystem::copy_options::overwrite_existing);
             std::filesystem::copy_file(writing + "-wal", book + "-wal");
         },
         {"Renamed-Net"}},
        {"a journal holding the book's own pages", [&] { test_support::putHotJournalBeside(book); }, {"Only-Here"}},
        {"a stale journal", [&] { ASSERT_TRUE(fnd::FileManager::writeAtomically(book + "-journal", "stale")); }, {"Only-Here"}},
        {"a stale write-ahead log", [&] { ASSERT_TRUE(fnd::FileManager::writeAtomically(book + "-wal", "stale")); }, {"Only-Here"}},
    };
    const std::string log = home.root() + "/log.txt";
    const test_support::LogFile logFile(log);
    ASSERT_TRUE(logFile.writes());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writeRoamingDatabases({"Only-Here"});
        c.leave();
        std::filesystem::resize_file(log, 0);
        for (int launch = 1; launch <= 2; ++launch) {
            SCOPED_TRACE("start " + std::to_string(launch));
            start("Elsewhere");
            std::vector<std::string> ssids;
            EXPECT_EQ(BRQPhoneBookDbManager::sharedInstance().getAllValues(&ssids, "SSID"), 0);
            EXPECT_EQ(ssids, c.committed);
            EXPECT_FALSE(roaming_->isBriscaWISPrSSID("Merlion-Net"));
            roaming_.reset();
        }
        EXPECT_FALSE(std::filesystem::exists(book + "-journal"));
        EXPECT_FALSE(std::filesystem::exists(book + "-wal"));
        EXPECT_FALSE(std::filesystem::exists(book + ".unreadable"));
        EXPECT_EQ(logFile.text().find("roaming phone book"), std::string::npos) << logFile.text();
        for (const std::string& companion : BRQSqliteDatabase::companions(book)) std::filesystem::remove(companion);
    }
}

// A phone book that cannot be brought to its last commit is set aside with what stands beside it,
// under names that keep them together, and the bundle's book is taken in its place: the journal
// stays with the book it belongs to, never beside the bundle's.
TEST_F(RoamingManagerTest, APhoneBookThatCannotBeBroughtToItsLastCommitIsSetAsideWithItsJournal) {
    const std::string book = fnd::Paths::documentPath("roamingpb.dat");
    const struct {
        const char* name;
        std::function<void(test_support::NamedPipes&)> put;  // beside the book and its journal
        int firstOpenFailure;                                // 0: the open of the book goes on
        std::string told;
    } cases[] = {
        // The first open of the book, SQLite's road to its last commit, fails as on what no open takes.
        {"SQLite fails at it", [](auto&) {}, ENXIO, book + ": No such device or address"},
        // SQLite's road would look at the log and wait on the pipe, which is never done; read as it
        // stands, the book would give what its writer never committed.
        {"a named pipe at the log beside the journal", [&](auto& pipes) { pipes.put(book + "-wal"); }, 0,
         book + " cannot be brought to its last commit: " + book + "-wal is no regular file"},
    };
    const std::string log = home.root() + "/log.txt";
    const test_support::LogFile logFile(log);
    ASSERT_TRUE(logFile.writes());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writeRoamingDatabases({"Only-Here"});
        test_support::putHotJournalBeside(book);
        test_support::NamedPipes pipes;
        c.put(pipes);
        const std::optional<std::string> kept = fnd::FileManager::readFile(book);
        const std::optional<std::string> journal = fnd::FileManager::readFile(book + "-journal");
        std::vector<std::filesystem::file_type> beside;
        for (const std::string& companion : BRQSqliteDatabase::companions(book))
            beside.push_back(std::filesystem::symlink_status(companion).type());
        {
            std::optional<FirstOpenFails> fails;
            if (c.firstOpenFailure != 0) fails.emplace(book, c.firstOpenFailure);
            RoamingManager& roaming = start("Elsewhere");
            EXPECT_TRUE(!fails || fails->failed());
            EXPECT_TRUE(roaming.isBriscaWISPrSSID("Merlion-Net"));
            EXPECT_FALSE(roaming.isBriscaWISPrSSID("Only-Here"));
            roaming_.reset();
        }
        EXPECT_FALSE(pipes.waited());
        EXPECT_EQ(fnd::FileManager::readFile(book + ".unreadable"), kept);
        EXPECT_EQ(fnd::FileManager::readFile(book + ".unreadable-journal"), journal);
        std::vector<std::filesystem::file_type> aside;
        for (const std::string& companion : BRQSqliteDatabase::companions(book + ".unreadable"))
            aside.push_back(std::filesystem::symlink_status(companion).type());
        EXPECT_EQ(aside, beside);
        for (const std::string& companion : BRQSqliteDatabase::companions(book))
            EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(companion))) << companion;
        const std::string logged = logFile.text();
        EXPECT_NE(logged.find("roaming phone book: " + c.told + "; kept as " + book + ".unreadable"), std::string::npos)
            << logged;
        removeSetAside(book);
        std::filesystem::resize_file(log, 0);
    }
}

// What a writer killed inside its transaction left in the book: its partner renamed and 50 more.
constexpr const char* kUncommittedPartners =
    "update customer set SSID = 'Gone-' || SSID; with recursive n(i) as (select 1 union all select i + 1 from n "
    "where i < 50) insert into customer (SSID, CountryName) select 'Uncommitted-' || i, hex(zeroblob(500)) from n";

// The names in Documents that begin with `prefix`.
std::vector<std::string> documentsNamed(const std::string& prefix) {
    std::vector<std::string> names;
    for (const std::string& name :
         fnd::FileManager::contentsOfDirectory(fnd::Paths::documents()).value_or(std::vector<std::string>{}))
        if (name.rfind(prefix, 0) == 0) names.push_back(name);
    return names;
}

// A phone book whose journal cannot be played for a cause that may pass (here its open fails so)
// holds in its file what its writer never committed: the start does not read it, nor take the
// bundle's book, and roaming goes without the library, the book and its journal kept. The next
// start, failing so again, finds the cause did not pass: it sets the book aside with its journal and
// takes the bundle's book.
TEST_F(RoamingManagerTest, APhoneBookThatCannotBeBroughtToItsLastCommitIsNotReadAndTheNextStartSetsItAside) {
    const std::string book = fnd::Paths::documentPath("roamingpb.dat");
    const struct {
        const char* name;
        int cause;
    } cases[] = {{"an I/O error", EIO}, {"out of descriptors", EMFILE}, {"a file too large", EFBIG}};
    const std::string log = home.root() + "/log.txt";
    const test_support::LogFile logFile(log);
    ASSERT_TRUE(logFile.writes());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writeRoamingDatabases({"Only-Here"});
        test_support::leaveUncommittedWrite(book, kUncommittedPartners);
        const std::optional<std::string> kept = fnd::FileManager::readFile(book);
        const std::optional<std::string> journal = fnd::FileManager::readFile(book + "-journal");
        const std::string cause = book + ": " + std::strerror(c.cause);
        {
            SCOPED_TRACE("start 1");
            const FirstOpenFails fails(book, c.cause);
            RoamingManager& roaming = start("Elsewhere");
            EXPECT_EQ(fails.opens(), 1);
            for (const char* ssid : {"Uncommitted-1", "Gone-Only-Here", "Only-Here", "Merlion-Net"})
                EXPECT_FALSE(roaming.isBriscaWISPrSSID(ssid)) << ssid;
            EXPECT_EQ(fnd::FileManager::readFile(book), kept);
            EXPECT_EQ(fnd::FileManager::readFile(book + "-journal"), journal);
            EXPECT_FALSE(std::filesystem::exists(book + ".unreadable"));
            const std::string logged = logFile.text();
            EXPECT_NE(logged.find("roaming phone book: " + cause + "; it is kept, and roaming goes without it until it can be read"),
                      std::string::npos)
                << logged;
            roaming_.reset();
        }
        std::filesystem::resize_file(log, 0);
        {
            SCOPED_TRACE("start 2");
            const FirstOpenFails fails(book, c.cause);
            RoamingManager& roaming = start("Elsewhere");
            EXPECT_TRUE(fails.failed());
            EXPECT_TRUE(roaming.isBriscaWISPrSSID("Merlion-Net"));
            EXPECT_FALSE(roaming.isBriscaWISPrSSID("Uncommitted-1"));
            EXPECT_EQ(fnd::FileManager::readFile(book + ".unreadable"), kept);
            EXPECT_EQ(fnd::FileManager::readFile(book + ".unreadable-journal"), journal);
            EXPECT_EQ(documentsNamed("roamingpb.dat"),
                      (std::vector<std::string>{"roamingpb.dat", "roamingpb.dat.unreadable", "roamingpb.dat.unreadable-journal"}));
            const std::string logged = logFile.text();
            EXPECT_NE(logged.find("roaming phone book: " + cause +
                                  "; the last start could not bring it to its last commit either; kept as " + book +
                                  ".unreadable and " + book + ".unreadable-journal, a new file is started"),
                      std::string::npos)
                << logged;
            roaming_.reset();
        }
        removeSetAside(book);
        std::filesystem::resize_file(log, 0);
    }
}

// A cause that passed by the next start leaves no trace: that start brings the book to its last
// commit and reads it, and a later failure is again the first in a row (the book kept, not set
// aside).
TEST_F(RoamingManagerTest, APhoneBookBroughtToItsLastCommitByTheNextStartLeavesNoTraceOfTheFailure) {
    const std::string book = fnd::Paths::documentPath("roamingpb.dat");
    writeRoamingDatabases({"Only-Here"});
    test_support::leaveUncommittedWrite(book, kUncommittedPartners);
    {
        const FirstOpenFails fails(book, EIO);
        EXPECT_FALSE(start("Elsewhere").isBriscaWISPrSSID("Only-Here"));
        EXPECT_TRUE(fails.failed());
        roaming_.reset();
    }
    RoamingManager& recovered = start("Elsewhere");
    EXPECT_TRUE(recovered.isBriscaWISPrSSID("Only-Here"));
    EXPECT_FALSE(recovered.isBriscaWISPrSSID("Uncommitted-1"));
    EXPECT_EQ(documentsNamed("roamingpb.dat"), std::vector<std::string>{"roamingpb.dat"});
    roaming_.reset();

    test_support::leaveUncommittedWrite(book, kUncommittedPartners);
    const std::optional<std::string> kept = fnd::FileManager::readFile(book);
    const FirstOpenFails fails(book, EIO);
    EXPECT_FALSE(start("Elsewhere").isBriscaWISPrSSID("Merlion-Net"));
    EXPECT_TRUE(fails.failed());
    EXPECT_EQ(fnd::FileManager::readFile(book), kept);
    EXPECT_FALSE(std::filesystem::exists(book + ".unreadable"));
}

// A configuration store with something other than a regular file at the name of its journal or
// write-ahead log could not be opened, and SQLite would wait on a named pipe there: the set-up sets
// the store aside with everything beside it, under names that keep them together (a journal a
// writer left stays the set-aside store's, never played into the bundle's), with a warning, and
// takes the bundle's store, which the library then reads. Nothing is waited on or followed.
TEST_F(RoamingManagerTest, AConfigurationStoreWithSomethingOtherThanAFileBesideItIsSetAsideWithIt) {
    const std::string store = fnd::Paths::documentPath("roamingcfg.dat");
    const std::string elsewhere = home.root() + "/elsewhere.dat";
    const struct {
        const char* name;
        const char* told;
        std::function<void(test_support::NamedPipes&)> put;
    } cases[] = {
        {"a named pipe at the journal", "-journal is no regular file", [&](auto& pipes) { pipes.put(store + "-journal"); }},
        {"a symbolic link at the journal", "-journal is a symbolic link",
         [&](auto&) { std::filesystem::create_symlink(elsewhere, store + "-journal"); }},
        {"a folder at the log beside the journal of a store with a trigger and another table", "-wal is no regular file",
         [&](auto&) {
             std::string error;
             const auto database = BRQSqliteDatabase::open(store, BRQSqliteDatabase::Mode::Create, &error);
             ASSERT_TRUE(database) << error;
             ASSERT_TRUE(database->execute("create table Extra (x); create trigger Fires after update on Config begin "
                                           "insert into Extra values (1); end",
                                           &error))
                 << error;
             test_support::putHotJournalBeside(store);
             std::filesystem::create_directory(store + "-wal");
         }},
    };
    const std::string log = home.root() + "/log.txt";
    const test_support::LogFile logFile(log);
    ASSERT_TRUE(logFile.writes());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writeRoamingDatabases({"Only-Here"});
        ASSERT_TRUE(fnd::FileManager::writeAtomically(elsewhere, "what a link points at"));
        ASSERT_TRUE(BRQConfigDbManager::sharedInstance().initWithDbPath(store) == 0);
        ASSERT_EQ(BRQConfigDbManager::sharedInstance().setValue("kept aside", "DefaultCheckingPageContent"), 0);
        test_support::NamedPipes pipes;
        c.put(pipes);
        const std::optional<std::string> kept = fnd::FileManager::readFile(store);
        std::vector<std::filesystem::file_type> beside;
        std::vector<std::optional<std::string>> besideBytes;
        for (const std::string& companion : BRQSqliteDatabase::companions(store)) {
            beside.push_back(std::filesystem::symlink_status(companion).type());
            besideBytes.push_back(fnd::FileManager::readFile(companion));
        }
        RoamingManager& roaming = start("Elsewhere");
        EXPECT_TRUE(roaming.isBriscaWISPrSSID("Only-Here"));
        EXPECT_TRUE(fnd::FileManager::readFile(store + ".unreadable") == kept);
        std::vector<std::filesystem::file_type> aside;
        std::vector<std::optional<std::string>> asideBytes;
        for (const std::string& companion : BRQSqliteDatabase::companions(store + ".unreadable")) {
            aside.push_back(std::filesystem::symlink_status(companion).type());
            asideBytes.push_back(fnd::FileManager::readFile(companion));
        }
        EXPECT_EQ(aside, beside);
        EXPECT_EQ(asideBytes, besideBytes);
        std::string content;
        EXPECT_EQ(BRQConfigDbManager::sharedInstance().getValue(&content, "DefaultCheckingPageContent"), 0);
        EXPECT_NE(content, "kept aside");
        std::string error;
        const auto taken = BRQSqliteDatabase::open(store, BRQSqliteDatabase::Mode::ReadWrite, &error);
        ASSERT_TRUE(taken) << error;
        const auto others = taken->prepare("select count(*) from sqlite_schema where name <> 'Config'", &error);
        ASSERT_TRUE(others) << error;
        ASSERT_EQ(others->step(), BRQSqliteStatement::Step::Row);
        EXPECT_EQ(others->columnText(0), "0");
        EXPECT_FALSE(pipes.waited());
        EXPECT_EQ(fnd::FileManager::readFile(elsewhere), "what a link points at");
        const std::string logged = logFile.text();
        EXPECT_NE(logged.find("roaming configuration store: " + store + c.told + "; kept as " + store + ".unreadable"),
                  std::string::npos)
            << logged;
        roaming_.reset();
        removeSetAside(store);
        std::filesystem::resize_file(log, 0);
    }
}

// A journal beside the phone book or the configuration store that names another file (these
// databases never take part in a transaction across databases), or whose header would grow its
// database far beyond what the journal holds, is a recovery that cannot be done: the set-up sets the
// database aside with its journal, as any database that cannot be brought to its last commit, and
// takes the bundle's. Nothing the journal names is looked at, waited on, read or removed.
TEST_F(RoamingManagerTest, ADatabaseWhoseJournalMayNotBePlayedIsSetAsideAndWhatItNamesIsLeftAlone) {
    const std::string book = fnd::Paths::documentPath("roamingpb.dat");
    const std::string store = fnd::Paths::documentPath("roamingcfg.dat");
    const std::string outside = std::filesystem::temp_directory_path() / ("tivoro-outside-" + std::to_string(::getpid()));
    const test_support::MadeFolder outsideFolder(outside);
    const std::string secret = outside + "/secret.dat";
    const std::string pipe = home.root() + "/pipe";
    const struct {
        const char* name;
        std::function<void(const std::string& journal, test_support::NamedPipes&)> alter;
        std::string told;
    } journals[] = {
        {"a journal naming a file outside the home",
         [&](const std::string& journal, auto&) { test_support::nameSuperJournal(journal, secret); },
         " names another file (a super-journal), which no journal of this database does"},
        {"a journal naming a named pipe",
         [&](const std::string& journal, auto& pipes) {
             pipes.put(pipe);
             test_support::nameSuperJournal(journal, pipe);
         },
         " names another file (a super-journal), which no journal of this database does"},
        {"a journal whose header says 200,000,000 pages",
         [](const std::string& journal, auto&) {
             test_support::setJournalField(journal, test_support::kJournalOriginalPages, 200'000'000);
         },
         " would make its database 200000000 pages long"},
    };
    const struct {
        std::string path;
        const char* what;
    } databases[] = {{book, "roaming phone book"}, {store, "roaming configuration store"}};
    const std::string log = home.root() + "/log.txt";
    const test_support::LogFile logFile(log);
    ASSERT_TRUE(logFile.writes());
    for (const auto& database : databases) {
        for (const auto& journal : journals) {
            SCOPED_TRACE(std::string(database.what) + ", " + journal.name);
            ASSERT_TRUE(fnd::FileManager::writeAtomically(secret, "outside the home"));
            writeRoamingDatabases({"Only-Here"});
            ASSERT_TRUE(BRQConfigDbManager::sharedInstance().initWithDbPath(store) == 0);
            ASSERT_EQ(BRQConfigDbManager::sharedInstance().setValue("kept aside", "DefaultCheckingPageContent"), 0);
            test_support::putHotJournalBeside(database.path);
            test_support::NamedPipes pipes;
            journal.alter(database.path + "-journal", pipes);
            const std::optional<std::string> kept = fnd::FileManager::readFile(database.path);
            const std::optional<std::string> journalBytes = fnd::FileManager::readFile(database.path + "-journal");
            RoamingManager& roaming = start("Elsewhere");
            EXPECT_FALSE(pipes.waited());
            EXPECT_EQ(fnd::FileManager::readFile(secret), "outside the home");
            EXPECT_TRUE(fnd::FileManager::readFile(database.path + ".unreadable") == kept);
            EXPECT_TRUE(fnd::FileManager::readFile(database.path + ".unreadable-journal") == journalBytes);
            EXPECT_FALSE(std::filesystem::exists(database.path + "-journal"));
            // The bundle's database serves in place of the one set aside.
            const bool bookAside = database.path == book;
            EXPECT_EQ(roaming.isBriscaWISPrSSID("Merlion-Net"), bookAside);
            EXPECT_EQ(roaming.isBriscaWISPrSSID("Only-Here"), !bookAside);
            std::string content;
            EXPECT_EQ(BRQConfigDbManager::sharedInstance().getValue(&content, "DefaultCheckingPageContent"), 0);
            EXPECT_EQ(content == "kept aside", bookAside);
            const std::string logged = logFile.text();
            EXPECT_NE(logged.find(std::string(database.what) + ": " + database.path + "-journal" + journal.told),
                      std::string::npos)
                << logged;
            EXPECT_NE(logged.find("; kept as " + database.path + ".unreadable"), std::string::npos) << logged;
            roaming_.reset();
            removeSetAside(database.path);
            std::filesystem::remove(pipe);
            std::filesystem::resize_file(log, 0);
        }
    }
}

// A configuration store that is no regular file of this user, or whose schema holds anything but
// its table "Config" (a trigger would run at a write), would leave roaming off, or the library
// reading what no store holds: the set-up sets it aside, with a warning naming the cause, and takes
// the bundle's store, which the library then reads. A link is never followed.
TEST_F(RoamingManagerTest, AConfigurationStoreThatCannotServeIsSetAsideAndTheBundlesTaken) {
    const std::string store = fnd::Paths::documentPath("roamingcfg.dat");
    const std::string elsewhere = home.root() + "/elsewhere.dat";
    const auto alter = [&](const std::string& sql) {
        std::string error;
        const auto database = BRQSqliteDatabase::open(store, BRQSqliteDatabase::Mode::Create, &error);
        ASSERT_TRUE(database) << error;
        ASSERT_TRUE(database->execute(sql, &error)) << error;
    };
    const struct {
        const char* name;
        std::function<void()> make;
        std::string cause;
    } cases[] = {
        {"a link to nothing",
         [&] {
             std::filesystem::remove(store);
             std::filesystem::create_symlink(home.root() + "/nothing.dat", store);
         },
         " is a symbolic link"},
        {"a link to a store",
         [&] {
             std::filesystem::rename(store, elsewhere);
             std::filesystem::create_symlink(elsewhere, store);
         },
         " is a symbolic link"},
        {"a folder",
         [&] {
             std::filesystem::remove(store);
             std::filesystem::create_directory(store);
         },
         " is no regular file"},
        {"a trigger", [&] { alter("create trigger t after update on Config begin delete from Config; end"); },
         " is no configuration store: it holds the trigger \"t\""},
        {"another table", [&] { alter("create table Extra (x)"); }, " is no configuration store: it holds the table \"Extra\""},
        {"a view", [&] { alter("create view Values_ as select Value from Config"); },
         " is no configuration store: it holds the view \"Values_\""},
    };
    const std::string log = home.root() + "/log.txt";
    const test_support::LogFile logFile(log);
    ASSERT_TRUE(logFile.writes());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writeRoamingDatabases({"Only-Here"});
        ASSERT_TRUE(BRQConfigDbManager::sharedInstance().initWithDbPath(store) == 0);
        ASSERT_EQ(BRQConfigDbManager::sharedInstance().setValue("kept aside", "DefaultCheckingPageContent"), 0);
        c.make();
        const std::optional<std::string> linkedStore = fnd::FileManager::readFile(elsewhere);
        start("Elsewhere");
        EXPECT_NE(std::filesystem::symlink_status(store + ".unreadable").type(), std::filesystem::file_type::not_found);
        std::string content;
        EXPECT_EQ(BRQConfigDbManager::sharedInstance().getValue(&content, "DefaultCheckingPageContent"), 0);
        EXPECT_NE(content, "kept aside");
        EXPECT_EQ(BRQConfigDbManager::sharedInstance().setValue("written", "DefaultCheckingPageContent"), 0);
        EXPECT_EQ(BRQConfigDbManager::sharedInstance().getValue(&content, "CustomerName"), 0);
        EXPECT_TRUE(fnd::FileManager::readFile(elsewhere) == linkedStore);
        const std::string logged = logFile.text();
        EXPECT_NE(logged.find("roaming configuration store: " + store + c.cause + "; kept as " + store + ".unreadable"),
                  std::string::npos)
            << logged;
        roaming_.reset();
        std::filesystem::remove_all(store + ".unreadable");
        std::filesystem::remove(elsewhere);
        std::filesystem::resize_file(log, 0);
    }
}

// Makes the file or folder at `path` immutable while it lives: not even its owner may rename it.
class ImmutableFile {
public:
    explicit ImmutableFile(std::string path) : path_(std::move(path)) { made_ = mark(true); }
    ~ImmutableFile() {
        if (made_) mark(false);
    }
    ImmutableFile(const ImmutableFile&) = delete;
    ImmutableFile& operator=(const ImmutableFile&) = delete;

    // False when the file system or the process's privileges refuse the mark.
    bool made() const { return made_; }

private:
    bool mark(bool immutable) const {
        const int fd = ::open(path_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) return false;
        int flags = 0;
        bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
        flags = immutable ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
        done = done && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        ::close(fd);
        return done;
    }

    std::string path_;
    bool made_ = false;
};

// A store whose companion cannot be moved is not set aside: set aside alone, its companion would
// stand beside the bundle's store, which every later start would set aside again. It stays, and
// each start tells once that it could not be set aside.
TEST_F(RoamingManagerTest, AConfigurationStoreWhoseCompanionCannotBeMovedStaysAndIsToldOnce) {
    writeRoamingDatabases({"Only-Here"});
    const std::string store = fnd::Paths::documentPath("roamingcfg.dat");
    std::filesystem::create_directory(store + "-wal");
    const ImmutableFile unmovable(store + "-wal");
    if (!unmovable.made()) GTEST_SKIP() << "no folder can be made immutable here";
    const std::optional<std::string> kept = fnd::FileManager::readFile(store);
    const std::string log = home.root() + "/log.txt";
    const test_support::LogFile logFile(log);
    ASSERT_TRUE(logFile.writes());
    for (int launch = 1; launch <= 2; ++launch) {
        SCOPED_TRACE("start " + std::to_string(launch));
        start("Elsewhere");
        roaming_.reset();
        EXPECT_TRUE(fnd::FileManager::readFile(store) == kept);
        EXPECT_TRUE(std::filesystem::is_directory(store + "-wal"));
        const std::vector<std::string> names = fnd::FileManager::contentsOfDirectory(fnd::Paths::documents()).value_or(
            std::vector<std::string>{});
        EXPECT_FALSE(names.empty());
        for (const std::string& name : names) EXPECT_EQ(name.find(".unreadable"), std::string::npos) << name;
        const std::string logged = logFile.text();
        const std::string told = "roaming configuration store: " + store + "-wal is no regular file; it could not be set aside";
        const std::size_t first = logged.find(told);
        EXPECT_NE(first, std::string::npos) << logged;
        EXPECT_EQ(logged.find(told, first + 1), std::string::npos) << logged;
        std::filesystem::resize_file(log, 0);
    }
}

// A set-aside killed between its renames leaves a database's journal at its old name beside no
// database (the database goes first). The next start puts the journal beside the database it went
// with, before the bundle's database is copied in, which is then read as the bundle holds it, with
// nothing beside it: the journal is never played into it. A journal that came after the database was
// set aside is set aside alone. The log names what was kept, as it is kept; the start after does the
// same with nothing left to do.
TEST_F(RoamingManagerTest, AJournalLeftBesideNoDatabaseIsSetAsideBeforeTheBundlesIsTaken) {
    const struct {
        const char* name;
        const char* database;  // the bundle's resource name
        const char* partner;   // a roaming SSID with the bundle's database in place of the test's
        bool cameSince;        // the journal came after the database was set aside
        std::vector<std::string> kept;  // what the log names the group kept as
        std::vector<std::string> asides;
    } cases[] = {
        {"the book's journal a set-aside left", "roamingpb", "Merlion-Net", false,
         {"roamingpb.dat.unreadable", "roamingpb.dat.unreadable-journal"},
         {"roamingpb.dat.unreadable", "roamingpb.dat.unreadable-journal"}},
        {"the store's journal a set-aside left", "roamingcfg", "Only-Here", false,
         {"roamingcfg.dat.unreadable", "roamingcfg.dat.unreadable-journal"},
         {"roamingcfg.dat.unreadable", "roamingcfg.dat.unreadable-journal"}},
        {"the book's journal come since", "roamingpb", "Merlion-Net", true, {"roamingpb.dat.unreadable-2-journal"},
         {"roamingpb.dat.unreadable", "roamingpb.dat.unreadable-2-journal"}},
    };
    const std::string log = home.root() + "/log.txt";
    const test_support::LogFile logFile(log);
    ASSERT_TRUE(logFile.writes());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = std::string(c.database) + ".dat";
        const std::string database = fnd::Paths::documentPath(file);
        const std::optional<std::string> source = fnd::Bundle::main().pathForResource(c.database, "dat");
        ASSERT_TRUE(source);
        const std::optional<std::string> bundled = fnd::FileManager::readFile(*source);
        writeRoamingDatabases({"Only-Here"});
        test_support::putHotJournalBeside(database);
        const std::optional<std::string> journal = fnd::FileManager::readFile(database + "-journal");
        ASSERT_TRUE(journal);
        if (c.cameSince) std::filesystem::remove(database + "-journal");
        ASSERT_TRUE(fnd::FileManager::move(database, database + ".unreadable"));
        if (c.cameSince) {
            test_support::waitUntilClockPasses(database + ".unreadable");
            ASSERT_TRUE(fnd::FileManager::writeAtomically(database + "-journal", *journal));
        }
        std::string told;
        for (const std::string& name : c.kept) told += (told.empty() ? "kept as " : " and ") + fnd::Paths::documentPath(name);
        told += ", a new file is started";
        for (int launch = 1; launch <= 2; ++launch) {
            SCOPED_TRACE("start " + std::to_string(launch));
            EXPECT_TRUE(start("Elsewhere").isBriscaWISPrSSID(c.partner));
            roaming_.reset();
            EXPECT_TRUE(fnd::FileManager::readFile(database) == bundled);
            for (const std::string& companion : BRQSqliteDatabase::companions(database))
                EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(companion))) << companion;
            EXPECT_EQ(fnd::FileManager::readFile(fnd::Paths::documentPath(c.asides.back())), journal);
            std::vector<std::string> asides;
            for (const std::string& name : documentsNamed(file))
                if (name.find(".unreadable") != std::string::npos) asides.push_back(name);
            EXPECT_EQ(asides, c.asides);
            const std::string logged = logFile.text();
            EXPECT_EQ(logged.find(told) != std::string::npos, launch == 1) << logged;
            std::filesystem::resize_file(log, 0);
        }
        for (const std::string& aside : c.asides) std::filesystem::remove(fnd::Paths::documentPath(aside));
    }
}

// A journal beside no database that cannot be set aside keeps the bundle's database out: copied in
// beside it, the journal would be played into it at the next start. The start tells so and goes
// without roaming; the journal stays as it is.
TEST_F(RoamingManagerTest, AJournalBesideNoDatabaseThatCannotBeSetAsideKeepsTheBundlesOut) {
    writeRoamingDatabases({"Only-Here"});
    const std::string book = fnd::Paths::documentPath("roamingpb.dat");
    test_support::putHotJournalBeside(book);
    const std::optional<std::string> journal = fnd::FileManager::readFile(book + "-journal");
    ASSERT_TRUE(fnd::FileManager::move(book, book + ".unreadable"));
    const ImmutableFile unmovable(book + "-journal");
    if (!unmovable.made()) GTEST_SKIP() << "no file can be made immutable here";
    const test_support::LogFile logFile(home.root() + "/log.txt");
    ASSERT_TRUE(logFile.writes());
    RoamingManager& roaming = start("Elsewhere");
    EXPECT_FALSE(roaming.isBriscaWISPrSSID("Merlion-Net"));
    EXPECT_FALSE(std::filesystem::exists(book));
    EXPECT_EQ(fnd::FileManager::readFile(book + "-journal"), journal);
    const std::string logged = logFile.text();
    EXPECT_NE(logged.find("roaming phone book: " + book + "-journal stands beside no database; it could not be set aside"),
              std::string::npos)
        << logged;
    EXPECT_NE(logged.find("roaming: roamingpb.dat not copied to Documents: what stands beside its name was not set aside"),
              std::string::npos)
        << logged;
}

// The SSID last checked keeps its answer while the patterns stay: the watch's ticks, the Wi-Fi
// refreshes and the dial ask about the same SSID again and again. Another SSID is checked against
// the patterns; a new set-up's patterns are checked afresh.
TEST_F(RoamingManagerTest, ARepeatedCheckOfTheSameSSIDDoesNotGoThroughThePatternsAgain) {
    writeRoamingDatabases();
    RoamingManager& roaming = start(kLibrarySSID);
    const struct {
        const char* ssid;
        bool roaming;
        std::uint64_t scans;  // new passes through the patterns
    } checks[] = {
        {kLibrarySSID, true, 0},  // checked as the patterns arrived
        {kLibrarySSID, true, 0},
        {"Elsewhere", false, 1},
        {"Elsewhere", false, 0},
        {kLibrarySSID, true, 1},
    };
    for (const auto& check : checks) {
        SCOPED_TRACE(check.ssid);
        setSSID(check.ssid);
        const std::uint64_t before = RoamingManagerTestAccess::patternScans(roaming);
        EXPECT_EQ(roaming.currentSSIDisRoaming(), check.roaming);
        EXPECT_EQ(RoamingManagerTestAccess::patternScans(roaming) - before, check.scans);
    }

    // The partner left the phone book: the answer kept for its SSID goes with the old patterns.
    writeRoamingDatabases({kBothSSID});
    setUpAndWait(roaming);
    EXPECT_FALSE(roaming.currentSSIDisRoaming());
    EXPECT_TRUE(roaming.isBriscaWISPrSSID(kBothSSID));
}

TEST_F(RoamingManagerTest, BeforeSetUpNoSSIDIsARoamingSSID) {
    writeRoamingDatabases();
    setSSID(kLibrarySSID);
    RoamingManager roaming;
    EXPECT_FALSE(roaming.isRoamingWISPrSSID(kLibrarySSID));
    EXPECT_FALSE(roaming.isRoamingWISPrSSID(kEngineSSID));
    EXPECT_EQ(roaming.state(), RoamingManager::PathLibrary);
}

TEST_F(RoamingManagerTest, ThePathFollowsTheNetwork) {
    writeRoamingDatabases();
    const struct {
        const char* ssid;
        net::Reachability::Status status;
        int path;
    } cases[] = {
        {kLibrarySSID, net::Reachability::Status::ViaWiFi, RoamingManager::PathLibrary},
        {kEngineSSID, net::Reachability::Status::ViaWiFi, RoamingManager::PathEngine},
        {kBothSSID, net::Reachability::Status::ViaWiFi, RoamingManager::PathBoth},
        {"Elsewhere", net::Reachability::Status::ViaWiFi, RoamingManager::PathNone},
        {kLibrarySSID, net::Reachability::Status::ViaWWAN, RoamingManager::PathNone},
        {kLibrarySSID, net::Reachability::Status::NotReachable, RoamingManager::PathNone},
    };
    RoamingManager& roaming = start("Elsewhere");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ssid);
        setSSID(c.ssid);
        net::Reachability::setStatusOverride(c.status);
        roaming.DiscoveryNetwork();
        EXPECT_EQ(roaming.state(), c.path);
    }
}

TEST_F(RoamingManagerTest, AWiFiChangeReclassifiesOnTheMainLoop) {
    writeRoamingDatabases();
    RoamingManager& roaming = start(kLibrarySSID);
    ASSERT_EQ(roaming.state(), RoamingManager::PathLibrary);
    net::Reachability::setStatusOverride(net::Reachability::Status::NotReachable);
    settle();
    EXPECT_EQ(roaming.state(), RoamingManager::PathNone);
    // The last SSID read is kept while none can be read.
    setSSID(std::nullopt);
    EXPECT_EQ(roaming.GetCurrentSSID(), kLibrarySSID);
}

TEST_F(RoamingManagerTest, AnSSIDKnownToNeitherPathIsRefusedWithAnAlert) {
    writeRoamingDatabases();
    RoamingManager& roaming = start("Elsewhere");
    EXPECT_FALSE(roaming.Login("Elsewhere", kMobileLogin, kPassword));
    EXPECT_THAT(alerts(), ElementsAre("Login fails / Login failes,Not support current ssid"));
    EXPECT_EQ(partner.server().requestCount(), 0u);
}

TEST_F(RoamingManagerTest, AKnownSSIDOffWiFiIsRefusedSilently) {
    writeRoamingDatabases();
    RoamingManager& roaming = start(kLibrarySSID);
    net::Reachability::setStatusOverride(net::Reachability::Status::NotReachable);
    settle();
    EXPECT_FALSE(roaming.Login(kLibrarySSID, kMobileLogin, kPassword));
    EXPECT_THAT(alerts(), ElementsAre());
    EXPECT_EQ(partner.server().requestCount(), 0u);
}

TEST_F(RoamingManagerTest, ASecondLoginWhileLoggedInLogsOffInstead) {
    writeRoamingDatabases();
    RoamingManager& roaming = start(kLibrarySSID);
    ASSERT_TRUE(roaming.Login(kLibrarySSID, kMobileLogin, kPassword));
    recorder_.events.clear();

    EXPECT_FALSE(roaming.Login(kLibrarySSID, kMobileLogin, kPassword));
    EXPECT_FALSE(roaming.connected());
    EXPECT_FALSE(partner.loggedIn());
    EXPECT_THAT(recorder_.events, ElementsAre("text:正在断开网络，请稍候...", "text:您已成功断开网络",
                                              "debug:logoff brisca success!", "login:2"));
    // The flag is down: the next call logs on again.
    EXPECT_TRUE(roaming.Login(kLibrarySSID, kMobileLogin, kPassword));
}

// A reset forgets the login time, not the library's session, which the gateway still holds: the
// next login ends that session without a word and logs on, where it logged off instead (with the
// logoff's success text) and left the login to a second call. Away from the login's network that
// gateway is not asked.
TEST_F(RoamingManagerTest, ALoginAfterAResetEndsTheForgottenSessionQuietlyAndLogsOn) {
    const auto paths = [this] {
        std::vector<std::string> sent;
        for (const auto& request : partner.server().requests()) sent.push_back(request.path);
        return sent;
    };
    writeRoamingDatabases({kLibrarySSID, "Lantern-Air"});
    RoamingManager& roaming = start(kLibrarySSID);
    ASSERT_TRUE(roaming.Login(kLibrarySSID, kMobileLogin, kPassword));
    roaming.resetVelantraRoamingState();
    ASSERT_TRUE(partner.loggedIn());
    recorder_.events.clear();
    const std::size_t before = paths().size();

    EXPECT_TRUE(roaming.Login(kLibrarySSID, kMobileLogin, kPassword));
    EXPECT_TRUE(roaming.connected());
    EXPECT_TRUE(partner.loggedIn());
    ASSERT_GT(paths().size(), before);
    EXPECT_EQ(paths()[before], lab::PartnerGateway::kLogoffPath);
    EXPECT_THAT(recorder_.events, ElementsAre("debug:logoff brisca success!", "login:1", "face:disconnect",
                                              "text:您已成功连接国际漫游热点"));

    // Forgotten again, and the device is on another partner's network, which holds no session.
    roaming.resetVelantraRoamingState();
    partner.setLoggedIn(false);
    setSSID("Lantern-Air");
    roaming.DiscoveryNetwork();
    const std::size_t elsewhere = paths().size();
    EXPECT_TRUE(roaming.Login("Lantern-Air", kMobileLogin, kPassword));
    const std::vector<std::string> sent = paths();
    EXPECT_EQ(std::count(sent.begin() + static_cast<std::ptrdiff_t>(elsewhere), sent.end(),
                         std::string(lab::PartnerGateway::kLogoffPath)),
              0);
}

TEST_F(RoamingManagerTest, ALoginNameWithoutRealmIsKeptWhole) {
    writeRoamingDatabases();
    partner.setCredentials(std::string(kPartnerPrefix) + "traveller", kPassword);
    RoamingManager& roaming = start(kLibrarySSID);
    ASSERT_TRUE(roaming.Login(kLibrarySSID, "traveller", kPassword));
    EXPECT_EQ(roaming.username(), "traveller");
}

TEST_F(RoamingManagerTest, SetDelegateOnARoamingSSIDReportsAtOnce) {
    writeRoamingDatabases();
    RoamingManager& roaming = start(kLibrarySSID);
    Recorder late;
    roaming.setDelegate(&late);
    EXPECT_THAT(late.events, ElementsAre("wifi:11", "login:2"));
    roaming.setDelegate(nullptr);
}

TEST_F(RoamingManagerTest, TheStateFileIsOwnerOnlyAndEmptyWhileLoggedOut) {
    writeRoamingDatabases();
    RoamingManager& roaming = start(kLibrarySSID);
    ASSERT_TRUE(roaming.saveState());
    const std::string path = fnd::Paths::documentPath(RoamingManager::kStateFileName);
    const fnd::Value empty = fnd::PropertyList::readFile(path).value_or(fnd::Value());
    EXPECT_TRUE(empty.isDictionary() && empty.dictionaryItems().empty());
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_EQ(fnd::UserDefaults::standardUserDefaults().stringForKey("timeBase"), "0");

    ASSERT_TRUE(roaming.Login(kLibrarySSID, kMobileLogin, kPassword));
    ASSERT_TRUE(roaming.saveState());
    const fnd::Value saved = fnd::PropertyList::readFile(path).value_or(fnd::Value());
    EXPECT_EQ(saved.get("UserName").string(), kMobile);
    EXPECT_EQ(saved.get("LastDate").integerValue(), static_cast<std::int64_t>(kStart));
    EXPECT_FALSE(saved.contains("OffURL"));
}

// A saved roaming login that cannot be read restores nothing; the file is set aside whole before
// the next save writes a new one (a named pipe without being waited on), and since the login it
// held may still be open at the gateway, the person is told where it went.
TEST_F(RoamingManagerTest, AnUnreadableStateFileIsSetAsideAndToldOf) {
    const std::string path = fnd::Paths::documentPath(RoamingManager::kStateFileName);
    const struct {
        const char* name;
        std::function<void(test_support::NamedPipes&)> put;
    } cases[] = {
        {"no property list", [&](auto&) { std::ofstream(path) << "<plist><dict><key>UserName"; }},
        {"a list instead of a dictionary",
         [&](auto&) { ASSERT_TRUE(fnd::PropertyList::writeFile(path, fnd::Value::array({"UserName"}))); }},
        {"a named pipe", [&](test_support::NamedPipes& pipes) { pipes.put(path); }},
    };
    writeRoamingDatabases();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test_support::NamedPipes pipes;
        c.put(pipes);
        const std::optional<std::string> unreadable = fnd::FileManager::readFile(path);
        RoamingManager& roaming = start(kLibrarySSID);
        EXPECT_FALSE(pipes.waited());
        EXPECT_FALSE(roaming.connected());
        test_support::serveReady();
        EXPECT_THAT(alerts(), ElementsAre("提示 / 漫游登录状态无法读取，原文件 roamingstate.plist 已另存为 roamingstate.plist.unreadable"));
        closeAlerts();
        ASSERT_TRUE(roaming.saveState());
        EXPECT_TRUE(fnd::PropertyList::readFile(path));
        if (unreadable) {
            EXPECT_EQ(fnd::FileManager::readFile(path + ".unreadable"), unreadable);
        }
        EXPECT_TRUE(std::filesystem::exists(path + ".unreadable"));
        roaming_.reset();
        std::filesystem::remove(path);
        std::filesystem::remove(path + ".unreadable");
    }
}

TEST_F(RoamingManagerTest, BundleDatabasesAreCopiedOnlyWhenDocumentsHasNone) {
    // Documents already holds this test's phone book: it is kept.
    writeRoamingDatabases({"Only-Here"});
    RoamingManager& roaming = start("Elsewhere");
    EXPECT_TRUE(roaming.isBriscaWISPrSSID("Only-Here"));
    EXPECT_FALSE(roaming.isBriscaWISPrSSID("Merlion-Net"));
    roaming_.reset();

    // Without them the bundle's are copied in, owner-only like every file in the home.
    for (const char* name : {"roamingpb.dat", "roamingcfg.dat"})
        ASSERT_TRUE(fnd::FileManager::remove(fnd::Paths::documentPath(name)));
    RoamingManager& fresh = start("Elsewhere");
    EXPECT_TRUE(fresh.isBriscaWISPrSSID("Merlion-Net"));
    for (const char* name : {"roamingpb.dat", "roamingcfg.dat"}) {
        struct stat info {};
        ASSERT_EQ(::stat(fnd::Paths::documentPath(name).c_str(), &info), 0) << name;
        EXPECT_EQ(info.st_mode & 0777, 0600u) << name;
    }
}

TEST_F(RoamingManagerTest, UpgradeEventsAreAnsweredWithTheirAlerts) {
    writeRoamingDatabases();
    RoamingManager& roaming = start("Elsewhere");
    const struct {
        const char* name;
        int event;
        int p1;
        std::vector<std::string> alerts;
    } cases[] = {
        {"no newer package", 0, 1, {"Update / current phonebook is lastest"}},
        {"logged in", 0, 0, {}},
        {"progress", 2, 50, {}},
        {"failure", -1, 0, {"Update Error /  Update for Phonebook Error"}},
        // Nothing was downloaded, so nothing is installed: not reported as applied.
        {"completed without a file", 1, 0, {"Update Error /  Update for Phonebook Error"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RoamingUpgrade_EventNotify(c.event, c.p1, 0, &roaming);
        EXPECT_EQ(alerts(), c.alerts);
        closeAlerts();
    }
    RoamingUpgrade_EventNotify(-1, 0, 0, nullptr);
    EXPECT_THAT(alerts(), ElementsAre());
}

}  // namespace
}  // namespace screen_test
