/*
 * Drives the roaming update cycle against a local update service: a version check posted as XML, a
 * package download, a checksum test and the replacement of the phone book file. UpdaterTest builds
 * a fresh home holding a phone book at version 1.0.0 and a config store pointing at the service,
 * and records each update notification's Info value in notes_ so each test can compare the steps
 * the cycle took. Most tests call the shared BRQUpdateManager's update() and look at its result,
 * the notes, the requests the service saw and the files left. ModuleDownloaderTest drives the
 * downloader alone and spins the run loop, and a kill test reruns a child at each disk flush in
 * turn.
 */
#include "BRQConfigDbManager.h"
#include "BRQModuleAnsynchDownloader.h"
#include "BRQModuleInfoManager.h"
#include "BRQPhoneBookCheck.h"
#include "BRQPhoneBookDbConfigRecord.h"
#include "BRQPhoneBookDbManager.h"
#include "BRQPhoneBookDbRecord.h"
#include "BRQSqliteDatabase.h"
#include "BRQUpdateManager.h"
#include "BriscaResultCode.h"
#include "ChildTest.h"
#include "Clock.h"
#include "ConfigStoreBuilder.h"
#include "DeploymentSettings.h"
#include "DiskFlush.h"
#include "FileManager.h"
#include "FlushWatch.h"
#include "HotJournal.h"
#include "NotificationCenter.h"
#include "PhoneBookBuilder.h"
#include "PropertyList.h"
#include "RoamingUpdateService.h"
#include "RunLoop.h"
#include "Settings.h"
#include "TemporaryHome.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using Types = std::vector<int>;

// Builds a one-partner phone book with the given version and SSID in a scratch file under folder,
// reads its bytes and deletes the file. The kill test relies on two builds with the same arguments
// giving the same bytes, since it compares the child's installed book with its own build.
std::string phoneBookBytes(const std::string& folder, const std::string& version, const std::string& ssid) {
    seed::PhoneBookBuilder builder;
    seed::PhoneBookPartner partner;
    partner.ssid = ssid;
    partner.countryName = "Japan";
    partner.loginSettings = "CustomerID=5301;UserAgent=BriscaRoaming/2.3";
    builder.addPartner(partner);
    builder.setConfig("PBVersion", version);
    const std::string path = folder + "/package-" + version + ".dat";
    std::string error;
    EXPECT_TRUE(builder.write(path, &error)) << error;
    // A build that failed to write yields empty bytes, after its expectation has already failed.
    std::string bytes = fnd::FileManager::readFile(path).value_or("");
    fnd::FileManager::remove(path);
    return bytes;
}

// Sets the process timezone for one test and restores it.
class ZoneForTest {
public:
    // Saves any previous TZ before overwriting it and calls tzset, so local-time formatting
    // follows the new zone at once.
    explicit ZoneForTest(const char* zone) {
        if (const char* old = std::getenv("TZ")) old_ = old;
        ::setenv("TZ", zone, 1);
        ::tzset();
    }
    ~ZoneForTest() {
        // An empty saved value stands for "TZ was unset", so a TZ that was set but empty comes
        // back unset.
        if (old_.empty()) ::unsetenv("TZ");
        else ::setenv("TZ", old_.c_str(), 1);
        ::tzset();
    }

private:
    std::string old_;
};

class UpdaterTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Loads the service's deployment settings plus the key filler into the process-wide
        // settings before any book or store is built.
        lab::DeploymentSettings settings;
        service_.addSettings(settings);
        settings.set("/roaming/tripleDESKeyFiller", "A1B2C3D4E5F60718293A4B5C");
        fnd::Settings::loadText(settings.text());

        phoneBookPath_ = fnd::Paths::documentPath("roamingpb.dat");
        // The installed book starts at version 1.0.0 with one partner, Old-Net; every test
        // expecting no change checks for this version.
        ASSERT_TRUE(fnd::FileManager::writeAtomically(phoneBookPath_, phoneBookBytes(home_.root(), "1.0.0", "Old-Net")));
        BRQPhoneBookDbManager::sharedInstance().initWithDbPath(phoneBookPath_);

        seed::ConfigStoreBuilder config;
        config.set("CustomerName", "Velantra");
        config.set("CustomerID", "VLT00023");
        // The update URL and package prefix point at the local service, so every request of the
        // cycle reaches service_.
        config.set("UpgradeURL", service_.serviceUrl());
        config.set("UpdateDownloadURLPrefix", service_.packagePrefix());
        // TestFlag "1" appears as <testFlag>1</testFlag> in the version check body.
        config.set("TestFlag", "1");
        const std::string configPath = fnd::Paths::documentPath("roamingcfg.dat");
        std::string error;
        ASSERT_TRUE(config.write(configPath, &error)) << error;
        BRQConfigDbManager::sharedInstance().initWithDbPath(configPath);

        // The observer records each update notification's userInfo and then calls onNote_, letting
        // a test act in the middle of a cycle.
        fnd::NotificationCenter::defaultCenter().addObserver(this, BRQUpdateManager::kUpdateNotification, nullptr,
                                                             [this](const fnd::Notification& note) {
                                                                 notes_.push_back(note.userInfo);
                                                                 if (onNote_) onNote_(note);
                                                             });
    }
    // Removing the observer here keeps the shared notification center from calling into a fixture
    // that no longer exists.
    void TearDown() override { fnd::NotificationCenter::defaultCenter().removeObserver(this); }

    Types types() const {
        Types seen;
        // A note whose Info is not an integer is kept as -1, so it still shows in the sequence.
        for (const fnd::Value& info : notes_) seen.push_back(static_cast<int>(info.dictionaryItems().at("Info").asInteger().value_or(-1)));
        return seen;
    }

    std::string installedVersion() const {
        BRQPhoneBookDbConfigRecord config;
        // Reads PBVersion from the config table of whatever file the shared phone book manager
        // points at now.
        EXPECT_EQ(BRQPhoneBookDbManager::sharedInstance().getConfigRecord(&config), BriscaResultCode::Success);
        return config.pbVersion();
    }

    // Staging folders are found by the BriscaUpgradeTemp name prefix in Documents; one found after
    // a cycle means it was not removed.
    bool stagingFolderLeft() const {
        for (const std::string& name : fnd::FileManager::contentsOfDirectory(fnd::Paths::documents()).value_or(std::vector<std::string>{})) {
            if (name.rfind("BriscaUpgradeTemp", 0) == 0) return true;
        }
        return false;
    }

    // Offers version 1.0.4 with a New-Net partner; the checksum is passed on as given, and nullopt
    // leaves it to the service.
    void offerNewPhoneBook(std::optional<std::string> checksum = std::nullopt) {
        package_ = phoneBookBytes(home_.root(), "1.0.4", "New-Net");
        service_.addPackage("roamingpb-1.0.4.dat", package_);
        service_.offerModule("PHONEBOOK", "1.0.4", "roamingpb-1.0.4.dat", std::move(checksum));
    }

    roaming_test::TemporaryHome home_;
    lab::RoamingUpdateService service_;
    std::string phoneBookPath_;
    std::string package_;
    std::vector<fnd::Value> notes_;
    // Unset unless a test sets it; it runs after the note is recorded, so types() already includes
    // the current note.
    std::function<void(const fnd::Notification&)> onNote_;
};

TEST_F(UpdaterTest, ANewerPhoneBookIsDownloadedCheckedAndApplied) {
    offerNewPhoneBook();
    const double before = fnd::Clock::now();
    ASSERT_EQ(BRQUpdateManager::sharedManager().update(), BriscaResultCode::Success);

    // A full successful cycle gives 0, 2, 4, 6; the download and apply failures below share the 0,
    // 2, 4 start and differ only in the last value.
    EXPECT_EQ(types(), (Types{0, 2, 4, 6}));
    EXPECT_EQ(installedVersion(), "1.0.4");
    EXPECT_EQ(fnd::FileManager::readFile(phoneBookPath_), package_);
    BRQPhoneBookDbRecord record;
    // Looking up "new-net" finds the partner saved as "New-Net".
    EXPECT_EQ(BRQPhoneBookDbManager::sharedInstance().getRecord(&record, "SSID", "new-net"), BriscaResultCode::Success);
    EXPECT_FALSE(stagingFolderLeft());
    EXPECT_FALSE(BRQUpdateManager::sharedManager().running());
    const std::optional<fnd::Value> saved = fnd::PropertyList::readFile(fnd::Paths::caches() + "/lastUpdateTime");
    ASSERT_TRUE(saved && saved->isArray() && !saved->arrayItems().empty());
    // The saved time may be up to a second before the time taken just before the update.
    EXPECT_GE(saved->arrayItems()[0].asDate().value_or(0), before - 1);

    // The version check and the download as the service saw them.
    const std::vector<lab::RecordedRequest> requests = service_.server().requests();
    // Exactly two requests: one version check and one download.
    ASSERT_EQ(requests.size(), 2u);
    const lab::RecordedRequest& check = requests[0];
    EXPECT_EQ(check.method, "POST");
    EXPECT_EQ(check.header("Content-Type"), "text/xml; charset=utf-8");
    EXPECT_EQ(check.header("User-Agent"), "Brisca Wi-Fi/3.2.0");
    EXPECT_EQ(check.header("SOAPAction"),
              "http://127.0.0.1:" + std::to_string(service_.server().port()) + "/BRQUpdateRequest");
    // Content-Length must equal the body's byte count.
    EXPECT_EQ(check.header("Content-Length"), std::to_string(check.body.size()));
    for (const std::string& part :
         {std::string("<checkVersion xmlns=\"") + lab::RoamingUpdateService::kNamespace + "\">",
          std::string("<BRQUpdateRequest xmlns=\"\"><generalInformation><service>WIFI</service><OS>iPhone</OS><CID>VLT00023</CID>"),
          std::string("<testFlag>1</testFlag>"),
          std::string("<modules><module><name>PHONEBOOK</name><version>1.0.0</version></module></modules>")}) {
        EXPECT_NE(check.body.find(part), std::string::npos) << part << "\nin\n" << check.body;
    }
    const lab::RecordedRequest& download = requests[1];
    EXPECT_EQ(download.method, "GET");
    EXPECT_EQ(download.path, "/packages/roamingpb-1.0.4.dat");
    // A fresh download asks for the whole file as a range from byte 0, the same header form used
    // when resuming.
    EXPECT_EQ(download.header("Range"), "bytes=0-");
    EXPECT_EQ(download.header("User-Agent"), "Brisca Wi-Fi/3.2.0");
}

