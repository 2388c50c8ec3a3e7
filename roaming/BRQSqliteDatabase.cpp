#include "BRQSqliteDatabase.h"

#include "BRQRollbackJournal.h"
#include "BRQSqliteOpenedFile.h"
#include "TestingWatch.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>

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
    case SQLITE_PERM:
        return true;
    case SQLITE_CANTOPEN:
        return code != SQLITE_CANTOPEN_SYMLINK && code != SQLITE_CANTOPEN_ISDIR;
    default:
        return false;
    }
}

struct Failure {
    std::string cause;
    bool mayPass = false;
};

Failure errnoFailure(const std::string& path, int cause) {
    return {path + ": " + std::strerror(cause), openErrorMayPass(cause)};
}

// The descriptor of the regular file at `path`, opened for reading without waiting and without
// following a symbolic link, with the file's size in `size` when it is given; -1, with the cause in
// `failure`, for anything else. With `missing`, nothing at `path` is told there instead of in `failure`.
int openRegularFile(const std::string& path, off_t* size, Failure* failure, bool* missing = nullptr) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        const int cause = errno;
        if (cause == ENOENT && missing != nullptr) {
            *missing = true;
            return -1;
        }
        *failure = cause == ELOOP ? Failure{path + " is a symbolic link", false} : errnoFailure(path, cause);
        return -1;
    }
    struct stat status {};
    if (::fstat(fd, &status) != 0) {
        *failure = {path + ": " + std::strerror(errno), true};
    } else if (!S_ISREG(status.st_mode)) {
        *failure = {path + " is no regular file", false};
    } else {
        if (size != nullptr) *size = status.st_size;
        return fd;
    }
    ::close(fd);
    return -1;
}

// Why what `status` tells of the entry at `path` is not a regular file of this process's user;
// nothing when it is one.
std::optional<std::string> notOwnRegularFile(const std::string& path, const struct stat& status) {
    if (S_ISLNK(status.st_mode)) return path + " is a symbolic link";
    if (!S_ISREG(status.st_mode)) return path + " is no regular file";
    if (status.st_uid != ::geteuid()) return path + " is another user's";
    return std::nullopt;
}

// Looks at what stands at `path` without following or opening it: nothing (with `mayBeMissing`),
// or a regular file of this process's user, whose size goes to `size`. False, with the cause in
// `failure`, for anything else.
bool isRegularOrMissing(const std::string& path, bool mayBeMissing, off_t* size, Failure* failure) {
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0) {
        if (errno == ENOENT && mayBeMissing) return true;
        *failure = errnoFailure(path, errno);
        return false;
    }
    if (std::optional<std::string> cause = notOwnRegularFile(path, status)) {
        *failure = {std::move(*cause), false};
        return false;
    }
    if (size != nullptr) *size = status.st_size;
    return true;
}

// The name of the file at `path` in its folder's real path: SQLite, told to follow no symbolic
// link, finds none in the folders above the file.
std::optional<std::string> nameInRealFolder(const std::string& path, Failure* failure) {
    const std::filesystem::path given(path);
    const std::string folder = given.has_parent_path() ? given.parent_path().string() : ".";
    char* real = ::realpath(folder.c_str(), nullptr);
    if (real == nullptr) {
        *failure = errnoFailure(folder, errno);
        return std::nullopt;
    }
    std::string name = std::string(real) + "/" + given.filename().string();
    std::free(real);
    return name;
}

// Why SQLite, through `handle`, may not play the rollback journal at `journal` into its database
// (BRQRollbackJournal); nothing when it may, when it would play nothing, or when none stands there.
std::optional<Failure> journalFailure(sqlite3* handle, const std::string& journal) {
    Failure failure;
    bool missing = false;
    const int fd = openRegularFile(journal, nullptr, &failure, &missing);
    if (missing) return std::nullopt;
    if (fd < 0) return failure;
    sqlite3_file* database = nullptr;
    std::optional<BRQRollbackJournal::Failure> refused;
    if (sqlite3_file_control(handle, "main", SQLITE_FCNTL_FILE_POINTER, &database) != SQLITE_OK || database == nullptr ||
        database->pMethods == nullptr) {
        refused = BRQRollbackJournal::Failure{journal + ": SQLite gives no access to its database", true};
    } else {
        refused = BRQRollbackJournal::check(fd, journal, database);
    }
    ::close(fd);
    if (!refused) return std::nullopt;
    return Failure{std::move(refused->cause), refused->mayPass};
}

// The steps a statement of the file of `size` bytes may run.
std::uint64_t stepAllowance(off_t size) {
    const std::uint64_t bytes = static_cast<std::uint64_t>(std::max<off_t>(size, 0));
    const std::uint64_t perByte = std::min(bytes, BRQSqliteDatabase::kMostSteps / BRQSqliteDatabase::kStepsPerByte);
    return std::min(BRQSqliteDatabase::kBaseSteps + perByte * BRQSqliteDatabase::kStepsPerByte,
                    BRQSqliteDatabase::kMostSteps);
}

