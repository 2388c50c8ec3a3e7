#include "FileManager.h"

#include "BoundedRead.h"
#include "CrashRoad.h"
#include "DiskFlush.h"
#include "FlushGroup.h"
#include "Log.h"
#include "TestingWatch.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <random>
#include <system_error>

namespace fs = std::filesystem;

namespace fnd {

namespace {

bool fail(std::string* error, const std::string& what, const std::string& path, const std::string& cause) {
    if (error != nullptr) {
        *error = what + " \"" + path + "\": " + cause;
    }
    return false;
}

bool fail(std::string* error, const std::string& what, const std::string& path, const std::error_code& code) {
    return fail(error, what, path, code.message());
}

bool failErrno(std::string* error, const std::string& what, const std::string& path) {
    return fail(error, what, path, std::strerror(errno));
}

// What a file that is no regular one is, for messages.
std::string kindOf(mode_t mode) {
    if (S_ISLNK(mode)) return "a symbolic link";
    if (S_ISFIFO(mode)) return "a named pipe";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
    if (S_ISSOCK(mode)) return "a socket";
    return "a special file";
}

// Whether something is known to stand at `path`, not following a symbolic link.
bool existsNoFollow(const fs::path& path) {
    return FileManager::presence(path.string()) == FileManager::Presence::Present;
}

// Writes all of `bytes` to `fd`, resuming after interrupted or partial writes.
bool writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

constexpr std::string_view kTemporaryMark = ".tmp-";
constexpr std::size_t kTemporarySuffixLength = 16;

// The folder `path` lies in.
std::string folderOf(const std::string& path) {
    const fs::path file(path);
    return file.has_parent_path() ? file.parent_path().string() : std::string(".");
}

std::string temporarySibling(const fs::path& path) {
    static thread_local std::mt19937_64 random{std::random_device{}()};
    char suffix[kTemporarySuffixLength + 1];
    std::snprintf(suffix, sizeof suffix, "%016llx", static_cast<unsigned long long>(random()));
    return (path.parent_path() / ("." + path.filename().string() + std::string(kTemporaryMark) + suffix)).string();
}

// Whether `name` is one temporarySibling() makes: ".", a name, ".tmp-", 16 hexadecimal digits.
bool isTemporaryName(std::string_view name) {
    const std::size_t tail = kTemporaryMark.size() + kTemporarySuffixLength;
    if (name.size() < 2 + tail || name.front() != '.') return false;
    const std::string_view mark = name.substr(name.size() - tail, kTemporaryMark.size());
    const std::string_view suffix = name.substr(name.size() - kTemporarySuffixLength);
    return mark == kTemporaryMark && std::all_of(suffix.begin(), suffix.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
           });
}

constexpr mode_t kFileMode = 0600;
constexpr mode_t kFolderMode = 0700;

constexpr std::string_view kAsideMark = ".unreadable";

// The name of the file set aside as `name` (FileManager::setAside): "NAME.unreadable", or
// "NAME.unreadable-N" with N from 2 on; nothing for any other name.
std::optional<std::string_view> asideOf(std::string_view name) {
    const std::size_t mark = name.rfind(kAsideMark);
    if (mark == std::string_view::npos || mark == 0) return std::nullopt;
    const std::string_view number = name.substr(mark + kAsideMark.size());
    if (!number.empty()) {
        const std::string_view digits = number.substr(1);
        const bool counted = number.front() == '-' && !digits.empty() && digits.front() != '0' && digits != "1" &&
                             std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; });
        if (!counted) return std::nullopt;
    }
    return name.substr(0, mark);
}

// Whether `path` is the placeholder of a set-aside cut short between its exclusive create and its
// rename (renameWithoutReplacing's fallback): empty (a file of no bytes, or a folder of nothing),
// of this process's user and owner-only, of the kind of the file it was to take the name for,
// which is still in its place. A placeholder so cut short holds nothing; a name of that form that
// holds anything may hold what was set aside, which only a person may judge.
bool isPlaceholderCutShort(const fs::path& path) {
    const std::string name = path.filename().string();
    const std::optional<std::string_view> store = asideOf(name);
    if (!store) return false;
    struct stat placeholder {};
    struct stat original {};
    if (::lstat(path.c_str(), &placeholder) != 0 || ::lstat((path.parent_path() / *store).c_str(), &original) != 0)
        return false;
    const bool file = S_ISREG(placeholder.st_mode) && placeholder.st_size == 0 && S_ISREG(original.st_mode);
    const bool folder = S_ISDIR(placeholder.st_mode) && S_ISDIR(original.st_mode);
    return (file || folder) && placeholder.st_uid == ::geteuid() && (placeholder.st_mode & 077) == 0;
}

