// The phone book comes from outside (shipped, replaced by updates) and is opened defensively: the
// check at set-up tells a phone book from what is none and from one that cannot be read this time,
// a query of a hostile schema ends, and what SQLite reads is the file that was checked.

#include "BRQSqliteDatabase.h"
#include "BriscaResultCode.h"
#include "NamedPipes.h"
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
    {
        // A writer of the file (as an update written in place would be) holds it whole.
        std::string error;
        const auto writer = BRQSqliteDatabase::open(path_, BRQSqliteDatabase::Mode::ReadWrite, &error);
        ASSERT_TRUE(writer) << error;
        ASSERT_TRUE(writer->execute("begin exclusive; update config set Value = '8'", &error)) << error;
        const BRQPhoneBookCheck check = BRQPhoneBookDbManager::check(path_);
        EXPECT_EQ(check.verdict, Verdict::Unavailable);
        EXPECT_NE(check.cause.find("cannot be read now: database is locked"), std::string::npos) << check.cause;
        ASSERT_TRUE(writer->execute("commit", &error)) << error;
    }
    EXPECT_EQ(BRQPhoneBookDbManager::check(path_).verdict, Verdict::Usable);
}

// A book replaced after the set-up's check by one whose partners are an endless query: each query
// of it ends, failed, after a number of steps in proportion to the file's size.
TEST_F(PhoneBookCheckTest, AQueryOfAnEndlessViewIsInterrupted) {
    alter(path_, kEndlessView);
    std::vector<std::string> values;
    EXPECT_EQ(phoneBook().getAllValues(&values, "CountryName"), BriscaResultCode::PhoneBookQueryFailed);
    EXPECT_EQ(phoneBook().ssidListRead()(&values), BriscaResultCode::PhoneBookQueryFailed);
    EXPECT_TRUE(values.empty());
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