// Asks the test's watcher, if any, about the open of `path`: its error number, or 0.
int watchedOpenError(const std::string& path) {
    const auto watch = openWatch.current();
    return watch ? (*watch)(path) : 0;
}

}  // namespace

std::unique_ptr<BRQSqliteDatabase> BRQSqliteDatabase::open(const std::string& path, Mode mode, std::string* error,
                                                           bool* mayPass) {
    const auto fail = [&](Failure failure) -> std::unique_ptr<BRQSqliteDatabase> {
        if (error) *error = std::move(failure.cause);
        if (mayPass) *mayPass = failure.mayPass;
        return nullptr;
    };
    // A connection serves one thread, so SQLite's lock around each of its calls (a lock and an
    // unlock per row and per column read) is left out.
    sqlite3* handle = nullptr;
    int result = SQLITE_OK;
    off_t size = 0;
    Failure failure;
    switch (mode) {
    case Mode::Create:
        result = sqlite3_open_v2(path.c_str(), &handle, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                                 nullptr);
        break;
    case Mode::Immutable: {
        const int fd = openRegularFile(path, &size, &failure);
        if (fd < 0) return fail(failure);
        if (const int injected = watchedOpenError(path)) {
            ::close(fd);
            return fail(errnoFailure(path, injected));
        }
        result = sqlite3_open_v2(BRQSqliteOpenedFile::uri(path, fd).c_str(), &handle,
                                 SQLITE_OPEN_READONLY | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX, BRQSqliteOpenedFile::vfsName());
        // SQLite works on a duplicate of its own.
        ::close(fd);
        break;
    }
    case Mode::ReadWrite: {
        if (!isRegularOrMissing(path, false, &size, &failure)) return fail(failure);
        for (const std::string& companion : companions(path)) {
            if (!isRegularOrMissing(companion, true, nullptr, &failure)) return fail(failure);
        }
        const std::optional<std::string> name = nameInRealFolder(path, &failure);
        if (!name) return fail(failure);
        if (const int injected = watchedOpenError(path)) return fail(errnoFailure(path, injected));
        result = sqlite3_open_v2(name->c_str(), &handle, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOFOLLOW | SQLITE_OPEN_NOMUTEX,
                                 "unix");
        // Before SQLite reads anything, which would play a hot journal.
        if (result == SQLITE_OK) {
            if (std::optional<Failure> refused = journalFailure(handle, *name + companionSuffixes()[0])) {
                sqlite3_close_v2(handle);
                return fail(std::move(*refused));
            }
        }
        break;
    }
    }
    if (result != SQLITE_OK) {
        failure = {path + ": " + (handle ? sqlite3_errmsg(handle) : sqlite3_errstr(result)),
                   codeMayPass(handle ? sqlite3_extended_errcode(handle) : result)};
        sqlite3_close_v2(handle);
        return fail(failure);
    }
    if (mode == Mode::Create) return std::make_unique<BRQSqliteDatabase>(Passkey{}, handle, 0);
    sqlite3_busy_timeout(handle, kBusyMilliseconds);
    if (sqlite3_db_config(handle, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr) != SQLITE_OK ||
        sqlite3_db_config(handle, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr) != SQLITE_OK ||
        sqlite3_exec(handle, "PRAGMA cell_size_check = ON", nullptr, nullptr, nullptr) != SQLITE_OK) {
        failure = {path + ": SQLite cannot read it defensively: " + sqlite3_errmsg(handle), true};
        sqlite3_close_v2(handle);
        return fail(failure);
    }
    // No string or blob of a file read whole is longer than the file.
    if (mode == Mode::Immutable) {
        sqlite3_limit(handle, SQLITE_LIMIT_LENGTH,
                      static_cast<int>(std::clamp<off_t>(size, 1, std::numeric_limits<int>::max())));
    }
    auto database = std::make_unique<BRQSqliteDatabase>(Passkey{}, handle, stepAllowance(size));
    sqlite3_progress_handler(handle, kStepsPerTick, onProgress, database.get());
    return database;
}

std::array<std::string, 3> BRQSqliteDatabase::companions(const std::string& path) {
    const std::array<std::string, 3> suffixes = companionSuffixes();
    return {path + suffixes[0], path + suffixes[1], path + suffixes[2]};
}

std::array<std::string, 3> BRQSqliteDatabase::companionSuffixes() {
    return {"-journal", "-wal", "-shm"};
}