// The files kept from writes (FileManager::keepFromWrites), with why.
class KeptFiles {
public:
    static KeptFiles& shared() {
        static KeptFiles instance;
        return instance;
    }
    void keep(const std::string& path, const std::string& cause) {
        const CrashRoad::Lock lock(mutex_);
        causes_.insert_or_assign(path, cause);
    }
    void release(const std::string& path) {
        const CrashRoad::Lock lock(mutex_);
        causes_.erase(path);
    }
    // Why the file at `path` is kept; nothing when it is not. On the crash road, a list that
    // cannot be looked at in time keeps every file.
    std::optional<std::string> cause(const std::string& path) {
        const CrashRoad::Lock lock(mutex_);
        if (!lock.owns()) return "the files kept from writes cannot be looked at now";
        const auto found = causes_.find(path);
        if (found == causes_.end()) return std::nullopt;
        return found->second;
    }

private:
    CrashRoad::Mutex mutex_{"kept files"};
    std::map<std::string, std::string> causes_;
};

// Renames `from` to `to` unless something is at `to` (then fails with EEXIST). Where the file
// system cannot rename without replacing (EINVAL, or ENOSYS from an old kernel), `to` is first
// taken exclusively by an empty file or folder of the kind `from` is, which the rename replaces.
bool renameWithoutReplacing(const std::string& from, const std::string& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
    if (errno != EINVAL && errno != ENOSYS) return false;
    struct stat status {};
    if (::lstat(from.c_str(), &status) != 0) return false;
    const bool folder = S_ISDIR(status.st_mode);
    if (folder) {
        if (::mkdir(to.c_str(), kFolderMode) != 0) return false;
    } else {
        const int fd = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, kFileMode);
        if (fd < 0) return false;
        ::close(fd);
    }
    if (::rename(from.c_str(), to.c_str()) == 0) return true;
    const int cause = errno;
    if (folder) {
        ::rmdir(to.c_str());
    } else {
        ::unlink(to.c_str());
    }
    errno = cause;
    return false;
}

// Renames the files of a group, named by what follows `path` in their names, to the same names
// after `aside`, in order. When one cannot be renamed (its name in `failed`, the cause in errno),
// those moved go back in the reverse order: the first, the file, last, so that it is never back at
// its name without the files beside it.
bool renameGroup(const std::string& path, const std::string& aside, const std::vector<std::string>& group,
                 std::string* failed) {
    std::size_t moved = 0;
    while (moved < group.size() && renameWithoutReplacing(path + group[moved], aside + group[moved])) ++moved;
    if (moved == group.size()) return true;
    const int cause = errno;
    *failed = path + group[moved];
    while (moved > 0) {
        --moved;
        renameWithoutReplacing(aside + group[moved], path + group[moved]);
    }
    errno = cause;
    return false;
}

bool earlier(const timespec& a, const timespec& b) {
    return a.tv_sec < b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec < b.tv_nsec);
}

// The latest status change (not following links) of what stands at `path` followed by each of
// `suffixes`; nothing when nothing stands at any. A rename changes the status of what it moves.
std::optional<timespec> latestChange(const std::string& path, const std::vector<std::string>& suffixes) {
    std::optional<timespec> latest;
    for (const std::string& suffix : suffixes) {
        struct stat status {};
        if (::lstat((path + suffix).c_str(), &status) != 0) continue;
        if (!latest || earlier(*latest, status.st_ctim)) latest = status.st_ctim;
    }
    return latest;
}

// The name the file at `path` is set aside under at the `number`th try: "<path>.unreadable", then
// "<path>.unreadable-2", -3, ...
std::string asideName(const std::string& path, int number) {
    return path + ".unreadable" + (number == 1 ? std::string() : "-" + std::to_string(number));
}

