#pragma once

#include "BRQSqliteStatement.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

struct sqlite3;

// One open connection to an SQLite 3 file, closed when destroyed. The roaming databases open one
// per query and close it before the query returns. A connection and its statements are used by
// one thread at a time: SQLite does not lock them.
//
// The files opened ReadOnly or ReadWrite come from outside (the phone book and the configuration
// store, shipped with the program and replaced by its updates) and are opened defensively:
// - the file is opened once, without waiting (a named pipe would hold an open for ever) and
//   without following a symbolic link, and is refused unless it is a regular file; that open file
//   is the one SQLite uses (BRQSqliteOpenedFile), whatever the path names by then;
// - SQLite runs in its defensive mode and does not trust the file's schema (views and triggers
//   may call no function with side effects), and checks the size of each cell it reads;
// - each statement may run kBaseSteps virtual-machine steps and kStepsPerByte more per byte of
//   the file, at most kMostSteps: a statement that asks for more (a view over an endless recursive
//   query) is interrupted and fails, as a query of a damaged file does.
class BRQSqliteDatabase {
public:
    enum class Mode {
        ReadOnly,   // the file must exist
        ReadWrite,  // the file must exist
        Create,     // the file is created when missing (seed-data builders); opened plainly
    };

    static constexpr std::uint64_t kBaseSteps = 10'000'000;
    static constexpr std::uint64_t kStepsPerByte = 16;
    static constexpr std::uint64_t kMostSteps = 1'000'000'000;

    // Nothing, with the cause in `error`, when the file cannot be opened. `mayPass` tells whether
    // the cause may pass (out of descriptors or memory, an I/O error) rather than being what is at
    // the path (nothing, no regular file, a symbolic link).
    static std::unique_ptr<BRQSqliteDatabase> open(const std::string& path, Mode mode, std::string* error = nullptr,
                                                   bool* mayPass = nullptr);

    ~BRQSqliteDatabase();
    BRQSqliteDatabase(const BRQSqliteDatabase&) = delete;
    BRQSqliteDatabase& operator=(const BRQSqliteDatabase&) = delete;

    // Nothing, with SQLite's message in `error`, when the statement cannot be prepared (a missing
    // table or column, a syntax error, a file that is no database). A statement's steps start from
    // a fresh allowance when it is prepared.
    std::unique_ptr<BRQSqliteStatement> prepare(std::string_view sql, std::string* error = nullptr);
    // Runs statements that return no rows (schema, transactions).
    bool execute(const std::string& sql, std::string* error = nullptr);
    // Rows changed by the last insert, update or delete.
    int changes() const;
    // SQLite's message of the last failure on this connection (a step that failed).
    std::string errorMessage() const;
    // Whether the last failure on this connection may pass (SQLite ran out of memory, an I/O
    // error, a lock held by another connection) rather than tell what the file holds.
    bool lastFailureMayPass() const;

    // For tests: `watcher` is called with the path of each file opened ReadOnly or ReadWrite once it
    // is open and checked, before SQLite takes it; a non-zero answer fails the open with that error
    // number, as when SQLite cannot take the open file. An empty watcher ends the watching.
    using OpenWatcher = std::function<int(const std::string& path)>;
    static void watchOpensForTesting(OpenWatcher watcher);

private:
    struct Passkey {};

public:
    BRQSqliteDatabase(Passkey, sqlite3* handle, std::uint64_t stepAllowance);

private:
    static int onProgress(void* database);

    sqlite3* handle_;
    // In units of the progress handler's period; zero for no limit.
    std::uint64_t tickAllowance_;
    std::uint64_t ticks_ = 0;
};
