#include "BRQSqliteDatabase.h"

#include "BRQSqliteOpenedFile.h"
#include "TestingWatch.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {

// The progress handler runs once per this many virtual-machine steps.
constexpr int kStepsPerTick = 1000;

fnd::TestingWatch<int(const std::string&)> openWatch;

// Whether an open that failed with `error` may succeed later: what is at the path was not looked
// at (out of descriptors or memory, an I/O error, a permission).
bool openErrorMayPass(int error) {
    return error != ENOENT && error != ELOOP && error != ENXIO && error != ENOTDIR && error != EISDIR;
}

bool codeMayPass(int code) {
    switch (code & 0xff) {
    case SQLITE_NOMEM:
    case SQLITE_IOERR:
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
    case SQLITE_CANTOPEN:
    case SQLITE_PERM:
        return true;
    default:
        return false;
    }
}

// The descriptor of the regular file at `path`, opened without waiting and without following a
// symbolic link; -1, with the cause in `error` and `mayPass`, for anything else.
int openRegularFile(const std::string& path, bool readWrite, std::string* error, bool* mayPass) {
    const int fd = ::open(path.c_str(), (readWrite ? O_RDWR : O_RDONLY) | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        const int cause = errno;
        *mayPass = openErrorMayPass(cause);
        *error = path + (cause == ELOOP ? " is a symbolic link" : ": " + std::string(std::strerror(cause)));
        return -1;
    }
    struct stat status {};
    if (::fstat(fd, &status) != 0) {
        *mayPass = true;
        *error = path + ": " + std::strerror(errno);
    } else if (!S_ISREG(status.st_mode)) {
        *mayPass = false;
        *error = path + " is no regular file";
    } else {
        return fd;
    }
    ::close(fd);
    return -1;
}

// The steps a statement of the file of `size` bytes may run.
std::uint64_t stepAllowance(off_t size) {
    const std::uint64_t bytes = static_cast<std::uint64_t>(std::max<off_t>(size, 0));
    const std::uint64_t perByte = std::min(bytes, BRQSqliteDatabase::kMostSteps / BRQSqliteDatabase::kStepsPerByte);
    return std::min(BRQSqliteDatabase::kBaseSteps + perByte * BRQSqliteDatabase::kStepsPerByte,
                    BRQSqliteDatabase::kMostSteps);
}

}  // namespace

std::unique_ptr<BRQSqliteDatabase> BRQSqliteDatabase::open(const std::string& path, Mode mode, std::string* error,
                                                           bool* mayPass) {
    std::string cause;
    bool passes = false;
    const auto fail = [&](std::string why, bool whyMayPass) -> std::unique_ptr<BRQSqliteDatabase> {
        if (error) *error = std::move(why);
        if (mayPass) *mayPass = whyMayPass;
        return nullptr;
    };
    // A connection serves one thread, so SQLite's lock around each of its calls (a lock and an
    // unlock per row and per column read) is left out.
    sqlite3* handle = nullptr;
    int result = SQLITE_OK;
    std::uint64_t allowance = 0;
    if (mode == Mode::Create) {
        const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
        result = sqlite3_open_v2(path.c_str(), &handle, flags, nullptr);
    } else {
        const bool readWrite = mode == Mode::ReadWrite;
        const int fd = openRegularFile(path, readWrite, &cause, &passes);
        if (fd < 0) return fail(cause, passes);
        struct stat status {};
        ::fstat(fd, &status);
        allowance = stepAllowance(status.st_size);
        int injected = 0;
        if (const auto watch = openWatch.current()) injected = (*watch)(path);
        if (injected != 0) {
            ::close(fd);
            return fail(path + ": " + std::strerror(injected), openErrorMayPass(injected));
        }
        const int flags = (readWrite ? SQLITE_OPEN_READWRITE : SQLITE_OPEN_READONLY) | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX;
        result = sqlite3_open_v2(BRQSqliteOpenedFile::uri(path, fd).c_str(), &handle, flags, BRQSqliteOpenedFile::vfsName());
        // SQLite works on a duplicate of its own.
        ::close(fd);
    }
    if (result != SQLITE_OK) {
        cause = path + ": " + (handle ? sqlite3_errmsg(handle) : sqlite3_errstr(result));
        passes = codeMayPass(handle ? sqlite3_extended_errcode(handle) : result);
        sqlite3_close_v2(handle);
        return fail(cause, passes);
    }
    if (mode != Mode::Create &&
        (sqlite3_db_config(handle, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr) != SQLITE_OK ||
         sqlite3_db_config(handle, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr) != SQLITE_OK ||
         sqlite3_exec(handle, "PRAGMA cell_size_check = ON", nullptr, nullptr, nullptr) != SQLITE_OK)) {
        cause = path + ": SQLite cannot read it defensively: " + sqlite3_errmsg(handle);
        sqlite3_close_v2(handle);
        return fail(cause, true);
    }
    auto database = std::make_unique<BRQSqliteDatabase>(Passkey{}, handle, allowance);
    if (allowance != 0) sqlite3_progress_handler(handle, kStepsPerTick, onProgress, database.get());
    return database;
}

BRQSqliteDatabase::BRQSqliteDatabase(Passkey, sqlite3* handle, std::uint64_t stepAllowance)
    : handle_(handle), tickAllowance_(stepAllowance / kStepsPerTick) {}

BRQSqliteDatabase::~BRQSqliteDatabase() {
    sqlite3_close_v2(handle_);
}

int BRQSqliteDatabase::onProgress(void* database) {
    auto* self = static_cast<BRQSqliteDatabase*>(database);
    return ++self->ticks_ > self->tickAllowance_ ? 1 : 0;
}

std::unique_ptr<BRQSqliteStatement> BRQSqliteDatabase::prepare(std::string_view sql, std::string* error) {
    ticks_ = 0;
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(handle_, sql.data(), static_cast<int>(sql.size()), &statement, nullptr) != SQLITE_OK) {
        if (error) *error = sqlite3_errmsg(handle_);
        sqlite3_finalize(statement);
        return nullptr;
    }
    return std::make_unique<BRQSqliteStatement>(statement);
}

bool BRQSqliteDatabase::execute(const std::string& sql, std::string* error) {
    ticks_ = 0;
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

bool BRQSqliteDatabase::lastFailureMayPass() const {
    return codeMayPass(sqlite3_extended_errcode(handle_));
}

void BRQSqliteDatabase::watchOpensForTesting(OpenWatcher watcher) {
    openWatch.set(std::move(watcher));
}
