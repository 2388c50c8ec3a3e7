#include "FileIdentity.h"

#include <sys/stat.h>

namespace fnd {

std::optional<FileIdentity> FileIdentity::of(const std::string& path) {
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) return std::nullopt;
    return FileIdentity{path, status.st_dev, status.st_ino, status.st_size, status.st_mtim, status.st_ctim};
}

timespec FileIdentity::coarseNow() {
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME_COARSE, &now);
    return now;
}

namespace {

bool same(const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

bool earlier(const timespec& a, const timespec& b) {
    return a.tv_sec < b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec < b.tv_nsec);
}

}  // namespace

bool FileIdentity::operator==(const FileIdentity& other) const {
    return path == other.path && device == other.device && inode == other.inode && size == other.size &&
           same(modified, other.modified) && same(changed, other.changed);
}

bool FileIdentity::changedBefore(const timespec& moment) const {
    return earlier(modified, moment) && earlier(changed, moment);
}

}  // namespace fnd