// The name of the set-aside of the file at `path` that a kill cut short between its renames, which
// left at their old names the files beside named by `left` (suffixes of `suffixes`): of the groups
// set aside under the first `mostAsides` names that hold nothing at those files' names, the one set
// aside last, provided that was no earlier than those files last changed. Nothing when there is
// none: the files were left by a file gone otherwise, or came after every set-aside.
std::optional<std::string> cutShortSetAside(const std::string& path, const std::vector<std::string>& suffixes,
                                            const std::vector<std::string>& left, int mostAsides) {
    const std::optional<timespec> leftChanged = latestChange(path, left);
    if (!leftChanged) return std::nullopt;
    std::vector<std::string> members{""};
    members.insert(members.end(), suffixes.begin(), suffixes.end());
    std::optional<std::pair<timespec, std::string>> last;
    for (int attempt = 1; attempt <= mostAsides; ++attempt) {
        std::string aside = asideName(path, attempt);
        if (std::any_of(left.begin(), left.end(), [&](const std::string& suffix) { return existsNoFollow(aside + suffix); }))
            continue;
        const std::optional<timespec> setAsideAt = latestChange(aside, members);
        if (setAsideAt && !earlier(*setAsideAt, *leftChanged) && (!last || !earlier(*setAsideAt, last->first)))
            last.emplace(*setAsideAt, std::move(aside));
    }
    if (!last) return std::nullopt;
    return std::move(last->second);
}

// Copies the file or folder tree at `from` to the new path `to` (which must not exist), owner-only
// whatever the source's modes: files 0600 and flushed to disk, folders 0700. Symbolic links in the
// source are followed; one at `to` is never written through.
bool copyOwnerOnly(const fs::path& from, const fs::path& to, std::string* error) {
    std::error_code code;
    if (fs::is_directory(from, code)) {
        if (::mkdir(to.c_str(), kFolderMode) != 0) return failErrno(error, "Cannot copy to", to.string());
        for (fs::directory_iterator entries(from, code); !code && entries != fs::directory_iterator();
             entries.increment(code)) {
            if (!copyOwnerOnly(entries->path(), to / entries->path().filename(), error)) return false;
        }
        if (code) return fail(error, "Cannot copy", from.string(), code);
        return DiskFlush::folder(to.string()) || failErrno(error, "Cannot flush the folder", to.string());
    }
    const int source = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (source < 0) return failErrno(error, "Cannot copy", from.string());
    const int target = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, kFileMode);
    if (target < 0) {
        const int cause = errno;
        ::close(source);
        return fail(error, "Cannot copy to", to.string(), std::strerror(cause));
    }
    char buffer[64 * 1024];
    bool ok = true;
    for (;;) {
        const ssize_t count = ::read(source, buffer, sizeof buffer);
        if (count < 0 && errno == EINTR) continue;
        if (count <= 0) {
            ok = count == 0;
            break;
        }
        if (!writeAll(target, std::string_view(buffer, static_cast<std::size_t>(count)))) {
            ok = false;
            break;
        }
    }
    ok = ok && DiskFlush::data(target);
    const int cause = errno;
    ::close(source);
    if (::close(target) != 0 && ok) return failErrno(error, "Cannot copy to", to.string());
    return ok ? true : fail(error, "Cannot copy to", to.string(), std::strerror(cause));
}

TestingWatch<void(FileManager::Access, const std::string&)> accessWatch;

void noteAccess(FileManager::Access access, const std::string& path) {
    if (const auto watch = accessWatch.current()) (*watch)(access, path);
}

// How a replaced file is made durable: its data flushed before the rename and its folder after it,
// the folder's flush left to the thread's open flush group, or nothing flushed at all.
enum class Flush { Now, FolderByGroup, Never };

// Writes `bytes` to a temporary sibling of `path` (mode 0600) and renames it over `path`, unless
// they are more than a read takes or the file is kept from writes.
bool replace(const std::string& path, std::string_view bytes, Flush flush, std::string* error) {
    if (bytes.size() > FileManager::kReadLimit) {
        return fail(error, "Cannot write", path,
                    std::to_string(bytes.size()) + " bytes are more than the " + std::to_string(FileManager::kReadLimit) +
                        " a read takes; the old file is kept");
    }
    if (const std::optional<std::string> cause = KeptFiles::shared().cause(path)) {
        return fail(error, "Cannot write", path, "it is kept as it is (" + *cause + ")");
    }
    const std::string folder = folderOf(path);
    std::string temporary = temporarySibling(path);
    int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, kFileMode);
    if (fd < 0) {
        return failErrno(error, "Cannot write", path);
    }
    // The data is on disk before the rename publishes it, so that a power loss never finds the
    // new name over an empty file.
    bool ok = writeAll(fd, bytes) && (flush == Flush::Never || DiskFlush::data(fd));
    int cause = ok ? 0 : errno;
    if (::close(fd) != 0 && ok) {
        ok = false;
        cause = errno;
    }
    if (ok && ::rename(temporary.c_str(), path.c_str()) != 0) {
        ok = false;
        cause = errno;
    }
    if (!ok) {
        ::unlink(temporary.c_str());
        return fail(error, "Cannot write", path, std::strerror(cause));
    }
    if (flush == Flush::FolderByGroup) {
        FlushGroup::noteRename(folder);
    } else if (flush == Flush::Now && !DiskFlush::folder(folder)) {
        return failErrno(error, "Written but cannot flush the folder of", path);
    }
    return true;
}

