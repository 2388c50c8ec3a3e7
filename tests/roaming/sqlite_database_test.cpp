// The roaming library's SQLite connections: a file read as immutable holds no string longer than
// itself, a file written in place is opened by its real folder, never through a link of its own,
// and a rollback journal beside it is played only when it names no other file and its header fits
// the file.

#include "BRQSqliteDatabase.h"
#include "FileManager.h"
#include "HotJournal.h"
#include "MadeFolder.h"
#include "NamedPipes.h"
#include "TemporaryHome.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace {

class SqliteDatabaseTest : public ::testing::Test {
protected:
    // A database of one table at `path`.
    static void make(const std::string& path) {
        std::string error;
        const auto database = BRQSqliteDatabase::open(path, BRQSqliteDatabase::Mode::Create, &error);
        ASSERT_TRUE(database) << error;
        ASSERT_TRUE(database->execute("create table config (id, Name, Value); insert into config values (1, 'PBVersion', '7')",
                                      &error))
            << error;
    }

    roaming_test::TemporaryHome home_;
};

// A damaged record cannot make SQLite allocate more than the file holds: no string or blob of an
// immutable file's connection may be longer than the file.
TEST_F(SqliteDatabaseTest, AnImmutableFileHoldsNoStringLongerThanItself) {
    const std::string path = home_.path("book.dat");
    make(path);
    const auto size = static_cast<long long>(std::filesystem::file_size(path));
    std::string error;
    const auto database = BRQSqliteDatabase::open(path, BRQSqliteDatabase::Mode::Immutable, &error);
    ASSERT_TRUE(database) << error;
    const struct {
        long long length;
        bool read;
    } cases[] = {{size, true}, {size + 1, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.length);
        const auto statement = database->prepare("select length(zeroblob(" + std::to_string(c.length) + "))", &error);
        ASSERT_TRUE(statement) << error;
        EXPECT_EQ(statement->step(), c.read ? BRQSqliteStatement::Step::Row : BRQSqliteStatement::Step::Error);
        if (c.read) {
            EXPECT_EQ(statement->columnText(0), std::to_string(c.length));
        } else {
            EXPECT_EQ(database->errorMessage(), "string or blob too big");
        }
    }
}