// The journal a writer of the old book left goes with the old book: left beside the new one, the
// set-up's recovery would play the old book's pages into it.
TEST_F(UpdaterTest, TheJournalOfTheReplacedBookGoesWithIt) {
    // A hot journal beside the old book, as a writer killed inside a transaction leaves it.
    test_support::putHotJournalBeside(phoneBookPath_);
    offerNewPhoneBook();
    ASSERT_EQ(BRQUpdateManager::sharedManager().update(), BriscaResultCode::Success);
    EXPECT_FALSE(std::filesystem::exists(phoneBookPath_ + "-journal"));
    // As the next set-up opens it to bring it to its last commit.
    std::string error;
    // Opening for writing and reading the schema would play any journal beside the book; the file
    // still equal to package_ afterwards shows nothing of the old book was played into it.
    const auto opened = BRQSqliteDatabase::open(phoneBookPath_, BRQSqliteDatabase::Mode::ReadWrite, &error);
    ASSERT_TRUE(opened) << error;
    ASSERT_TRUE(opened->execute("select count(*) from sqlite_schema", &error)) << error;
    EXPECT_EQ(fnd::FileManager::readFile(phoneBookPath_), package_);
    EXPECT_EQ(installedVersion(), "1.0.4");
}

// An old book that cannot be brought to its last commit (here SQLite cannot open it to play its
// journal) is not replaced: replaced, its journal would stay beside the new book, or go with what
// it alone could bring back. The update fails as one that could not be applied; the old book and
// its journal stay as they were.
TEST_F(UpdaterTest, AnOldBookThatCannotBeBroughtToItsLastCommitIsNotReplaced) {
    test_support::putHotJournalBeside(phoneBookPath_);
    const std::optional<std::string> oldBook = fnd::FileManager::readFile(phoneBookPath_);
    const std::optional<std::string> journal = fnd::FileManager::readFile(phoneBookPath_ + "-journal");
    offerNewPhoneBook();
    // Once the version check has read the book.
    onNote_ = [&](const fnd::Notification& note) {
        if (note.userInfo.dictionaryItems().at("Info").asInteger() != BRQUpdateManager::DownloadStarting) return;
        // Set only once the download starts, so the version check could still read the book; from
        // then on each open of the book fails with EIO while other paths open normally.
        BRQSqliteDatabase::watchOpensForTesting([&](const std::string& path) { return path == phoneBookPath_ ? EIO : 0; });
    };
    const int result = BRQUpdateManager::sharedManager().update();
    // Cleared right after the cycle so the checks below open files normally.
    BRQSqliteDatabase::watchOpensForTesting({});
    EXPECT_EQ(result, BriscaResultCode::ApplyFailed);
    EXPECT_EQ(types(), (Types{0, 2, 4, 7}));
    EXPECT_EQ(fnd::FileManager::readFile(phoneBookPath_), oldBook);
    EXPECT_EQ(fnd::FileManager::readFile(phoneBookPath_ + "-journal"), journal);
    // No update time is recorded for a cycle that could not be applied.
    EXPECT_FALSE(fnd::FileManager::exists(fnd::Paths::caches() + "/lastUpdateTime"));
}

// A kill test's child updates the phone book in the home the first variable names, and dies at the
// disk flush the second one counts (from 1).
constexpr const char* kKilledUpdateHome = "TIVORO_KILLED_UPDATE_HOME";
// The flush count starts at 1: a value of 1 kills the child at its first flush.
constexpr const char* kKilledUpdateFlush = "TIVORO_KILLED_UPDATE_FLUSH";

class UpdaterKilled : public UpdaterTest {
protected:
    // Skips unless launched as a child with the home variable set; the home is redirected before
    // the base SetUp, so the book and config store are built inside the child's own folder.
    void SetUp() override {
        const char* home = std::getenv(kKilledUpdateHome);
        if (home == nullptr) GTEST_SKIP() << "runs only as the child of its test";
        fnd::Paths::setHome(home);
        UpdaterTest::SetUp();
    }
};

