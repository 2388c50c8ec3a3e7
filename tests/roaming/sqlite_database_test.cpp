// The roaming library's SQLite connections: a file read as immutable holds no string longer than
// itself, and a file written in place is opened by its real folder, never through a link of its
// own.

#include "BRQSqliteDatabase.h"
#include "TemporaryHome.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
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

}  // namespace