// Flushes the data of the file at `path` to disk; a folder (or anything else that is no regular
// file) has none to flush.
bool flushDataOfFile(const std::string& path, std::string* error) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return errno == ELOOP || failErrno(error, "Cannot flush", path);
    struct stat status {};
    bool ok = ::fstat(fd, &status) == 0 && (!S_ISREG(status.st_mode) || DiskFlush::data(fd));
    const int cause = errno;
    ::close(fd);
    return ok || fail(error, "Cannot flush", path, std::strerror(cause));
}

// Flushes the folders of `paths` (each once), which makes the renames and creations in them
// durable; `what` heads the message of a failure.
bool flushFoldersOf(std::initializer_list<std::string> paths, const std::string& what, std::string* error) {
    std::vector<std::string> folders;
    for (const std::string& path : paths) {
        std::string folder = folderOf(path);
        if (std::find(folders.begin(), folders.end(), folder) != folders.end()) continue;
        if (!DiskFlush::folder(folder)) return failErrno(error, what, path);
        folders.push_back(std::move(folder));
    }
    return true;
}

// A plain read, or a private one: of a file the program keeps, which a symbolic link never stands
// for and which is made owner-only whatever it grants others.
enum class Reading { Plain, Private };

// Why opening `path` for `reading` failed with `cause` (an errno value), as readWhole reports it.
FileManager::ReadFailure openFailure(const std::string& path, Reading reading, int cause, std::string* error) {
    using ReadFailure = FileManager::ReadFailure;
    struct stat status {};
    const bool found = (reading == Reading::Private ? ::lstat(path.c_str(), &status) : ::stat(path.c_str(), &status)) == 0;
    if (!found && errno == ENOENT) {
        fail(error, "Cannot read", path, std::strerror(cause));
        return ReadFailure::Missing;
    }
    // What no open takes: a link not followed (ELOOP), a socket (ENXIO), modes that forbid it.
    if (found && !S_ISREG(status.st_mode) && !S_ISDIR(status.st_mode)) {
        fail(error, "Cannot read", path,
             std::string(std::strerror(cause)) + ": it is no regular file (" + kindOf(status.st_mode) + ")");
        return ReadFailure::Unreadable;
    }
    fail(error, "Cannot read", path, std::strerror(cause));
    return found && (cause == EACCES || cause == EPERM) ? ReadFailure::Unreadable : ReadFailure::Passing;
}

// The whole regular file at `path`, up to FileManager::kReadLimit.
std::optional<std::string> readWhole(const std::string& path, Reading reading, std::string* error,
                                     FileManager::ReadFailure* failure) {
    using ReadFailure = FileManager::ReadFailure;
    noteAccess(FileManager::Access::Read, path);
    // Opening never waits: a named pipe without a writer would hold a plain open for ever (and a
    // read of it, or of a device, as long as it pleases). What is no regular file is refused
    // before anything is read.
    const int fd = ::open(path.c_str(),
                          O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | (reading == Reading::Private ? O_NOFOLLOW : 0));
    if (fd < 0) {
        const ReadFailure why = openFailure(path, reading, errno, error);
        if (failure != nullptr) *failure = why;
        return std::nullopt;
    }
    const auto refuse = [&](ReadFailure why, const std::string& cause) {
        ::close(fd);
        fail(error, "Cannot read", path, cause);
        if (failure != nullptr) *failure = why;
        return std::nullopt;
    };
    struct stat status {};
    if (::fstat(fd, &status) != 0) return refuse(ReadFailure::Passing, std::strerror(errno));
    if (S_ISDIR(status.st_mode)) return refuse(ReadFailure::Unreadable, "it is a folder");
    if (!S_ISREG(status.st_mode))
        return refuse(ReadFailure::Unreadable, "it is no regular file (" + kindOf(status.st_mode) + ")");
    if (reading == Reading::Private && (status.st_mode & 077) != 0 && ::fchmod(fd, status.st_mode & 0700) != 0)
        Log::warning("Cannot make private \"" + path + "\": " + std::strerror(errno));
    BoundedRead read = BoundedRead::of(fd, static_cast<std::uint64_t>(std::max<off_t>(status.st_size, 0)),
                                       FileManager::kReadLimit);
    switch (read.outcome) {
    case BoundedRead::Outcome::Read: break;
    case BoundedRead::Outcome::PastLimit:
        return refuse(ReadFailure::Unreadable,
                      "it holds more than " + std::to_string(FileManager::kReadLimit) + " bytes, past any store kept");
    case BoundedRead::Outcome::Failed: return refuse(ReadFailure::Passing, std::strerror(read.error));
    }
    ::close(fd);
    return std::move(read.bytes);
}

}  // namespace