// The child: the old book as a writer of it killed inside its transaction left it (its partner
// renamed and more added, uncommitted, in its file; the pages as they were in its journal), then an
// update to a new book, killed at its nth disk flush.
TEST_F(UpdaterKilled, DiesAtItsNthFlush) {
    // Leaves in the file an uncommitted write renaming every partner and adding 200 filler rows,
    // each with a 1000-character hex country name from 500 zero bytes, with the earlier pages in
    // the journal; recovery must undo all of it.
    test_support::leaveUncommittedWrite(phoneBookPath_,
                                        "update customer set SSID = 'Gone-' || SSID; with recursive n(i) as (select 1 "
                                        "union all select i + 1 from n where i < 200) insert into customer (SSID, "
                                        "CountryName) select 'Filler' || i, hex(zeroblob(500)) from n");
    offerNewPhoneBook();
    const int killAt = std::atoi(std::getenv(kKilledUpdateFlush));
    std::atomic<int> flushes{0};
    // Raising SIGKILL at the chosen flush ends the process on the spot, with no destructor,
    // cleanup or later step run.
    fnd::DiskFlush::watchForTesting([&](fnd::DiskFlush::Kind, int) {
        if (++flushes == killAt) ::raise(SIGKILL);
        return 0;
    });
    // Reached only when killAt is beyond the flushes the update makes; the parent then sees a
    // normal exit and stops.
    EXPECT_EQ(BRQUpdateManager::sharedManager().update(), BriscaResultCode::Success);
    fnd::DiskFlush::watchForTesting({});
}

// An update killed between any two of its steps (at each disk flush in turn, until one runs to its
// end) leaves the old book as it was last committed, or the new one with nothing of the old one's
// beside it: the next start, which brings the book to its last commit, finds one of the two, byte
// for byte, never the rows the old book's writer did not commit nor the old book's pages played
// into the new one.
TEST_F(UpdaterTest, AnUpdateKilledAtAnyStepLeavesTheOldBookAsCommittedOrTheNewOne) {
    // Upper bound on kill points; the loop stops earlier at the first child that is not killed.
    constexpr int kMostFlushes = 40;
    const std::optional<std::string> oldBook = fnd::FileManager::readFile(phoneBookPath_);
    const std::string newBook = phoneBookBytes(home_.root(), "1.0.4", "New-Net");
    bool oldFound = false;
    bool newFoundAfterAKill = false;
    bool ended = false;
    for (int flush = 1; flush <= kMostFlushes && !ended; ++flush) {
        SCOPED_TRACE("killed at flush " + std::to_string(flush));
        // Each kill point gets its own home, so one child's leftovers cannot reach the next.
        const std::string home = home_.path("kill-" + std::to_string(flush));
        ASSERT_TRUE(std::filesystem::create_directory(home));
        {
            test_support::ChildTest child("UpdaterKilled.DiesAtItsNthFlush",
                                          {{kKilledUpdateHome, home}, {kKilledUpdateFlush, std::to_string(flush)}},
                                          home_.path("child.log"));
            ASSERT_TRUE(child.started());
            ASSERT_TRUE(child.waitForEnd()) << child.log();
            // Any end other than death by SIGKILL means the child ran past all its flushes, which
            // ends the loop.
            ended = !(WIFSIGNALED(child.status()) && WTERMSIG(child.status()) == SIGKILL);
            if (ended) {
                EXPECT_TRUE(WIFEXITED(child.status()) && WEXITSTATUS(child.status()) == 0) << child.log();
                EXPECT_NE(child.log().find("[  PASSED  ] 1 test."), std::string::npos) << child.log();
            }
        }
        const std::string book = home + "/Documents/roamingpb.dat";
        // Recovery brings the book to its last commit as the next start would; afterwards no
        // journal or other companion file may remain.
        const BRQPhoneBookCheck recovered = BRQPhoneBookDbManager::recover(book);
        EXPECT_EQ(recovered.verdict, BRQPhoneBookCheck::Verdict::Usable) << recovered.cause;
        for (const std::string& companion : BRQSqliteDatabase::companions(book))
            EXPECT_FALSE(std::filesystem::exists(companion)) << companion;
        const std::optional<std::string> found = fnd::FileManager::readFile(book);
        // Compared byte for byte with the old book as committed, read before any uncommitted
        // write, and with a fresh build of the new one.
        if (found == oldBook) {
            oldFound = true;
        } else if (found == newBook) {
            // Counts only runs that were killed, so the test shows the new book can be in place,
            // and whole, before the update's last flush.
            newFoundAfterAKill = newFoundAfterAKill || !ended;
        } else {
            // Points the shared manager at the unexpected book only to report what it holds.
            BRQPhoneBookDbManager::sharedInstance().initWithDbPath(book);
            std::vector<std::string> ssids;
            BRQPhoneBookDbManager::sharedInstance().getAllValues(&ssids, "SSID");
            ADD_FAILURE() << "neither book: " << ssids.size() << " partners, the first "
                          << (ssids.empty() ? std::string("none") : ssids.front()) << ", version " << installedVersion();
        }
    }
    // A run must have completed within 40 flushes, at least one kill must have left the old book
    // and at least one the new.
    EXPECT_TRUE(ended);
    EXPECT_TRUE(oldFound);
    EXPECT_TRUE(newFoundAfterAKill);
}

