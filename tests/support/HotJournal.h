#pragma once

#include "BRQSqliteDatabase.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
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

// `value` as 4 bytes, big-endian, as SQLite's journals hold numbers.
inline std::string bigEndian32(std::uint32_t value) {
    return {static_cast<char>(value >> 24), static_cast<char>(value >> 16), static_cast<char>(value >> 8),
            static_cast<char>(value)};
}

// Fields of a rollback journal's first header, 32-bit big-endian each.
constexpr std::uint64_t kJournalOriginalPages = 16;  // the database's size in pages before the transaction
constexpr std::uint64_t kJournalSectorSize = 20;
constexpr std::uint64_t kJournalPageSize = 24;

// Writes `value` over the field at `offset` of the first header of the journal at `journal`.
inline void setJournalField(const std::string& journal, std::uint64_t offset, std::uint32_t value) {
    std::fstream file(journal, std::ios::in | std::ios::out | std::ios::binary);
    ASSERT_TRUE(file.seekp(static_cast<std::streamoff>(offset)) << bigEndian32(value)) << journal;
}

// The field at `offset` of the first header of the journal at `journal`.
inline std::uint32_t journalField(const std::string& journal, std::uint64_t offset) {
    std::ifstream file(journal, std::ios::binary);
    unsigned char bytes[4] = {};
    file.seekg(static_cast<std::streamoff>(offset));
    file.read(reinterpret_cast<char*>(bytes), sizeof bytes);
    EXPECT_TRUE(file) << journal;
    return std::uint32_t{bytes[0]} << 24 | std::uint32_t{bytes[1]} << 16 | std::uint32_t{bytes[2]} << 8 | bytes[3];
}

// Ends the rollback journal at `journal` with the record by which a journal of a transaction across
// databases names its super-journal, as SQLite reads it: `name`, its length, the checksum (the
// name's bytes, as SQLite's signed characters, added up) and the journal's magic.
inline void nameSuperJournal(const std::string& journal, const std::string& name) {
    std::uint32_t checksum = 0;
    for (const char c : name) checksum += static_cast<std::uint32_t>(static_cast<signed char>(c));
    std::ofstream file(journal, std::ios::binary | std::ios::app);
    ASSERT_TRUE(file << name << bigEndian32(static_cast<std::uint32_t>(name.size())) << bigEndian32(checksum)
                     << bigEndian32(0xd9d505f9) << bigEndian32(0x20a163d7))
        << journal;
}

}  // namespace test_support