// A file the program writes is opened through SQLite's own VFS by its name in its folder's real
// path: a folder reached through a symbolic link (a home under a linked folder) is found, a link at
// the file's own name is refused for good.
TEST_F(SqliteDatabaseTest, AFileWrittenInPlaceIsOpenedInItsRealFolderButNeverThroughALinkOfItsOwn) {
    const std::string folder = home_.path("real");
    std::filesystem::create_directory(folder);
    make(folder + "/store.dat");
    std::filesystem::create_directory_symlink(folder, home_.path("linked"));
    std::filesystem::create_symlink(folder + "/store.dat", home_.path("store-link.dat"));
    const struct {
        const char* name;
        std::string path;
        bool opened;
        std::string cause;
    } cases[] = {
        {"the file in its folder", folder + "/store.dat", true, ""},
        {"the file in a folder reached through a link", home_.path("linked") + "/store.dat", true, ""},
        {"a link at the file's name", home_.path("store-link.dat"), false, home_.path("store-link.dat") + " is a symbolic link"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string error;
        bool mayPass = true;
        const auto database = BRQSqliteDatabase::open(c.path, BRQSqliteDatabase::Mode::ReadWrite, &error, &mayPass);
        ASSERT_EQ(database != nullptr, c.opened) << error;
        if (!database) {
            EXPECT_EQ(error, c.cause);
            EXPECT_FALSE(mayPass);
            continue;
        }
        ASSERT_TRUE(database->execute("update config set Value = '8'", &error)) << error;
        EXPECT_EQ(database->changes(), 1);
    }
}

// The two roads by which a rollback journal is played: the open of a file written in place (a
// configuration store, at every use) and the phone book's recovery before its immutable reads.
struct JournalRoad {
    const char* name;
    std::function<bool(const std::string& path, std::string* error, bool* mayPass)> take;
};

const JournalRoad kJournalRoads[] = {
    {"an open for writing",
     [](const std::string& path, std::string* error, bool* mayPass) {
         // The first read plays a hot journal.
         const auto database = BRQSqliteDatabase::open(path, BRQSqliteDatabase::Mode::ReadWrite, error, mayPass);
         if (!database) return false;
         const auto read = database->prepare("select count(*) from config", error);
         return read && read->step() == BRQSqliteStatement::Step::Row;
     }},
    {"the recovery of an immutable file", [](const std::string& path, std::string* error,
                                              bool* mayPass) { return BRQSqliteDatabase::recoverCommitted(path, error, mayPass); }},
};

// These databases never take part in a transaction across databases: a journal that names a
// super-journal comes from no writer of theirs, and SQLite would look for the file it names, read it
// whole with every journal it lists, and delete it. Its database can then not be brought to its last
// commit, for good; nothing the journal names is looked at, waited on, read or removed, and the
// database and its journal stay as they were. So too where the name's checksum does not add up,
// though SQLite would then play the journal as one that names nothing.
TEST_F(SqliteDatabaseTest, AJournalThatNamesAnotherFileIsNeverPlayedAndWhatItNamesIsLeftAlone) {
    const std::string store = home_.path("store.dat");
    const std::string journal = store + "-journal";
    const std::string outside = std::filesystem::temp_directory_path() / ("tivoro-outside-" + std::to_string(::getpid()));
    const test_support::MadeFolder outsideFolder(outside);
    std::filesystem::create_directory_symlink(outside, home_.path("linked"));
    std::filesystem::create_directories(home_.path("Library/Keychains"));
    const struct {
        const char* name;
        std::string named;
        std::function<void(test_support::NamedPipes&)> put;
    } cases[] = {
        {"a file outside the home", outside + "/secret.dat", [](auto&) {}},
        {"a file outside the home through a link to its folder", home_.path("linked/secret.dat"), [](auto&) {}},
        {"the keychain store of the home", home_.path("Library/Keychains/keychain.json"), [](auto&) {}},
        {"a named pipe", home_.path("pipe"), [&](auto& pipes) { pipes.put(home_.path("pipe")); }},
        {"a file outside the home, under a checksum that does not add up", outside + "/secret.dat",
         [&](auto&) {
             const std::uint64_t checksum = std::filesystem::file_size(journal) - 12;
             test_support::setJournalField(journal, checksum, test_support::journalField(journal, checksum) + 1);
         }},
    };
    for (const JournalRoad& road : kJournalRoads) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(road.name) + ", " + c.name);
            ASSERT_TRUE(fnd::FileManager::writeAtomically(outside + "/secret.dat", "outside the home"));
            ASSERT_TRUE(fnd::FileManager::writeAtomically(home_.path("Library/Keychains/keychain.json"), "the device's keys"));
            make(store);
            test_support::putHotJournalBeside(store);
            test_support::nameSuperJournal(journal, c.named);
            test_support::NamedPipes pipes;
            c.put(pipes);
            const std::filesystem::file_type namedType = std::filesystem::symlink_status(c.named).type();
            const std::optional<std::string> namedBytes =
                namedType == std::filesystem::file_type::fifo ? std::nullopt : fnd::FileManager::readFile(c.named);
            const std::optional<std::string> storeBytes = fnd::FileManager::readFile(store);
            const std::optional<std::string> journalBytes = fnd::FileManager::readFile(journal);
            std::string error;
            bool mayPass = true;
            EXPECT_FALSE(road.take(store, &error, &mayPass));
            EXPECT_EQ(error, journal + " names another file (a super-journal), which no journal of this database does");
            EXPECT_FALSE(mayPass);
            EXPECT_FALSE(pipes.waited());
            EXPECT_EQ(std::filesystem::symlink_status(c.named).type(), namedType);
            if (namedBytes) {
                EXPECT_EQ(fnd::FileManager::readFile(c.named), namedBytes);
            }
            EXPECT_TRUE(fnd::FileManager::readFile(store) == storeBytes);
            EXPECT_TRUE(fnd::FileManager::readFile(journal) == journalBytes);
            for (const std::string& companion : BRQSqliteDatabase::companions(store)) std::filesystem::remove(companion);
            std::filesystem::remove(store);
            std::filesystem::remove(home_.path("pipe"));
        }
    }
}

