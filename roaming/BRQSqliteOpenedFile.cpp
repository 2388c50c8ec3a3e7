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

struct OpenedFile {
    sqlite3_file base;  // first, as SQLite's file objects begin
    int fd;
};

OpenedFile& opened(sqlite3_file* file) { return *reinterpret_cast<OpenedFile*>(file); }

sqlite3_vfs* unixVfs() {
    static sqlite3_vfs* const vfs = sqlite3_vfs_find("unix");
    return vfs;
}

// ---- The main file: read only, never changed while it is read ----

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

int refuseWrite(sqlite3_file*, const void*, int, sqlite3_int64) { return SQLITE_READONLY; }

int refuseTruncate(sqlite3_file*, sqlite3_int64) { return SQLITE_READONLY; }

int refuseSync(sqlite3_file*, int) { return SQLITE_READONLY; }

int fileSize(sqlite3_file* file, sqlite3_int64* size) {
    struct stat status {};
    if (::fstat(opened(file).fd, &status) != 0) return SQLITE_IOERR_FSTAT;
    *size = status.st_size;
    return SQLITE_OK;
}

// Nothing changes an immutable file while it is read: there is nothing to lock against (SQLite
// asks for no lock on one).
int lockFile(sqlite3_file*, int) { return SQLITE_OK; }

int checkReservedLock(sqlite3_file*, int* reserved) {
    *reserved = 0;
    return SQLITE_OK;
}

int fileControl(sqlite3_file*, int, void*) { return SQLITE_NOTFOUND; }

int sectorSize(sqlite3_file*) { return 4096; }

int deviceCharacteristics(sqlite3_file*) { return SQLITE_IOCAP_IMMUTABLE; }

const sqlite3_io_methods kMainFileMethods = {
    1,  // no shared memory, no memory mapping
    closeFile,
    readFile,
    refuseWrite,
    refuseTruncate,
    refuseSync,
    fileSize,
    lockFile,
    lockFile,
    checkReservedLock,
    fileControl,
    sectorSize,
    deviceCharacteristics,
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
};

// ---- The VFS: the main file from the descriptor, temporary files from the Unix VFS ----

int openFile(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* file, int flags, int* outFlags) {
    file->pMethods = nullptr;
    // A temporary file has no name; a journal or a write-ahead log beside the database is never
    // opened, and SQLite asks for none beside an immutable one.
    if ((flags & SQLITE_OPEN_MAIN_DB) == 0) {
        return name == nullptr ? unixVfs()->xOpen(unixVfs(), name, file, flags, outFlags) : SQLITE_CANTOPEN;
    }
    if ((flags & SQLITE_OPEN_READONLY) == 0 || !sqlite3_uri_boolean(name, "immutable", 0)) return SQLITE_CANTOPEN;
    const sqlite3_int64 given = sqlite3_uri_int64(name, kDescriptorParameter, -1);
    if (given < 0) return SQLITE_CANTOPEN;
    const int fd = ::fcntl(static_cast<int>(given), F_DUPFD_CLOEXEC, 3);
    if (fd < 0) return SQLITE_CANTOPEN;
    opened(file).fd = fd;
    file->pMethods = &kMainFileMethods;
    if (outFlags != nullptr) *outFlags = flags;
    return SQLITE_OK;
}

// Nothing beside the database is looked at or removed.
int refuseDelete(sqlite3_vfs*, const char*, int) { return SQLITE_IOERR_DELETE; }
int answerAbsent(sqlite3_vfs*, const char*, int, int* result) {
    *result = 0;
    return SQLITE_OK;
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
    vfs.xDelete = refuseDelete;
    vfs.xAccess = answerAbsent;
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
    return name + "?immutable=1&" + kDescriptorParameter + "=" + std::to_string(fd);
}