bool BRQSqliteDatabase::recoverCommitted(const std::string& path, std::string* error, bool* mayPass) {
    const auto fail = [&](Failure failure) {
        if (error) *error = std::move(failure.cause);
        if (mayPass) *mayPass = failure.mayPass;
        return false;
    };
    const std::array<std::string, 3> beside = companions(path);
    bool journalOrLog = false;
    std::optional<std::string> irregular;
    for (const std::string& companion : beside) {
        struct stat status {};
        if (::lstat(companion.c_str(), &status) != 0) {
            if (errno == ENOENT) continue;
            return fail(errnoFailure(companion, errno));
        }
        if (std::optional<std::string> cause = notOwnRegularFile(companion, status)) {
            irregular = std::move(cause);
        } else if (companion != beside[2]) {
            journalOrLog = true;
        }
    }
    if (!journalOrLog) return true;
    // SQLite's road would follow, wait on or fail on what else stands there: a journal or log it
    // cannot take leaves the file with what its writer never committed.
    if (irregular) return fail({path + " cannot be brought to its last commit: " + *irregular, false});
    std::string cause;
    bool openMayPass = false;
    const std::unique_ptr<BRQSqliteDatabase> database = open(path, Mode::ReadWrite, &cause, &openMayPass);
    if (!database) return fail({std::move(cause), openMayPass});
    const auto failed = [&](const std::string& what) {
        return fail({path + ": " + what + ": " + database->errorMessage(), database->lastFailureMayPass()});
    };
    // The first read takes SQLite's shared lock, which rolls a hot journal back and removes it, or
    // reads the write-ahead log's commits. The checkpoint then writes those into the file and
    // empties the log; the log and its index go when the connection closes.
    {
        const std::unique_ptr<BRQSqliteStatement> schema = database->prepare("select count(*) from sqlite_schema", &cause);
        if (!schema) return fail({path + ": " + cause, database->lastFailureMayPass()});
        if (schema->step() != BRQSqliteStatement::Step::Row) return failed("it cannot be brought to its last commit");
    }
    // With the read's statement gone: a checkpoint does not run beside a statement under way.
    const std::unique_ptr<BRQSqliteStatement> checkpoint = database->prepare("PRAGMA wal_checkpoint(TRUNCATE)", &cause);
    if (!checkpoint) return fail({path + ": " + cause, database->lastFailureMayPass()});
    if (checkpoint->step() != BRQSqliteStatement::Step::Row) return failed("its write-ahead log cannot be checkpointed");
    // The first column tells a checkpoint another connection kept from ending.
    if (checkpoint->columnText(0) != "0") return fail({path + ": its write-ahead log is in use by another connection", true});
    return true;
}

bool BRQSqliteDatabase::removeCompanions(const std::string& path, std::string* error) {
    for (const std::string& companion : companions(path)) {
        struct stat status {};
        if (::lstat(companion.c_str(), &status) != 0 || notOwnRegularFile(companion, status)) continue;
        if (::unlink(companion.c_str()) != 0 && errno != ENOENT) {
            if (error) *error = companion + ": " + std::strerror(errno);
            return false;
        }
    }
    return true;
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

std::optional<std::vector<std::string>> BRQSqliteDatabase::columnsOf(const std::string& table, std::string* error) {
    const auto fail = [&](std::string cause) -> std::optional<std::vector<std::string>> {
        if (error) *error = std::move(cause);
        return std::nullopt;
    };
    std::string cause;
    // Table names are compared ignoring letter case, as a statement naming the table finds it.
    const auto kind = prepare("select type from pragma_table_list where schema = 'main' and name = ?1 collate nocase", &cause);
    if (!kind) return fail(cause);
    kind->bindText(1, table);
    switch (kind->step()) {
    case BRQSqliteStatement::Step::Row:
        if (const std::string type = kind->columnText(0); type != "table")
            return fail(table + " is no ordinary table (" + type + ")");
        break;
    case BRQSqliteStatement::Step::Done:
        return fail("no such table: " + table);
    case BRQSqliteStatement::Step::Error:
        return fail(errorMessage());
    }
    const auto columns = prepare("select name, hidden from pragma_table_xinfo(?1, 'main')", &cause);
    if (!columns) return fail(cause);
    columns->bindText(1, table);
    std::vector<std::string> names;
    while (true) {
        switch (columns->step()) {
        case BRQSqliteStatement::Step::Row:
            // 1: hidden (of a virtual table); 2, 3: generated, computed as it is read or written.
            if (const std::string hidden = columns->columnText(1); hidden != "0") {
                return fail("the column \"" + columns->columnText(0) + "\" of " + table + " is " +
                            (hidden == "1" ? "hidden" : "generated"));
            }
            names.push_back(columns->columnText(0));
            break;
        case BRQSqliteStatement::Step::Done:
            return names;
        case BRQSqliteStatement::Step::Error:
            return fail(errorMessage());
        }
    }
}

std::string BRQSqliteDatabase::quotedName(std::string_view name) {
    std::string quoted = "\"";
    for (const char c : name) {
        quoted += c;
        if (c == '"') quoted += '"';
    }
    return quoted + "\"";
}