// A journal's first header is checked before SQLite plays it. SQLite would grow the file to the
// header's original size with zeros where the journal holds no page (200,000,000 pages of 4,096
// bytes make a sparse file of 800 GB); it would play pages of the header's size soundly, but no
// writer of these databases leaves a journal of another page size than the file's: a page size other
// than the file's, or an original size longer than the file by more pages than the journal holds,
// is not played, for good, and the file and its journal stay as they were. A header as a
// writer leaves it is played, as one of a writer before SQLite 3.5.8 (page size 0: the file's), and
// one that would grow the file by no more pages than the journal holds (as the rollback of a
// transaction that cut the file short does); SQLite plays nothing of a header whose page size is no
// power of two (it takes it for a header a crash tore before the header was on disk).
TEST_F(SqliteDatabaseTest, AJournalWhoseHeaderDoesNotFitItsFileIsNeverPlayed) {
    // SQLite's default, which make() keeps.
    constexpr std::uint32_t kPageSize = 4096;
    const std::string store = home_.path("store.dat");
    const std::string journal = store + "-journal";
    const auto pages = [&] { return static_cast<std::uint32_t>(std::filesystem::file_size(store) / kPageSize); };
    // The pages the journal holds after its header, which takes a sector.
    const auto held = [&] {
        return static_cast<std::uint32_t>(
            (std::filesystem::file_size(journal) - test_support::journalField(journal, test_support::kJournalSectorSize)) /
            (kPageSize + 8));
    };
    const auto set = [&](std::uint64_t field, std::uint32_t value) { test_support::setJournalField(journal, field, value); };
    using test_support::kJournalOriginalPages;
    using test_support::kJournalPageSize;
    const struct {
        const char* name;
        std::function<void()> alter;
        std::string refusal;   // empty: played
        bool grows;            // once played, by the pages the journal holds
    } cases[] = {
        {"as its writer left it", [] {}, "", false},
        {"a page size of 0", [&] { set(kJournalPageSize, 0); }, "", false},
        {"a page size SQLite takes for a torn header", [&] { set(kJournalPageSize, 3000); }, "", false},
        {"an original size the journal can just hold", [&] { set(kJournalOriginalPages, pages() + held()); }, "", true},
        {"an original size one page longer than the journal can hold",
         [&] { set(kJournalOriginalPages, pages() + held() + 1); }, " would make its database ", false},
        {"an original size of 200,000,000 pages", [&] { set(kJournalOriginalPages, 200'000'000); },
         " would make its database 200000000 pages long", false},
        {"half the file's page size", [&] { set(kJournalPageSize, kPageSize / 2); },
         " holds pages of 2048 bytes, its database's are 4096", false},
        {"twice the file's page size", [&] { set(kJournalPageSize, kPageSize * 2); },
         " holds pages of 8192 bytes, its database's are 4096", false},
    };
    for (const JournalRoad& road : kJournalRoads) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(road.name) + ", " + c.name);
            make(store);
            test_support::putHotJournalBeside(store);
            const std::uint64_t playedSize = std::uint64_t{pages() + (c.grows ? held() : 0)} * kPageSize;
            c.alter();
            const std::optional<std::string> storeBytes = fnd::FileManager::readFile(store);
            const std::optional<std::string> journalBytes = fnd::FileManager::readFile(journal);
            std::string error;
            bool mayPass = true;
            const bool played = road.take(store, &error, &mayPass);
            if (c.refusal.empty()) {
                EXPECT_TRUE(played) << error;
                EXPECT_FALSE(std::filesystem::exists(journal));
                EXPECT_EQ(std::filesystem::file_size(store), playedSize);
            } else {
                EXPECT_FALSE(played);
                EXPECT_EQ(error.rfind(journal + c.refusal, 0), 0U) << error;
                EXPECT_FALSE(mayPass);
                EXPECT_TRUE(fnd::FileManager::readFile(store) == storeBytes);
                EXPECT_TRUE(fnd::FileManager::readFile(journal) == journalBytes);
            }
            for (const std::string& companion : BRQSqliteDatabase::companions(store)) std::filesystem::remove(companion);
            std::filesystem::remove(store);
        }
    }
}

}  // namespace