bool FileManager::exists(const std::string& path) {
    std::error_code code;
    return fs::exists(path, code);
}

FileManager::Presence FileManager::presence(const std::string& path) {
    struct stat status {};
    if (::lstat(path.c_str(), &status) == 0) return Presence::Present;
    return errno == ENOENT || errno == ENOTDIR ? Presence::Absent : Presence::Unknown;
}

bool FileManager::isDirectory(const std::string& path) {
    std::error_code code;
    return fs::is_directory(path, code);
}

bool FileManager::copy(const std::string& from, const std::string& to, std::string* error) {
    if (!exists(from)) {
        return fail(error, "Cannot copy", from, "no such file or folder");
    }
    if (existsNoFollow(to)) {
        return fail(error, "Cannot copy to", to, "it already exists");
    }
    // Built beside the target and renamed into place only if nothing took its name meanwhile, so
    // a crash never leaves half a copy under the target's name.
    const std::string staging = temporarySibling(to);
    if (!copyOwnerOnly(from, staging, error)) {
        std::error_code cleanup;
        fs::remove_all(staging, cleanup);
        return false;
    }
    if (::renameat2(AT_FDCWD, staging.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) != 0) {
        const int cause = errno;
        std::error_code cleanup;
        fs::remove_all(staging, cleanup);
        return fail(error, "Cannot copy to", to, cause == EEXIST ? "it already exists" : std::strerror(cause));
    }
    return flushFoldersOf({to}, "Copied but cannot flush the folder of", error);
}

bool FileManager::move(const std::string& from, const std::string& to, std::string* error) {
    if (!existsNoFollow(from)) {
        return fail(error, "Cannot move", from, "no such file or folder");
    }
    // A file's data is on disk before the rename publishes it under its new name, and the rename
    // is made durable by flushing the folders: a power loss finds the old file at `to` or the
    // whole new one, never the new name over an empty file.
    if (!flushDataOfFile(from, error)) return false;
    std::error_code code;
    fs::rename(from, to, code);
    if (!code) {
        return flushFoldersOf({to, from}, "Moved but cannot flush the folder of", error);
    }
    if (code != std::errc::cross_device_link) {
        return fail(error, "Cannot move to", to, code);
    }
    // Another file system: copy beside the target (flushed as it is made), swap it in, make that
    // durable and only then drop the source, so that a power loss leaves one of them whole.
    std::string staging = temporarySibling(to);
    if (!copyOwnerOnly(from, staging, error)) {
        std::error_code cleanup;
        fs::remove_all(staging, cleanup);
        return false;
    }
    fs::rename(staging, to, code);
    if (code) {
        std::error_code cleanup;
        fs::remove_all(staging, cleanup);
        return fail(error, "Cannot move to", to, code);
    }
    if (!flushFoldersOf({to}, "Moved but cannot flush the folder of", error)) return false;
    fs::remove_all(from, code);
    if (code) return fail(error, "Moved but cannot remove", from, code);
    return flushFoldersOf({from}, "Moved but cannot flush the folder of", error);
}

std::optional<std::string> FileManager::setAside(const std::string& path, std::string* error) {
    return setAside(path, {}, error);
}

