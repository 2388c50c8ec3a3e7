#include "BRQSqliteOpenedFile.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>

namespace {

constexpr const char* kVfsName = "brq-opened-file";
constexpr const char* kDescriptorParameter = "fd";

// The byte ranges SQLite's Unix VFS locks (its default pending byte, at 1 GiB).
constexpr off_t kPendingByte = 0x40000000;
constexpr off_t kReservedByte = kPendingByte + 1;
constexpr off_t kSharedFirst = kPendingByte + 2;
constexpr off_t kSharedSize = 510;

struct OpenedFile {
    sqlite3_file base;  // first, as SQLite's file objects begin
    int fd;
    int lock;  // SQLITE_LOCK_NONE ... SQLITE_LOCK_EXCLUSIVE
};

OpenedFile& opened(sqlite3_file* file) { return *reinterpret_cast<OpenedFile*>(file); }

sqlite3_vfs* unixVfs() {
    static sqlite3_vfs* const vfs = sqlite3_vfs_find("unix");
    return vfs;
}

// Sets (F_RDLCK, F_WRLCK) or clears (F_UNLCK) a lock of the open file description on a range,
// without waiting. False when another holds a conflicting lock or the lock cannot be had.
bool setLock(int fd, short type, off_t start, off_t length) {
    struct flock range {};
    range.l_type = type;
    range.l_whence = SEEK_SET;
    range.l_start = start;
    range.l_len = length;
    int result;
    do {
        result = ::fcntl(fd, F_OFD_SETLK, &range);
    } while (result != 0 && errno == EINTR);
    return result == 0;
}

// ---- The main file ----

int closeFile(sqlite3_file* file) {
    OpenedFile& self = opened(file);
    if (self.fd >= 0) ::close(self.fd);
    self.fd = -1;
    return SQLITE_OK;
}

int readFile(sqlite3_file* file, void* buffer, int amount, sqlite3_int64 offset) {
    auto* bytes = static_cast<char*>(buffer);
    int done = 0;
    while (done < amount) {
        const ssize_t count = ::pread(opened(file).fd, bytes + done, static_cast<std::size_t>(amount - done), offset + done);
        if (count < 0 && errno == EINTR) continue;
        if (count < 0) return SQLITE_IOERR_READ;
        if (count == 0) break;
        done += static_cast<int>(count);
    }
    if (done == amount) return SQLITE_OK;
    // SQLite reads past the end of a file as zeros, when told so.
    std::memset(bytes + done, 0, static_cast<std::size_t>(amount - done));
    return SQLITE_IOERR_SHORT_READ;
}

int writeFile(sqlite3_file* file, const void* buffer, int amount, sqlite3_int64 offset) {
    const auto* bytes = static_cast<const char*>(buffer);
    int done = 0;
    while (done < amount) {
        const ssize_t count = ::pwrite(opened(file).fd, bytes + done, static_cast<std::size_t>(amount - done), offset + done);
        if (count < 0 && errno == EINTR) continue;
        if (count < 0) return errno == ENOSPC ? SQLITE_FULL : SQLITE_IOERR_WRITE;
        done += static_cast<int>(count);
    }
    return SQLITE_OK;
}

int truncateFile(sqlite3_file* file, sqlite3_int64 size) {
    return ::ftruncate(opened(file).fd, static_cast<off_t>(size)) == 0 ? SQLITE_OK : SQLITE_IOERR_TRUNCATE;
}

int syncFile(sqlite3_file* file, int) {
    return ::fdatasync(opened(file).fd) == 0 ? SQLITE_OK : SQLITE_IOERR_FSYNC;
}

int fileSize(sqlite3_file* file, sqlite3_int64* size) {
    struct stat status {};
    if (::fstat(opened(file).fd, &status) != 0) return SQLITE_IOERR_FSTAT;
    *size = status.st_size;
    return SQLITE_OK;
}

// The Unix VFS's protocol: a reader holds a read lock on the shared range, taken while it holds one
// on the pending byte (which a writer about to commit holds for writing, to keep new readers out);
// a writer holds the reserved byte, then the pending byte and the whole shared range for writing.
int lockFile(sqlite3_file* file, int level) {
    OpenedFile& self = opened(file);
    if (level <= self.lock) return SQLITE_OK;
    if (self.lock == SQLITE_LOCK_NONE) {
        if (!setLock(self.fd, F_RDLCK, kPendingByte, 1)) return SQLITE_BUSY;
        const bool shared = setLock(self.fd, F_RDLCK, kSharedFirst, kSharedSize);
        setLock(self.fd, F_UNLCK, kPendingByte, 1);
        if (!shared) return SQLITE_BUSY;
        self.lock = SQLITE_LOCK_SHARED;
        if (level == SQLITE_LOCK_SHARED) return SQLITE_OK;
    }
    if (self.lock == SQLITE_LOCK_SHARED) {
        if (!setLock(self.fd, F_WRLCK, kReservedByte, 1)) return SQLITE_BUSY;
        self.lock = SQLITE_LOCK_RESERVED;
        if (level == SQLITE_LOCK_RESERVED) return SQLITE_OK;
    }
    if (self.lock < SQLITE_LOCK_PENDING) {
        if (!setLock(self.fd, F_WRLCK, kPendingByte, 1)) return SQLITE_BUSY;
        self.lock = SQLITE_LOCK_PENDING;
    }
    if (level == SQLITE_LOCK_EXCLUSIVE) {
        if (!setLock(self.fd, F_WRLCK, kSharedFirst, kSharedSize)) return SQLITE_BUSY;
        self.lock = SQLITE_LOCK_EXCLUSIVE;
    }
    return SQLITE_OK;
}

int unlockFile(sqlite3_file* file, int level) {
    OpenedFile& self = opened(file);
    if (level >= self.lock) return SQLITE_OK;
    if (level == SQLITE_LOCK_SHARED) {
        if (!setLock(self.fd, F_RDLCK, kSharedFirst, kSharedSize)) return SQLITE_IOERR_RDLOCK;
        setLock(self.fd, F_UNLCK, kPendingByte, 2);  // the pending and reserved bytes
    } else {
        setLock(self.fd, F_UNLCK, kPendingByte, kSharedFirst + kSharedSize - kPendingByte);
    }
    self.lock = level;
    return SQLITE_OK;
}

int checkReservedLock(sqlite3_file* file, int* reserved) {
    OpenedFile& self = opened(file);
    if (self.lock >= SQLITE_LOCK_RESERVED) {
        *reserved = 1;
        return SQLITE_OK;
    }
    struct flock range {};
    range.l_type = F_WRLCK;
    range.l_whence = SEEK_SET;
    range.l_start = kReservedByte;
    range.l_len = 1;
    if (::fcntl(self.fd, F_OFD_GETLK, &range) != 0) return SQLITE_IOERR_CHECKRESERVEDLOCK;
    *reserved = range.l_type != F_UNLCK;
    return SQLITE_OK;
}

int fileControl(sqlite3_file*, int, void*) { return SQLITE_NOTFOUND; }

int sectorSize(sqlite3_file*) { return 4096; }

int deviceCharacteristics(sqlite3_file*) { return 0; }

const sqlite3_io_methods kMainFileMethods = {
    1,  // no shared memory, no memory mapping
    closeFile,
    readFile,
    writeFile,
    truncateFile,
    syncFile,
    fileSize,
    lockFile,
    unlockFile,
    checkReservedLock,
    fileControl,
    sectorSize,
    deviceCharacteristics,
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
};

// ---- The VFS: the main file from the descriptor, the rest from the Unix VFS ----

int openFile(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* file, int flags, int* outFlags) {
    if ((flags & SQLITE_OPEN_MAIN_DB) == 0) return unixVfs()->xOpen(unixVfs(), name, file, flags, outFlags);
    file->pMethods = nullptr;
    const sqlite3_int64 given = sqlite3_uri_int64(name, kDescriptorParameter, -1);
    if (given < 0) return SQLITE_CANTOPEN;
    const int fd = ::fcntl(static_cast<int>(given), F_DUPFD_CLOEXEC, 3);
    if (fd < 0) return SQLITE_CANTOPEN;
    OpenedFile& self = opened(file);
    self.fd = fd;
    self.lock = SQLITE_LOCK_NONE;
    file->pMethods = &kMainFileMethods;
    if (outFlags != nullptr) *outFlags = flags;
    return SQLITE_OK;
}

int forwardDelete(sqlite3_vfs*, const char* name, int syncFolder) {
    return unixVfs()->xDelete(unixVfs(), name, syncFolder);
}
int forwardAccess(sqlite3_vfs*, const char* name, int flags, int* result) {
    return unixVfs()->xAccess(unixVfs(), name, flags, result);
}
int forwardFullPathname(sqlite3_vfs*, const char* name, int length, char* out) {
    return unixVfs()->xFullPathname(unixVfs(), name, length, out);
}
void* forwardDlOpen(sqlite3_vfs*, const char* name) { return unixVfs()->xDlOpen(unixVfs(), name); }
void forwardDlError(sqlite3_vfs*, int length, char* message) { unixVfs()->xDlError(unixVfs(), length, message); }
void (*forwardDlSym(sqlite3_vfs*, void* library, const char* symbol))(void) {
    return unixVfs()->xDlSym(unixVfs(), library, symbol);
}
void forwardDlClose(sqlite3_vfs*, void* library) { unixVfs()->xDlClose(unixVfs(), library); }
int forwardRandomness(sqlite3_vfs*, int length, char* out) { return unixVfs()->xRandomness(unixVfs(), length, out); }
int forwardSleep(sqlite3_vfs*, int microseconds) { return unixVfs()->xSleep(unixVfs(), microseconds); }
int forwardCurrentTime(sqlite3_vfs*, double* now) { return unixVfs()->xCurrentTime(unixVfs(), now); }
int forwardLastError(sqlite3_vfs*, int length, char* message) { return unixVfs()->xGetLastError(unixVfs(), length, message); }
int forwardCurrentTimeInt64(sqlite3_vfs*, sqlite3_int64* now) { return unixVfs()->xCurrentTimeInt64(unixVfs(), now); }

sqlite3_vfs makeVfs() {
    sqlite3_vfs vfs{};
    vfs.iVersion = 2;
    vfs.szOsFile = std::max(static_cast<int>(sizeof(OpenedFile)), unixVfs()->szOsFile);
    vfs.mxPathname = unixVfs()->mxPathname;
    vfs.zName = kVfsName;
    vfs.xOpen = openFile;
    vfs.xDelete = forwardDelete;
    vfs.xAccess = forwardAccess;
    vfs.xFullPathname = forwardFullPathname;
    vfs.xDlOpen = forwardDlOpen;
    vfs.xDlError = forwardDlError;
    vfs.xDlSym = forwardDlSym;
    vfs.xDlClose = forwardDlClose;
    vfs.xRandomness = forwardRandomness;
    vfs.xSleep = forwardSleep;
    vfs.xCurrentTime = forwardCurrentTime;
    vfs.xGetLastError = forwardLastError;
    vfs.xCurrentTimeInt64 = forwardCurrentTimeInt64;
    return vfs;
}

}  // namespace

const char* BRQSqliteOpenedFile::vfsName() {
    static sqlite3_vfs vfs = makeVfs();
    static std::once_flag registered;
    std::call_once(registered, [] { sqlite3_vfs_register(&vfs, 0); });
    return kVfsName;
}

std::string BRQSqliteOpenedFile::uri(const std::string& path, int fd) {
    // An absolute path follows an empty authority; in the path, what a URI reads as a query, a
    // fragment or an escape is escaped.
    std::string name = path.starts_with('/') ? "file://" : "file:";
    for (const char c : path) {
        if (c == '%' || c == '?' || c == '#') {
            char escaped[4];
            std::snprintf(escaped, sizeof escaped, "%%%02X", static_cast<unsigned char>(c));
            name += escaped;
        } else {
            name += c;
        }
    }
    return name + "?" + kDescriptorParameter + "=" + std::to_string(fd);
}
