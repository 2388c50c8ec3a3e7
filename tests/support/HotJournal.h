#pragma once

#include "BRQSqliteDatabase.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

namespace test_support {

namespace hot_journal_detail {

// A writer of a copy of the SQLite file at `path` runs `sql` inside one transaction with a page
// cache of two pages, so that changed pages reach the copy's file, which SQLite writes only once
// the journal holding them as they were is on disk, whole. `take` is given the copy's path while
// its file and journal are so; the writer then rolls its copy back, and the copy goes.
inline void whileInsideTransaction(const std::string& path, const std::string& sql,
                                   const std::function<void(const std::string& copy)>& take) {
    namespace fs = std::filesystem;
    const std::string copy = path + ".writer";
    fs::copy_file(path, copy, fs::copy_options::overwrite_existing);
    std::string error;
    const auto writer = BRQSqliteDatabase::open(copy, BRQSqliteDatabase::Mode::Create, &error);
    ASSERT_TRUE(writer) << error;
    ASSERT_TRUE(writer->execute("PRAGMA cache_size = 2; BEGIN; " + sql, &error)) << error;
    ASSERT_TRUE(fs::is_regular_file(copy + "-journal"));
    take(copy);
    ASSERT_TRUE(writer->execute("ROLLBACK", &error)) << error;
    fs::remove(copy);
}

}  // namespace hot_journal_detail

// Puts beside the SQLite file at `path` the journal a writer of it leaves when it is killed inside
// its transaction, made without a kill: the writer changes every "Value" of its "Config" table (a
// phone book's facts, a configuration store's values) and adds rows until changed pages reach its
// file; its journal becomes `path`-journal: a hot journal, which SQLite rolls back before it reads
// the file. The file at `path` stays as it was.
inline void putHotJournalBeside(const std::string& path) {
    hot_journal_detail::whileInsideTransaction(
        path,
        "update Config set Value = 'uncommitted'; with recursive n(i) as (select 1 union all select i + 1 from n "
        "where i < 200) insert into Config (Value) select hex(zeroblob(500)) from n",
        [&](const std::string& copy) {
            std::filesystem::copy_file(copy + "-journal", path + "-journal", std::filesystem::copy_options::overwrite_existing);
        });
}

// Leaves the SQLite file at `path` as a writer of it killed inside its transaction leaves it, made
// without a kill: the writer runs `sql`, and its file and journal become `path` and `path`-journal.
// The file holds what was never committed; the journal, hot, holds the pages as they were.
inline void leaveUncommittedWrite(const std::string& path, const std::string& sql) {
    hot_journal_detail::whileInsideTransaction(path, sql, [&](const std::string& copy) {
        std::filesystem::copy_file(copy, path, std::filesystem::copy_options::overwrite_existing);
        std::filesystem::copy_file(copy + "-journal", path + "-journal", std::filesystem::copy_options::overwrite_existing);
    });
}

}  // namespace test_support