// The new book is on disk before its update counts as done: its downloaded data is flushed while
// the old book is still in place, the folder after the rename, and only then is the update time
// recorded. A flush that fails leaves the update unrecorded (a power loss could take the book).
TEST_F(UpdaterTest, TheNewBookIsOnDiskBeforeTheUpdateIsRecorded) {
    const std::string recorded = fnd::Paths::caches() + "/lastUpdateTime";
    offerNewPhoneBook();
    {
        // At each flush the watch records whether the update time exists and which book is in
        // place, as the strings checked below.
        const test_support::FlushWatch watch([&](fnd::DiskFlush::Kind, int) {
            return std::string(fnd::FileManager::exists(recorded) ? "recorded" : "not recorded") + ", " +
                   (fnd::FileManager::readFile(phoneBookPath_) == package_ ? "new book" : "old book");
        });
        ASSERT_EQ(BRQUpdateManager::sharedManager().update(), BriscaResultCode::Success);
        bool bookFlushed = false;
        for (const test_support::FlushWatch::Flush& flush : watch.flushes(fnd::DiskFlush::Kind::FileData)) {
            // Only data flushes of the staged book file inside a staging folder count here.
            if (flush.path.find("/BriscaUpgradeTemp") == std::string::npos || !flush.path.ends_with("/roamingpb.dat"))
                continue;
            bookFlushed = true;
            // The staged book reaches disk while the old book is still in place and before the
            // time is recorded.
            EXPECT_EQ(flush.seen, "not recorded, old book") << flush.path;
        }
        EXPECT_TRUE(bookFlushed);
        bool folderFlushed = false;
        for (const test_support::FlushWatch::Flush& flush : watch.flushes(fnd::DiskFlush::Kind::Folder)) {
            // Folder flushes of Documents made before the rename are skipped; the one after it
            // must still come before recording.
            if (flush.path != fnd::Paths::documents() || flush.seen.find("new book") == std::string::npos) continue;
            folderFlushed = true;
            EXPECT_EQ(flush.seen, "not recorded, new book");
        }
        EXPECT_TRUE(folderFlushed);
    }
    EXPECT_EQ(installedVersion(), "1.0.4");

    ASSERT_TRUE(fnd::FileManager::remove(recorded));
    // Puts the old book back and removes the record, so the second cycle starts as the first did.
    ASSERT_TRUE(fnd::FileManager::writeAtomically(phoneBookPath_, phoneBookBytes(home_.root(), "1.0.0", "Old-Net")));
    notes_.clear();
    // Fails with EIO only the flush of Documents once the new book is in place: the rename has
    // happened but is not known to be on disk.
    const test_support::FlushWatch failing({}, [&](fnd::DiskFlush::Kind kind, const std::string& path) {
        const bool bookReplaced = fnd::FileManager::readFile(phoneBookPath_) == package_;
        return kind == fnd::DiskFlush::Kind::Folder && path == fnd::Paths::documents() && bookReplaced ? EIO : 0;
    });
    // Though the new book already sits in the file, the cycle reports ApplyFailed and records no
    // time.
    EXPECT_EQ(BRQUpdateManager::sharedManager().update(), BriscaResultCode::ApplyFailed);
    EXPECT_EQ(types(), (Types{0, 2, 4, 7}));
    EXPECT_FALSE(fnd::FileManager::exists(recorded));
}

TEST_F(UpdaterTest, ChecksumsCompareIgnoringLetterCase) {
    package_ = phoneBookBytes(home_.root(), "1.0.4", "New-Net");
    std::string upper = lab::RoamingUpdateService::md5Hex(package_);
    // Upper-cased so the offered checksum differs from the service's digest only in letter case.
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    service_.addPackage("roamingpb-1.0.4.dat", package_);
    service_.offerModule("PHONEBOOK", "1.0.4", "roamingpb-1.0.4.dat", upper);
    EXPECT_EQ(BRQUpdateManager::sharedManager().update(), BriscaResultCode::Success);
    EXPECT_EQ(installedVersion(), "1.0.4");
}

TEST_F(UpdaterTest, AFileThatFailsItsChecksumIsNotApplied) {
    // A checksum of 32 hex digits that the package is not expected to match.
    offerNewPhoneBook(std::string("0123456789abcdef0123456789abcdef"));
    EXPECT_EQ(BRQUpdateManager::sharedManager().update(), BriscaResultCode::ApplyFailed);
    EXPECT_EQ(types(), (Types{0, 2, 4, 7}));
    ASSERT_EQ(notes_.size(), 4u);
    // The failing note names the module and the version that could not be applied.
    EXPECT_EQ(notes_[3].dictionaryItems().at("ModuleName").asString(), "PHONEBOOK");
    EXPECT_EQ(notes_[3].dictionaryItems().at("ModuleVersion").asString(), "1.0.4");
    EXPECT_EQ(installedVersion(), "1.0.0");
    EXPECT_FALSE(stagingFolderLeft());
    EXPECT_FALSE(fnd::FileManager::exists(fnd::Paths::caches() + "/lastUpdateTime"));
}

