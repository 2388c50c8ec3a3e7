// The phone book comes from outside (shipped, replaced by updates) and is opened defensively: the
// check at set-up tells a phone book from what is none and from one that cannot be read this time,
// a query of a hostile schema ends, what SQLite reads is the file that was checked, and nothing
// beside the book is ever looked at.

#include "BRQPhoneBookDbConfigRecord.h"
#include "BRQPhoneBookDbRecord.h"
#include "BRQSqliteDatabase.h"
#include "BriscaResultCode.h"
#include "FileManager.h"
#include "HotJournal.h"
#include "NamedPipes.h"
#include "OutOfMemorySqliteFile.h"
#include "PhoneBookFile.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace {

using roaming_test::partner;
using Verdict = BRQPhoneBookCheck::Verdict;

// A view that yields nothing, asking for an endless recursive query first.
constexpr const char* kEndlessView =
    "drop table customer; create view customer as with recursive n(i) as (select 1 union all select i + 1 from n) "
    "select i as id, '' as SSID, '' as CustomerName, '' as CountryName from n where i < 0";

// A column computed each time it is read: here a text of a million bytes per row.
constexpr const char* kGeneratedColumn =
    "alter table customer add column Cost text as (printf('%.*c', 1000000, 'x'))";

class PhoneBookCheckTest : public roaming_test::PhoneBookFile {
protected:
    void SetUp() override {
        PhoneBookFile::SetUp();
        seed::PhoneBookBuilder builder;
        builder.addPartner(partner("Checked-Net", "Japan", "Checked Mobile"));
        builder.setConfig("PBVersion", "7");
        install(builder);
    }

    // Runs `sql` on the book at `path` as its writer would.
    static void alter(const std::string& path, const std::string& sql) {
        std::string error;
        const auto database = BRQSqliteDatabase::open(path, BRQSqliteDatabase::Mode::Create, &error);
        ASSERT_TRUE(database) << error;
        ASSERT_TRUE(database->execute(sql, &error)) << error;
    }

    test_support::NamedPipes pipes_;
};

TEST_F(PhoneBookCheckTest, WhatIsNoPhoneBookIsUnusableAndFoundSoWithoutWaitingOrRunningWithoutEnd) {
    const std::string book = home_.path("book.dat");
    std::filesystem::copy_file(path_, book);
    const struct {
        const char* name;
        std::function<void(const std::string&)> make;
        Verdict verdict;
        std::string cause;
    } cases[] = {
        {"a phone book", [&](const std::string& path) { std::filesystem::copy_file(book, path); }, Verdict::Usable, ""},
        {"text", [](const std::string& path) { std::ofstream(path) << "not a phone book"; }, Verdict::Unusable,
         "is no phone book: file is not a database"},
        {"a named pipe", [&](const std::string& path) { pipes_.put(path); }, Verdict::Unusable, "is no regular file"},
        {"a folder", [](const std::string& path) { std::filesystem::create_directory(path); }, Verdict::Unusable,
         "is no regular file"},
        {"a symbolic link to a phone book", [&](const std::string& path) { std::filesystem::create_symlink(book, path); },
         Verdict::Unusable, "is a symbolic link"},
        {"partners in a view over an endless recursive query",
         [&](const std::string& path) {
             std::filesystem::copy_file(book, path);
             alter(path, kEndlessView);
         },
         Verdict::Unusable, "is no phone book: it holds the view \"customer\""},
        {"a trigger",
         [&](const std::string& path) {
             std::filesystem::copy_file(book, path);
             alter(path, "create trigger t after update on config begin delete from customer; end");
         },
         Verdict::Unusable, "is no phone book: it holds the trigger \"t\""},
        {"no config table",
         [&](const std::string& path) {
             std::filesystem::copy_file(book, path);
             alter(path, "drop table config");
         },
         Verdict::Unusable, "is no phone book: no such table: config"},
        {"a column computed as it is read",
         [&](const std::string& path) {
             std::filesystem::copy_file(book, path);
             alter(path, kGeneratedColumn);
         },
         Verdict::Unusable, "is no phone book: the column \"Cost\" of customer is generated"},
        {"facts in a virtual table",
         [&](const std::string& path) {
             std::filesystem::copy_file(book, path);
             alter(path, "drop table config; create virtual table config using fts5(Name, Value)");
         },
         Verdict::Unusable, "is no phone book: config is no ordinary table (virtual)"},
        {"a book in write-ahead-log mode whose tables are still in its log",
         [&](const std::string& path) {
             // The writer still open: nothing of its log is in the book's file yet. The copies of
             // both are what a crash of the writer leaves.
             const std::string writing = home_.path("writing.dat");
             std::string error;
             const auto writer = BRQSqliteDatabase::open(writing, BRQSqliteDatabase::Mode::Create, &error);
             ASSERT_TRUE(writer) << error;
             ASSERT_TRUE(writer->execute("PRAGMA journal_mode = WAL; create table customer (id, SSID, CustomerName, "
                                         "CountryName); create table config (id, Name, Value)",
                                         &error))
                 << error;
             std::filesystem::copy_file(writing, path);
             std::filesystem::copy_file(writing + "-wal", path + "-wal");
         },
         Verdict::Unusable, "is no phone book: no such table: customer"},
        {"a damaged book SQLite runs out of memory reading, at every try",
         [](const std::string& path) { ASSERT_TRUE(fnd::FileManager::writeAtomically(path, test_support::outOfMemorySqliteFile())); },
         Verdict::Unusable, "is damaged: reading it fails again: out of memory"},
    };
    int made = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = home_.path("case-" + std::to_string(++made) + ".dat");
        c.make(path);
        const BRQPhoneBookCheck check = BRQPhoneBookDbManager::check(path);
        EXPECT_EQ(check.verdict, c.verdict);
        EXPECT_EQ(check.cause.rfind(path, 0), c.cause.empty() ? std::string::npos : 0u) << check.cause;
        EXPECT_NE(check.cause.find(c.cause), std::string::npos) << check.cause;
    }
    EXPECT_FALSE(pipes_.waited());
}

