#include "EngineLogFile.h"

#include "Console.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace {

constexpr mode_t kOwnerOnly = 0600;

// Writes all `length` bytes of `bytes` to `descriptor`, as far as the descriptor takes them.
void writeAll(int descriptor, const char* bytes, std::size_t length)
{
    const char* next = bytes;
    std::size_t left = length;
    while (left > 0) {
        const ssize_t written = ::write(descriptor, next, left);
        if (written < 0) {
            if (errno == EINTR) continue;
            return;
        }
        next += written;
        left -= static_cast<std::size_t>(written);
    }
}

}  // namespace

EngineLogFile& EngineLogFile::shared()
{
    static EngineLogFile instance;
    return instance;
}

EngineLogFile::~EngineLogFile()
{
    std::lock_guard lock(mutex_);
    flushConsoleLocked();
    closeLocked();
}

void EngineLogFile::setPath(const std::string& path)
{
    std::lock_guard lock(mutex_);
    if (path == path_) return;
    closeLocked();
    path_ = path;
}

void EngineLogFile::append(const char* text, std::size_t length, bool toConsole)
{
    std::lock_guard lock(mutex_);
    if (!path_.empty() && (descriptor_ >= 0 || openLocked())) writeAll(descriptor_, text, length);
    if (!toConsole) return;
    console_.append(text, length);
    if (console_.size() >= FlushSize) flushConsoleLocked();
}

void EngineLogFile::appendConsole(const char* text, std::size_t length)
{
    std::lock_guard lock(mutex_);
    console_.append(text, length);
    if (console_.size() >= FlushSize) flushConsoleLocked();
}

void EngineLogFile::flush()
{
    std::lock_guard lock(mutex_);
    flushConsoleLocked();
    if (descriptor_ >= 0 && !holdsLocked()) closeLocked();
}

void EngineLogFile::flushConsoleLocked()
{
    if (console_.empty()) return;
    fnd::Console::write(console_, fnd::Console::Priority::Debug);
    console_.clear();
}

bool EngineLogFile::holdsLocked() const
{
    if (descriptor_ < 0) return false;
    struct stat status {};
    return ::stat(path_.c_str(), &status) == 0 && status.st_dev == device_ && status.st_ino == inode_;
}

bool EngineLogFile::openLocked()
{
    // Opening never waits: a named pipe at the path would hold a plain open for ever. Only a regular
    // file is written to.
    descriptor_ = ::open(path_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, kOwnerOnly);
    if (descriptor_ < 0) return false;
    struct stat status {};
    // The umask may have taken bits from the mode, and a file left by an older version may have
    // group or other bits: either way the log ends up owner-only.
    if (::fstat(descriptor_, &status) != 0 || !S_ISREG(status.st_mode) ||
        ((status.st_mode & 07777) != kOwnerOnly && ::fchmod(descriptor_, kOwnerOnly) != 0)) {
        closeLocked();
        return false;
    }
    device_ = status.st_dev;
    inode_ = status.st_ino;
    return true;
}

void EngineLogFile::closeLocked()
{
    if (descriptor_ >= 0) ::close(descriptor_);
    descriptor_ = -1;
}
