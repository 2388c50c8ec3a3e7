#pragma once

#include "BRQSqliteStatement.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct sqlite3;

// One open connection to an SQLite 3 file, closed when destroyed. The roaming databases open one
// per query and close it before the query returns. A connection and its statements are used by
// one thread at a time: SQLite does not lock them.
//
// The files opened Immutable or ReadWrite come from outside (the phone book and the configuration
// store, shipped with the program and replaced by its updates) and are opened defensively:
// - Immutable is for a file the program reads and replaces whole, by rename, and writes in place
//   only to bring it to its last commit (recoverCommitted; BRQSqliteOpenedFile tells when and what
//   that costs a read under way): the phone book. It is opened once, without waiting (a named pipe
//   would hold an open for ever) and without following a symbolic link, and refused unless it is a
//   regular file; that open file is the one SQLite reads (BRQSqliteOpenedFile), whatever the path
//   names by then. SQLite reads it as immutable: it takes no lock and looks at no journal,
//   write-ahead log or other file beside it, so nothing there is ever followed, waited on or read.
//   A database in write-ahead-log mode is read from its main file. Its strings and blobs may be no
//   longer than the file (SQLITE_LIMIT_LENGTH), so a damaged record cannot make SQLite allocate
//   more.
// - ReadWrite is for a file the program writes (the configuration store). It goes through SQLite's
//   own Unix VFS, with its locking and its rollback journal: a journal a crash left is rolled back
//   at the next use, read or write. The file and the files SQLite keeps beside it (companions())
//   are looked at first: the file must be a regular file of this process's user, each companion
//   one or nothing, so SQLite neither waits on a named pipe there nor fails on a link for good.
//   The file is opened by its name in its folder's real path, and SQLite refuses a symbolic link in that
//   path (SQLITE_OPEN_NOFOLLOW) and at a companion's name. Before SQLite reads anything, its rollback
//   journal is read as BRQRollbackJournal judges it: one that names a super-journal (these databases
//   never take part in a transaction across databases), or whose header gives pages of another size
//   than the file's (no writer of theirs leaves either kind, which SQLite would play) or would have
//   SQLite grow the file beyond what the journal holds, fails the open for good, and SQLite never
//   looks at, reads or removes the file it names. No file but the database and its companions is
//   then opened, read or removed on its behalf. A file or companion replaced between the look and
//   SQLite's open by another process of the same user is outside this check.
// - A connection of either mode waits up to kBusyMilliseconds for a lock another connection holds
//   before a statement fails as busy.
// - SQLite runs in its defensive mode and does not trust the file's schema (views and triggers
//   may call no function with side effects), and checks the size of each cell it reads;
// - each statement may run kBaseSteps virtual-machine steps and kStepsPerByte more per byte of
//   the file, at most kMostSteps: a statement that asks for more (a view over an endless recursive
//   query) is interrupted and fails, as a query of a damaged file does.
class BRQSqliteDatabase {
public:
    enum class Mode {
        Immutable,  // the file must exist; read only, as immutable
        ReadWrite,  // the file must exist
        Create,     // the file is created when missing (seed-data builders); opened plainly
    };

    static constexpr std::uint64_t kBaseSteps = 10'000'000;
    static constexpr std::uint64_t kStepsPerByte = 16;
    static constexpr std::uint64_t kMostSteps = 1'000'000'000;
    static constexpr int kBusyMilliseconds = 2000;

    // Nothing, with the cause in `error`, when the file cannot be opened. `mayPass` tells whether
    // the cause may pass (out of descriptors or memory, an I/O error) rather than being what is at
    // the path (nothing, no regular file, a symbolic link, a companion that is no regular file, a
    // journal that may not be played).
    static std::unique_ptr<BRQSqliteDatabase> open(const std::string& path, Mode mode, std::string* error = nullptr,
                                                   bool* mayPass = nullptr);

    // The paths of the files SQLite keeps beside the database at `path`: its rollback journal,
    // write-ahead log and shared-memory index ("-journal", "-wal", "-shm").
    static std::array<std::string, 3> companions(const std::string& path);
    // What companions() puts after the database's path: "-journal", "-wal", "-shm".
    static std::array<std::string, 3> companionSuffixes();
    // Brings the database at `path`, read as Immutable, to its last commit by SQLite's own road when
    // a rollback journal or a write-ahead log that is a regular file of this process's user stands
    // beside it: opened ReadWrite, its first read rolls a hot journal back and removes it, or reads
    // the log's commits, which a checkpoint then writes into the file; the log and its index go as
    // the connection closes. A journal or log that holds nothing to bring back changes nothing.
    // Nothing is done when neither stands there, whatever else stands at a companion's name. What
    // stands there and is no regular file of this user is never followed or waited on: beside a
    // journal or log, it keeps the database from its last commit, which fails (not passing); so
    // does a journal that ReadWrite refuses to play (one that names a super-journal, or whose header
    // does not fit the database), whose database is left as it was.
    // False, with the cause in `error` and in `mayPass` whether it may pass (as open() tells it,
    // or a lock another connection held past kBusyMilliseconds), when that road failed.
    static bool recoverCommitted(const std::string& path, std::string* error = nullptr, bool* mayPass = nullptr);
    // Removes the regular files of this process's user at the companions' names of the database at
    // `path` once a new file has replaced it whole: they belonged to the old one, and left beside
    // the new one, recoverCommitted() would play them into it. Anything else there is left alone.
    // False, with the cause in `error`, when one cannot be removed.
    static bool removeCompanions(const std::string& path, std::string* error = nullptr);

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

    // The names of the columns of the table `table` of the main database, in their order, for
    // statements that name the columns they read (quotedName()). Nothing, with the cause in
    // `error`, when there is no such table, when it is no ordinary table (a view, a virtual table),
    // when a column of it is hidden or generated (computed from the others, which a read of a
    // virtual one runs), or when the schema cannot be read (lastFailureMayPass() then tells whether
    // that may pass).
    std::optional<std::vector<std::string>> columnsOf(const std::string& table, std::string* error = nullptr);
    // `name` as an SQL identifier, quoted.
    static std::string quotedName(std::string_view name);

    // For tests: `watcher` is called with the path of each file opened Immutable or ReadWrite once
    // it is checked (for Immutable: open), before SQLite takes it; a non-zero answer fails the open
    // with that error number, as when SQLite cannot take the file. An empty watcher ends the
    // watching.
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