// Takes every descriptor the process may still open while it lives: the next open fails as a
// process out of descriptors sees it fail.
class OutOfDescriptors {
public:
    OutOfDescriptors() {
        ::getrlimit(RLIMIT_NOFILE, &saved_);
        const int lowestFree = ::dup(0);
        ::close(lowestFree);
        rlimit lowered = saved_;
        lowered.rlim_cur = static_cast<rlim_t>(lowestFree);
        EXPECT_EQ(::setrlimit(RLIMIT_NOFILE, &lowered), 0);
    }
    ~OutOfDescriptors() { ::setrlimit(RLIMIT_NOFILE, &saved_); }
    OutOfDescriptors(const OutOfDescriptors&) = delete;
    OutOfDescriptors& operator=(const OutOfDescriptors&) = delete;

private:
    rlimit saved_{};
};

// A book that cannot be read for a cause that may pass is not taken for one that is no phone book.
TEST_F(PhoneBookCheckTest, ABookThatCannotBeReadThisTimeIsUnavailable) {
    {
        OutOfDescriptors exhausted;
        const BRQPhoneBookCheck check = BRQPhoneBookDbManager::check(path_);
        EXPECT_EQ(check.verdict, Verdict::Unavailable);
        EXPECT_NE(check.cause.find("Too many open files"), std::string::npos) << check.cause;
    }
    EXPECT_EQ(BRQPhoneBookDbManager::check(path_).verdict, Verdict::Usable);
}