TEST_F(UpdaterTest, AnEmptyChecksumIsNoMatch) {
    // An empty checksum counts as a mismatch, not as one to skip.
    offerNewPhoneBook(std::string());
    EXPECT_EQ(BRQUpdateManager::sharedManager().update(), BriscaResultCode::ApplyFailed);
    EXPECT_EQ(types(), (Types{0, 2, 4, 7}));
    EXPECT_EQ(installedVersion(), "1.0.0");
}

TEST_F(UpdaterTest, AMissingPackageEndsTheCycleAsADownloadFailure) {
    service_.offerModule("PHONEBOOK", "1.0.4", "absent.dat", std::string("0123456789abcdef0123456789abcdef"));
    EXPECT_EQ(BRQUpdateManager::sharedManager().update(), BriscaResultCode::DownloadFailed);
    // A download failure ends with 5 after the same 0, 2, 4 start.
    EXPECT_EQ(types(), (Types{0, 2, 4, 5}));
    EXPECT_EQ(installedVersion(), "1.0.0");
    EXPECT_FALSE(stagingFolderLeft());
}

TEST_F(UpdaterTest, APackageWithoutEndEndsTheCycleAsADownloadFailure) {
    offerNewPhoneBook();
    // An answer whose body never ends must still end the cycle as a download failure, with no
    // staging folder left.
    service_.server().enqueue("GET", "/packages/roamingpb-1.0.4.dat", lab::Answer::endless("0123456789"));
    EXPECT_EQ(BRQUpdateManager::sharedManager().update(), BriscaResultCode::DownloadFailed);
    EXPECT_EQ(types(), (Types{0, 2, 4, 5}));
    EXPECT_EQ(installedVersion(), "1.0.0");
    EXPECT_FALSE(stagingFolderLeft());
}

TEST_F(UpdaterTest, VersionCheckOutcomes) {
    struct Case {
        const char* name;
        lab::Answer answer;
        int code;
        Types types;
    };
    // Replies come in a minimal envelope; replyMessage starts with a result code, then a colon and
    // text.
    const std::string envelope = "<?xml version=\"1.0\"?><Envelope><Body><BRQUpdateResponse>";
    const std::string end = "</BRQUpdateResponse></Body></Envelope>";
    // "51:" gives NoNewVersion with 0, 3; "50" without its colon, any other code, a server error,
    // a non-XML body and a dropped connection each give VersionCheckFailed with 0, 1.
    const Case cases[] = {
        {"nothing newer", lab::Answer::make(200, envelope + "<replyMessage>51:No new version</replyMessage>" + end),
         BriscaResultCode::NoNewVersion, {0, 3}},
        {"50 without a colon", lab::Answer::make(200, envelope + "<replyMessage>50</replyMessage>" + end),
         BriscaResultCode::VersionCheckFailed, {0, 1}},
        {"another result code", lab::Answer::make(200, envelope + "<replyMessage>60:Refused</replyMessage>" + end),
         BriscaResultCode::VersionCheckFailed, {0, 1}},
        {"a server error", lab::Answer::make(500, "busy"), BriscaResultCode::VersionCheckFailed, {0, 1}},
        {"no XML", lab::Answer::make(200, "<html><body>50:"), BriscaResultCode::VersionCheckFailed, {0, 1}},
        {"no answer", lab::Answer::reset(), BriscaResultCode::VersionCheckFailed, {0, 1}},
        // A module named with nothing after it still counts as newer, but has no package address.
        {"a module without a package", lab::Answer::make(200, envelope + "<replyMessage>50:</replyMessage><name>PHONEBOOK</name> " + end),
         BriscaResultCode::DownloadFailed, {0, 2, 4, 5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        notes_.clear();
        // Each case queues one answer for the service path, taken by the next version check.
        service_.server().enqueue("POST", lab::RoamingUpdateService::kServicePath, c.answer);
        EXPECT_EQ(BRQUpdateManager::sharedManager().update(), c.code);
        EXPECT_EQ(types(), c.types);
        EXPECT_EQ(installedVersion(), "1.0.0");
    }
}

TEST_F(UpdaterTest, AnUnreadableLocalVersionFailsBeforeAsking) {
    seed::PhoneBookBuilder noVersion;
    // A book without a PBVersion stops the cycle before any request, after the notes 0 and 1.
    ASSERT_TRUE(noVersion.write(phoneBookPath_));
    EXPECT_EQ(BRQUpdateManager::sharedManager().update(), BriscaResultCode::LocalVersionUnreadable);
    EXPECT_EQ(types(), (Types{0, 1}));
    EXPECT_EQ(service_.server().requestCount(), 0u);
}

TEST_F(UpdaterTest, WithoutAWritablePhoneBookNothingStarts) {
    for (const std::string& path : {std::string(), home_.path("absent/roamingpb.dat")}) {
        // An empty path and a path in an absent folder both stop the cycle before its first
        // notification.
        BRQPhoneBookDbManager::sharedInstance().setDbPath(path);
        EXPECT_EQ(BRQUpdateManager::sharedManager().update(), BriscaResultCode::PhoneBookNotWritable);
    }
    EXPECT_TRUE(notes_.empty());
    EXPECT_EQ(service_.server().requestCount(), 0u);
}

TEST_F(UpdaterTest, ACycleStartedWhileOneRunsIsRefused) {
    offerNewPhoneBook();
    int nested = -1;
    onNote_ = [&](const fnd::Notification& note) {
        if (note.userInfo.dictionaryItems().at("Info").asInteger() == BRQUpdateManager::DownloadStarting) {
            // A nested update() from inside a notification handler returns UpdateRunning, and the
            // outer cycle still ends 0, 2, 4, 6.
            nested = BRQUpdateManager::sharedManager().update();
        }
    };
    EXPECT_EQ(BRQUpdateManager::sharedManager().update(), BriscaResultCode::Success);
    EXPECT_EQ(nested, BriscaResultCode::UpdateRunning);
    EXPECT_EQ(types(), (Types{0, 2, 4, 6}));
}

TEST_F(UpdaterTest, TheRequestCarriesTheLastUpdateDateWithItsZoneInHours) {
    struct Case {
        const char* zone;
        const char* text;
    } cases[] = {
        {"CST-8", "2013-05-01 12:00:00 GMT+8"},
        {"EST5", "2013-04-30 23:00:00 GMT-5"},
        {"IST-5:30", "2013-05-01 09:30:00 GMT+5"},
        {"UTC0", "2013-05-01 04:00:00 GMT+0"},
    };
    const double noonInBeijing = 1367380800;  // 2013-05-01 12:00:00 +0800
    // Saved once; each zone below renders the same instant.
    ASSERT_TRUE(BRQUpdateManager::sharedManager().saveLastUpdateTime(noonInBeijing));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.zone);
        ZoneForTest zone(c.zone);
        EXPECT_EQ(BRQModuleInfoManager::lastUpdateText(noonInBeijing), c.text);
    }
    ZoneForTest zone("CST-8");
    // This reply ends the cycle after the check, so the only request is the one carrying the date.
    service_.setReplyMessage("51:No new version");
    EXPECT_EQ(BRQUpdateManager::sharedManager().update(), BriscaResultCode::NoNewVersion);
    ASSERT_EQ(service_.server().requestCount(), 1u);
    EXPECT_NE(service_.server().requests()[0].body.find("<lastUpdateDatetime>2013-05-01 12:00:00 GMT+8</lastUpdateDatetime>"),
              std::string::npos);
    // The last days of December keep their calendar year.
    EXPECT_EQ(BRQModuleInfoManager::lastUpdateText(1356926400), "2012-12-31 12:00:00 GMT+8");
}

