#include "HomeLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

namespace fnd {

namespace {

constexpr mode_t kOwnerOnly = 0600;

std::nullopt_t fail(std::string* error, HomeLock::Failure* failure, HomeLock::Failure why, std::string message) {
    if (error != nullptr) *error = std::move(message);
    if (failure != nullptr) *failure = why;
    return std::nullopt;
}

}  // namespace

std::optional<HomeLock> HomeLock::take(const std::string& root, std::string* error, Failure* failure) {
    const std::string path = root + "/" + kFileName;
    const auto unusable = [&](const std::string& what) {
        return fail(error, failure, Failure::Unusable, "cannot lock the home: " + what);
    };
    // A file removed or replaced between its open and its lock is no longer the home's lock: the
    // lock is taken again on the file the name leads to then.
    for (;;) {
        // Not blocking: a named pipe put in the file's place is refused below instead of waited on.
        const int descriptor =
            ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, kOwnerOnly);
        if (descriptor < 0) {
            return unusable(errno == ELOOP ? "\"" + path + "\" is a symbolic link"
                                           : "\"" + path + "\": " + std::strerror(errno));
        }
        HomeLock lock(descriptor);
        struct stat status {};
        if (::fstat(descriptor, &status) != 0) return unusable("\"" + path + "\": " + std::strerror(errno));
        if (!S_ISREG(status.st_mode)) return unusable("\"" + path + "\" is no regular file");
        // A file of other names is another's too: neither its modes nor its lock are the home's.
        if (status.st_nlink > 1) return unusable("\"" + path + "\" is a hard link");
        if ((status.st_mode & 077) != 0 && ::fchmod(descriptor, kOwnerOnly) != 0)
            return unusable("\"" + path + "\" is open to others and cannot be made owner-only: " + std::strerror(errno));
        int locked;
        do {
            locked = ::flock(descriptor, LOCK_EX | LOCK_NB);
        } while (locked != 0 && errno == EINTR);
        if (locked != 0) {
            if (errno == EWOULDBLOCK)
                return fail(error, failure, Failure::InUse,
                            "the home \"" + root + "\" is in use by another program (it holds \"" + path + "\")");
            return unusable("\"" + path + "\": " + std::strerror(errno));
        }
        struct stat named {};
        if (::lstat(path.c_str(), &named) != 0) {
            if (errno == ENOENT) continue;
            return unusable("\"" + path + "\": " + std::strerror(errno));
        }
        if (named.st_dev == status.st_dev && named.st_ino == status.st_ino) return lock;
    }
}

HomeLock::HomeLock(HomeLock&& other) noexcept : descriptor_(std::exchange(other.descriptor_, -1)) {}

HomeLock& HomeLock::operator=(HomeLock&& other) noexcept {
    if (this != &other) {
        if (descriptor_ >= 0) ::close(descriptor_);
        descriptor_ = std::exchange(other.descriptor_, -1);
    }
    return *this;
}

HomeLock::~HomeLock() {
    if (descriptor_ >= 0) ::close(descriptor_);
}

}  // namespace fnd