// The book is replaced whole, never written in place, and read as immutable: whatever stands beside
// it (a journal, a write-ahead log, their shared-memory index, left behind or put there) is never
// looked at, so it neither keeps a sound book from being read nor is followed, waited on or read.
// A book in write-ahead-log mode is read from its file.
TEST_F(PhoneBookCheckTest, ASoundBookIsReadWhateverStandsBesideIt) {
    const std::string elsewhere = home_.path("elsewhere");
    ASSERT_TRUE(fnd::FileManager::writeAtomically(elsewhere, "what a link points at"));
    const std::string sound = home_.path("sound.dat");
    std::filesystem::copy_file(path_, sound);
    const struct {
        const char* name;
        std::function<void(test_support::NamedPipes&)> put;
    } cases[] = {
        {"a journal a writer killed inside its transaction left", [&](auto&) { test_support::putHotJournalBeside(path_); }},
        {"a stale journal", [&](auto&) { ASSERT_TRUE(fnd::FileManager::writeAtomically(path_ + "-journal", "stale")); }},
        {"a symbolic link at the journal", [&](auto&) { std::filesystem::create_symlink(elsewhere, path_ + "-journal"); }},
        {"a named pipe at the journal", [&](auto& pipes) { pipes.put(path_ + "-journal"); }},
        {"a named pipe at the log and at its index",
         [&](auto& pipes) {
             pipes.put(path_ + "-wal");
             pipes.put(path_ + "-shm");
         }},
        {"a folder at the journal", [&](auto&) { std::filesystem::create_directory(path_ + "-journal"); }},
        {"the book in write-ahead-log mode", [&](auto&) { alter(path_, "PRAGMA journal_mode = WAL"); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test_support::NamedPipes pipes;
        c.put(pipes);
        const std::optional<std::string> book = fnd::FileManager::readFile(path_);
        const BRQPhoneBookCheck check = BRQPhoneBookDbManager::check(path_);
        EXPECT_EQ(check.verdict, Verdict::Usable) << check.cause;
        std::vector<std::string> values;
        EXPECT_EQ(phoneBook().getAllValues(&values, "CustomerName"), BriscaResultCode::Success);
        EXPECT_EQ(values, std::vector<std::string>{"Checked Mobile"});
        BRQPhoneBookDbConfigRecord config;
        EXPECT_EQ(phoneBook().getConfigRecord(&config), BriscaResultCode::Success);
        EXPECT_EQ(config.pbVersion(), "7");
        EXPECT_FALSE(pipes.waited());
        EXPECT_TRUE(fnd::FileManager::readFile(path_) == book);
        EXPECT_EQ(fnd::FileManager::readFile(elsewhere), "what a link points at");
        for (const std::string& companion : BRQSqliteDatabase::companions(path_)) std::filesystem::remove_all(companion);
        std::filesystem::copy_file(sound, path_, std::filesystem::copy_options::overwrite_existing);
    }
}

// A book replaced after the set-up's check by one of a hostile schema: each query of it fails, as a
// query of a damaged book does, without running it. Partners in a view (here over an endless
// query) or in a table with a column computed as it is read (which would cost its time and memory
// inside the steps the queries are bounded by) are no table the queries read.
TEST_F(PhoneBookCheckTest, AQueryOfAHostileSchemaEnds) {
    const std::string sound = home_.path("sound.dat");
    std::filesystem::copy_file(path_, sound);
    for (const char* schema : {kEndlessView, kGeneratedColumn}) {
        SCOPED_TRACE(schema);
        std::filesystem::copy_file(sound, path_, std::filesystem::copy_options::overwrite_existing);
        alter(path_, schema);
        std::vector<std::string> values;
        EXPECT_EQ(phoneBook().getAllValues(&values, "CountryName"), BriscaResultCode::PhoneBookQueryFailed);
        EXPECT_EQ(phoneBook().ssidListRead()(&values), BriscaResultCode::PhoneBookQueryFailed);
        EXPECT_EQ(phoneBook().getAllValues(&values, "SSID", "CountryName", "Japan"), BriscaResultCode::PhoneBookQueryFailed);
        EXPECT_TRUE(values.empty());
        std::vector<BRQPhoneBookDbRecord> records;
        EXPECT_EQ(phoneBook().getAllRecords(&records, "CountryName", "Japan"), BriscaResultCode::PhoneBookQueryFailed);
        EXPECT_TRUE(records.empty());
    }
}

// The file the open checked is the file SQLite reads, whatever stands at the path by the time
// SQLite takes it: here a named pipe, which an open of the path would wait on for ever.
TEST_F(PhoneBookCheckTest, TheFileCheckedIsTheFileRead) {
    bool swapped = false;
    BRQSqliteDatabase::watchOpensForTesting([&](const std::string& path) {
        if (path == path_ && !swapped) {
            std::filesystem::rename(path_, path_ + ".checked");
            pipes_.put(path_);
            swapped = true;
        }
        return 0;
    });
    std::vector<std::string> values;
    const int result = phoneBook().getAllValues(&values, "CustomerName");
    BRQSqliteDatabase::watchOpensForTesting({});
    ASSERT_TRUE(swapped);
    EXPECT_EQ(result, BriscaResultCode::Success);
    EXPECT_EQ(values, std::vector<std::string>{"Checked Mobile"});
    EXPECT_FALSE(pipes_.waited());
}

}  // namespace
