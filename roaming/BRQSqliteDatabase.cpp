#include "BRQSqliteDatabase.h"

#include <sqlite3.h>
#include <sys/stat.h>

std::unique_ptr<BRQSqliteDatabase> BRQSqliteDatabase::open(const std::string& path, Mode mode, std::string* error) {
    // SQLite opens the file with a plain open, which a named pipe nobody writes to holds for ever:
    // what is there must be a regular file.
    struct stat status {};
    if (::stat(path.c_str(), &status) == 0 && !S_ISREG(status.st_mode)) {
        if (error) *error = path + " is no regular file";
        return nullptr;
    }
    int flags = SQLITE_OPEN_READONLY;
    if (mode == Mode::ReadWrite) flags = SQLITE_OPEN_READWRITE;
    if (mode == Mode::Create) flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
    // A connection serves one thread, so SQLite's lock around each of its calls (a lock and an
    // unlock per row and per column read) is left out.
    flags |= SQLITE_OPEN_NOMUTEX;
    sqlite3* handle = nullptr;
    const int result = sqlite3_open_v2(path.c_str(), &handle, flags, nullptr);
    if (result != SQLITE_OK) {
        if (error) *error = handle ? sqlite3_errmsg(handle) : sqlite3_errstr(result);
        sqlite3_close_v2(handle);
        return nullptr;
    }
    return std::make_unique<BRQSqliteDatabase>(Passkey{}, handle);
}

BRQSqliteDatabase::BRQSqliteDatabase(Passkey, sqlite3* handle) : handle_(handle) {}

BRQSqliteDatabase::~BRQSqliteDatabase() {
    sqlite3_close_v2(handle_);
}

std::unique_ptr<BRQSqliteStatement> BRQSqliteDatabase::prepare(std::string_view sql, std::string* error) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(handle_, sql.data(), static_cast<int>(sql.size()), &statement, nullptr) != SQLITE_OK) {
        if (error) *error = sqlite3_errmsg(handle_);
        sqlite3_finalize(statement);
        return nullptr;
    }
    return std::make_unique<BRQSqliteStatement>(statement);
}

bool BRQSqliteDatabase::execute(const std::string& sql, std::string* error) {
    char* message = nullptr;
    if (sqlite3_exec(handle_, sql.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
        if (error) *error = message ? message : sqlite3_errmsg(handle_);
        sqlite3_free(message);
        return false;
    }
    return true;
}

int BRQSqliteDatabase::changes() const {
    return sqlite3_changes(handle_);
}

std::string BRQSqliteDatabase::errorMessage() const {
    return sqlite3_errmsg(handle_);
}