std::optional<std::string> FileManager::setAside(const std::string& path, const std::vector<std::string>& suffixes,
                                                 std::string* error) {
    constexpr int kMostAsides = 1000;
    // What goes, by what follows the path in its name, in order: the file first, then the files
    // beside it. A kill between two renames then leaves at the file's name nothing, or the files
    // beside alone, never the file without them (a database without its journal, read as it stands).
    std::vector<std::string> group;
    const bool fileStands = existsNoFollow(path);
    if (fileStands) group.emplace_back();
    for (const std::string& suffix : suffixes)
        if (existsNoFollow(path + suffix)) group.push_back(suffix);
    if (group.empty()) {
        fail(error, "Cannot set aside", path, "no such file or folder");
        return std::nullopt;
    }
    // Files beside where nothing stands may be what a set-aside killed between its renames left:
    // they complete its group.
    if (!fileStands) {
        if (const std::optional<std::string> aside = cutShortSetAside(path, suffixes, group, kMostAsides)) {
            std::string failed;
            if (renameGroup(path, *aside, group, &failed)) return aside;
            if (errno != EEXIST) {
                failErrno(error, "Cannot set aside", failed);
                return std::nullopt;
            }
        }
    }
    for (int attempt = 1; attempt <= kMostAsides; ++attempt) {
        const std::string aside = asideName(path, attempt);
        // A name of the group taken (by an earlier group, or a lone file of that name) is another's:
        // files beside set aside under it would pass for that file's.
        if (existsNoFollow(aside) ||
            std::any_of(suffixes.begin(), suffixes.end(), [&](const std::string& suffix) { return existsNoFollow(aside + suffix); }))
            continue;
        std::string failed;
        if (renameGroup(path, aside, group, &failed)) return aside;
        if (errno != EEXIST) {
            failErrno(error, "Cannot set aside", failed);
            return std::nullopt;
        }
    }
    fail(error, "Cannot set aside", path, "every name beside it is taken");
    return std::nullopt;
}

std::optional<std::vector<std::string>> FileManager::setAsidesOf(const std::string& path, std::string* error) {
    const fs::path file(path);
    const fs::path folder = file.parent_path().empty() ? fs::path(".") : file.parent_path();
    if (!existsNoFollow(folder)) return std::vector<std::string>();
    const std::optional<std::vector<std::string>> names = contentsOfDirectory(folder.string(), error);
    if (!names) return std::nullopt;
    const std::string stored = file.filename().string();
    std::vector<std::string> asides;
    for (const std::string& name : *names)
        if (asideOf(name) == stored) asides.push_back(path + name.substr(stored.size()));
    return asides;
}

bool FileManager::remove(const std::string& path, std::string* error) {
    if (!existsNoFollow(path)) {
        return fail(error, "Cannot remove", path, "no such file or folder");
    }
    std::error_code code;
    fs::remove_all(path, code);
    return code ? fail(error, "Cannot remove", path, code) : true;
}

bool FileManager::createDirectories(const std::string& path, std::string* error) {
    if (path.empty()) {
        return fail(error, "Cannot create folder", path, "no path given");
    }
    // An owner-only folder already there is all that is asked for: one look, nothing written.
    struct stat status {};
    if (::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode) && (status.st_mode & 07777) == kFolderMode) {
        return true;
    }
    // Below the deepest folder that exists, each missing one is created owner-only.
    fs::path folder = fs::path(path).lexically_normal();
    if (!folder.has_filename()) folder = folder.parent_path();
    std::vector<fs::path> missing;
    while (!folder.empty() && !existsNoFollow(folder)) {
        missing.push_back(folder);
        const fs::path parent = folder.parent_path();
        if (parent == folder) break;
        folder = parent;
    }
    std::vector<std::string> created;
    for (auto next = missing.rbegin(); next != missing.rend(); ++next) {
        if (::mkdir(next->c_str(), kFolderMode) == 0) {
            created.push_back(next->string());
        } else if (errno != EEXIST) {
            return failErrno(error, "Cannot create folder", path);
        }
    }
    if (!isDirectory(path)) {
        return fail(error, "Cannot create folder", path, "a file is in the way");
    }
    // A folder is there for good once the folder holding it is flushed: without that, a power loss
    // can take it away with the files written in it, however durably they were written.
    for (const std::string& folder : created) {
        if (!DiskFlush::folder(folderOf(folder))) return failErrno(error, "Created but cannot flush the folder of", folder);
    }
    // An older version, or the phone, may have left it wider.
    return ::chmod(path.c_str(), kFolderMode) == 0 ? true : failErrno(error, "Cannot make private the folder", path);
}