// Drives the downloader alone, with the shared manager as its delegate, instead of running a whole
// cycle.
class ModuleDownloaderTest : public UpdaterTest {
protected:
    // Starts a download into `file` and runs the loop until the manager hears its end.
    bool download(const std::string& file, const std::string& version) {
        BRQUpdateManager& manager = BRQUpdateManager::sharedManager();
        // Both flags are reset first, since the shared manager keeps them from earlier downloads.
        manager.setIsDownloadFinished(false);
        manager.setIsDownloadSuccess(false);
        BRQModuleAnsynchDownloader downloader("PHONEBOOK", service_.packagePrefix() + "roamingpb-1.0.4.dat", version, file);
        EXPECT_EQ(downloader.startReceiveWithDelegate(&manager), 0);
        EXPECT_TRUE(downloader.isReceiving());
        // Waits up to 30 seconds of clock time in one-second turns of the run loop, so a hang
        // gives a false return rather than a stuck test.
        const double limit = fnd::Clock::now() + 30;
        while (!manager.isDownloadFinished() && fnd::Clock::now() < limit) fnd::RunLoop::current().runOnce(1.0);
        EXPECT_FALSE(downloader.isReceiving());
        // Success needs the finished flag and the success flag both set through the delegate.
        return manager.isDownloadFinished() && manager.isDownloadSuccess();
    }

    // Leaves the first 1000 bytes of the package and a .plist note giving PHONEBOOK the noted
    // version, which decides whether the next download resumes.
    void leavePartialFile(const std::string& file, const std::string& notedVersion) {
        ASSERT_TRUE(fnd::FileManager::createDirectories(home_.path("staging")));
        ASSERT_TRUE(fnd::FileManager::writeAtomically(file, package_.substr(0, 1000)));
        fnd::Value::Dictionary note;
        note["PHONEBOOK"] = fnd::Value(notedVersion);
        ASSERT_TRUE(fnd::PropertyList::writeFile(file + ".plist", fnd::Value(note)));
    }
};

