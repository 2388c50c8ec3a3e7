#include "DiskFlush.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <mutex>
#include <utility>

namespace fnd {

namespace {

std::mutex watcherMutex;
std::shared_ptr<const DiskFlush::Watcher> watcher;

// The watcher's answer for this flush: 0 to go on, kLeaveOut to leave it out, else the cause to
// fail with.
int watch(DiskFlush::Kind kind, int fd) {
    std::shared_ptr<const DiskFlush::Watcher> current;
    {
        std::lock_guard lock(watcherMutex);
        current = watcher;
    }
    return current ? (*current)(kind, fd) : 0;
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

void DiskFlush::watchForTesting(Watcher next) {
    std::lock_guard lock(watcherMutex);
    watcher = next ? std::make_shared<const Watcher>(std::move(next)) : nullptr;
}

}  // namespace fnd
