#pragma once

#include "BRQSqliteStatement.h"

#include <memory>
#include <string>
#include <string_view>

struct sqlite3;

// One open connection to an SQLite 3 file, closed when destroyed. The roaming databases open one
// per query and close it before the query returns. A connection and its statements are used by
// one thread at a time: SQLite does not lock them.
class BRQSqliteDatabase {
public:
    enum class Mode {
        ReadOnly,   // the file must exist
        ReadWrite,  // the file must exist
        Create,     // the file is created when missing (seed-data builders)
    };

    // Nothing, with SQLite's message in `error`, when the file cannot be opened; at once when what
    // is at `path` is no regular file (a named pipe would hold SQLite's open for ever).
    static std::unique_ptr<BRQSqliteDatabase> open(const std::string& path, Mode mode, std::string* error = nullptr);

    ~BRQSqliteDatabase();
    BRQSqliteDatabase(const BRQSqliteDatabase&) = delete;
    BRQSqliteDatabase& operator=(const BRQSqliteDatabase&) = delete;

    // Nothing, with SQLite's message in `error`, when the statement cannot be prepared (a missing
    // table or column, a syntax error, a file that is no database).
    std::unique_ptr<BRQSqliteStatement> prepare(std::string_view sql, std::string* error = nullptr);
    // Runs statements that return no rows (schema, transactions).
    bool execute(const std::string& sql, std::string* error = nullptr);
    // Rows changed by the last insert, update or delete.
    int changes() const;
    // SQLite's message of the last failure on this connection (a step that failed).
    std::string errorMessage() const;

private:
    struct Passkey {};

public:
    BRQSqliteDatabase(Passkey, sqlite3* handle);

private:
    sqlite3* handle_;
};