TEST_F(ModuleDownloaderTest, APartialFileOfTheSameVersionIsResumed) {
    offerNewPhoneBook();
    const std::string file = home_.path("staging/roamingpb.dat");
    leavePartialFile(file, "1.0.4");
    ASSERT_TRUE(download(file, "1.0.4"));
    // The resume asks from byte 1000, just past the bytes already held.
    EXPECT_EQ(service_.server().requests().back().header("Range"), "bytes=1000-");
    EXPECT_EQ(fnd::FileManager::readFile(file), package_);
    // The version note is removed once the download completes.
    EXPECT_FALSE(fnd::FileManager::exists(file + ".plist"));
}

TEST_F(ModuleDownloaderTest, APartialFileOfAnotherVersionStartsAgain) {
    offerNewPhoneBook();
    const std::string file = home_.path("staging/roamingpb.dat");
    leavePartialFile(file, "1.0.3");
    ASSERT_TRUE(download(file, "1.0.4"));
    // A note for 1.0.3 does not match 1.0.4, so the download asks from byte 0 and the file ends as
    // the whole package.
    EXPECT_EQ(service_.server().requests().back().header("Range"), "bytes=0-");
    EXPECT_EQ(fnd::FileManager::readFile(file), package_);
}

TEST_F(ModuleDownloaderTest, AWholeFileAnswerToAResumeReplacesThePartialFile) {
    offerNewPhoneBook();
    // The service answers a resume with the whole file; the result must be the package alone, not
    // the partial bytes followed by it.
    service_.setIgnoresRanges(true);
    const std::string file = home_.path("staging/roamingpb.dat");
    leavePartialFile(file, "1.0.4");
    ASSERT_TRUE(download(file, "1.0.4"));
    EXPECT_EQ(service_.server().requests().back().header("Range"), "bytes=1000-");
    EXPECT_EQ(fnd::FileManager::readFile(file), package_);
}

// A module past the maximum, as announced or as it arrives, resumed part included, fails and leaves
// neither the file nor its version note for a later resume.
TEST_F(ModuleDownloaderTest, AModuleLongerThanTheMaximumFailsAndLeavesNothing) {
    struct Case {
        const char* name;
        lab::Answer answer;
        bool resumed;
    };
    const std::size_t maximum = BRQModuleAnsynchDownloader::kMaximumModuleLength;
    // A 206 answer whose Content-Range starts at byte 1000 with an unknown total and a body that
    // never ends.
    lab::Answer endlessRest = lab::Answer::endless("0123456789").withHeader("Content-Range", "bytes 1000-99999999/*");
    endlessRest.status = 206;
    // In the third case the rest runs from byte 1000 to maximum, maximum - 999 bytes, so with the
    // 1000 bytes held the module would be maximum + 1 long, one past the limit.
    const std::vector<Case> cases = {
        {"announced longer", lab::Answer::make(200, std::string(maximum + 1, 'x')), false},
        {"without length or end", lab::Answer::endless("0123456789"), false},
        {"resumed: the announced rest passes the maximum",
         lab::Answer::make(206, std::string(maximum - 999, 'x'))
             .withHeader("Content-Range", "bytes 1000-" + std::to_string(maximum) + "/" + std::to_string(maximum + 1)),
         true},
        {"resumed: the rest without end", endlessRest, true},
    };
    offerNewPhoneBook();
    const std::string file = home_.path("staging/roamingpb.dat");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.resumed) leavePartialFile(file, "1.0.4");
        service_.server().enqueue("GET", "/packages/roamingpb-1.0.4.dat", c.answer);
        EXPECT_FALSE(download(file, "1.0.4"));
        // The manager hears the end even of a refused download, so download() returns promptly.
        EXPECT_TRUE(BRQUpdateManager::sharedManager().isDownloadFinished());
        EXPECT_FALSE(fnd::FileManager::exists(file));
        EXPECT_FALSE(fnd::FileManager::exists(file + ".plist"));
    }
    // The next download of the module starts afresh and completes.
    ASSERT_TRUE(download(file, "1.0.4"));
    // Nothing was left behind, so the final download asks from byte 0.
    EXPECT_EQ(service_.server().requests().back().header("Range"), "bytes=0-");
    EXPECT_EQ(fnd::FileManager::readFile(file), package_);
}

TEST_F(ModuleDownloaderTest, MissingValuesDoNotStart) {
    BRQModuleAnsynchDownloader noVersion("PHONEBOOK", service_.packagePrefix() + "x", "", home_.path("f.dat"));
    // An empty version, or a null delegate, gives -1 and sends no request.
    EXPECT_EQ(noVersion.startReceiveWithDelegate(&BRQUpdateManager::sharedManager()), -1);
    BRQModuleAnsynchDownloader noDelegate("PHONEBOOK", service_.packagePrefix() + "x", "1.0", home_.path("f.dat"));
    EXPECT_EQ(noDelegate.startReceiveWithDelegate(nullptr), -1);
    EXPECT_EQ(service_.server().requestCount(), 0u);
}

}  // namespace
