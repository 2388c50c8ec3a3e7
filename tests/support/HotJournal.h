#pragma once

#include "BRQSqliteDatabase.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace test_support {

// Puts beside the SQLite file at `path` the journal a writer of it leaves when it is killed inside
// its transaction, made without a kill: a writer of a copy of the file changes every "Value" of its
// "Config" table (a phone book's facts, a configuration store's values) and adds rows until changed
// pages reach the copy's file, which SQLite writes only once the journal holding those pages as
// they were is on disk, whole. That journal, as it is then, becomes `path`-journal: a hot journal,
// which SQLite rolls back before it reads the file. The file at `path` stays as it was; the writer
// rolls its copy back.
inline void putHotJournalBeside(const std::string& path) {
    namespace fs = std::filesystem;
    const std::string copy = path + ".writer";
    fs::copy_file(path, copy, fs::copy_options::overwrite_existing);
    std::string error;
    const auto writer = BRQSqliteDatabase::open(copy, BRQSqliteDatabase::Mode::Create, &error);
    ASSERT_TRUE(writer) << error;
    ASSERT_TRUE(writer->execute("PRAGMA cache_size = 2; BEGIN; update Config set Value = 'uncommitted'; with recursive "
                                "n(i) as (select 1 union all select i + 1 from n where i < 200) insert into Config "
                                "(Value) select hex(zeroblob(500)) from n",
                                &error))
        << error;
    ASSERT_TRUE(fs::is_regular_file(copy + "-journal"));
    fs::copy_file(copy + "-journal", path + "-journal", fs::copy_options::overwrite_existing);
    ASSERT_TRUE(writer->execute("ROLLBACK", &error)) << error;
    fs::remove(copy);
}

}  // namespace test_support