std::optional<std::vector<std::string>> FileManager::contentsOfDirectory(const std::string& path,
                                                                         std::string* error) {
    noteAccess(Access::List, path);
    std::error_code code;
    fs::directory_iterator entries(path, code);
    if (code) {
        fail(error, "Cannot list folder", path, code);
        return std::nullopt;
    }
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : entries) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::optional<std::uint64_t> FileManager::fileSize(const std::string& path, std::string* error) {
    std::error_code code;
    std::uintmax_t size = fs::file_size(path, code);
    if (code) {
        fail(error, "Cannot get the size of", path, code);
        return std::nullopt;
    }
    return static_cast<std::uint64_t>(size);
}

std::optional<std::string> FileManager::readFile(const std::string& path, std::string* error) {
    return readWhole(path, Reading::Plain, error, nullptr);
}

std::optional<std::string> FileManager::readPrivateFile(const std::string& path, std::string* error,
                                                        ReadFailure* failure) {
    return readWhole(path, Reading::Private, error, failure);
}

std::optional<std::vector<std::uint8_t>> FileManager::readBytes(const std::string& path, std::string* error) {
    std::optional<std::string> contents = readFile(path, error);
    if (!contents) {
        return std::nullopt;
    }
    return std::vector<std::uint8_t>(contents->begin(), contents->end());
}

bool FileManager::writeAtomically(const std::string& path, std::string_view bytes, std::string* error) {
    // Inside a flush group the group's end makes the rename durable.
    return replace(path, bytes, FlushGroup::isOpen() ? Flush::FolderByGroup : Flush::Now, error);
}

bool FileManager::writeCacheAtomically(const std::string& path, std::string_view bytes, std::string* error) {
    return replace(path, bytes, Flush::Never, error);
}

bool FileManager::writeAtomically(const std::string& path, const std::vector<std::uint8_t>& bytes,
                                  std::string* error) {
    return writeAtomically(path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), error);
}

void FileManager::keepFromWrites(const std::string& path, const std::string& cause) {
    KeptFiles::shared().keep(path, cause);
}

void FileManager::releaseFromWrites(const std::string& path) { KeptFiles::shared().release(path); }

bool FileManager::isKeptFromWrites(const std::string& path) { return KeptFiles::shared().cause(path).has_value(); }

std::size_t FileManager::removeStaleTemporaries(const std::string& folder, int depth, std::string* error) {
    std::size_t removed = 0;
    std::error_code code;
    fs::recursive_directory_iterator entries(folder, fs::directory_options::skip_permission_denied, code);
    if (code == std::errc::no_such_file_or_directory) return 0;
    noteAccess(Access::List, folder);
    if (code) {
        fail(error, "Cannot look for temporaries in", folder, code);
        return 0;
    }
    for (; entries != fs::recursive_directory_iterator(); entries.increment(code)) {
        if (code) {
            fail(error, "Cannot look for temporaries in", folder, code);
            break;
        }
        const fs::directory_entry& entry = *entries;
        if (isPlaceholderCutShort(entry.path())) {
            // A folder is removed only while it is empty.
            const bool folder = entry.is_directory(code);
            if (folder) entries.disable_recursion_pending();
            if ((folder ? ::rmdir(entry.path().c_str()) : ::unlink(entry.path().c_str())) == 0) {
                ++removed;
            } else if (errno != ENOTEMPTY && errno != EEXIST) {
                failErrno(error, "Cannot remove the placeholder", entry.path().string());
            }
            continue;
        }
        if (entry.is_directory(code)) {
            // A link to a folder is not followed.
            if (!entry.is_symlink(code) && entries.depth() < depth) {
                noteAccess(Access::List, entry.path().string());
            } else {
                entries.disable_recursion_pending();
            }
            continue;
        }
        if (!entry.is_regular_file(code) || !isTemporaryName(entry.path().filename().string())) continue;
        if (fs::remove(entry.path(), code)) {
            ++removed;
        } else if (code) {
            fail(error, "Cannot remove the temporary", entry.path().string(), code);
        }
    }
    return removed;
}

void FileManager::watchForTesting(AccessWatcher watcher) {
    accessWatch.set(std::move(watcher));
}

}  // namespace fnd
