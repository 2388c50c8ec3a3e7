#include "DiskFlush.h"

#include "TestingWatch.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace fnd {

namespace {

TestingWatch<int(DiskFlush::Kind, int)> flushWatch;

// The watch's answer for this flush: 0 to go on, kLeaveOut to leave it out, else the cause to
// fail with.
int watch(DiskFlush::Kind kind, int fd) {
    const auto watch = flushWatch.current();
    return watch ? (*watch)(kind, fd) : 0;
}

}  // namespace

bool DiskFlush::data(int fd) {
    const int cause = watch(Kind::FileData, fd);
    if (cause == kLeaveOut) return true;
    if (cause != 0) {
        errno = cause;
        return false;
    }
    return ::fdatasync(fd) == 0;
}

bool DiskFlush::folder(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    int cause = watch(Kind::Folder, fd);
    if (cause == kLeaveOut) {
        cause = 0;
    } else if (cause == 0 && ::fsync(fd) != 0) {
        cause = errno;
    }
    ::close(fd);
    errno = cause;
    return cause == 0;
}

void DiskFlush::watchForTesting(Watcher watcher) { flushWatch.set(std::move(watcher)); }

}  // namespace fnd
