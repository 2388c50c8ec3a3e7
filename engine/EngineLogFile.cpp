#include "EngineLogFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

EngineLogFile& EngineLogFile::shared()
{
    static EngineLogFile instance;
    return instance;
}

EngineLogFile::~EngineLogFile()
{
    close();
}

void EngineLogFile::append(const std::string& path, const char* text, std::size_t length)
{
    std::lock_guard lock(mutex_);
    if (!holds(path)) {
        close();
        // The mode fopen's "a+" gives a file it creates.
        descriptor_ = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
        if (descriptor_ < 0) return;
        struct stat status {};
        if (::fstat(descriptor_, &status) != 0) {
            close();
            return;
        }
        path_ = path;
        device_ = status.st_dev;
        inode_ = status.st_ino;
    }
    while (length > 0) {
        const ssize_t written = ::write(descriptor_, text, length);
        if (written < 0) {
            if (errno == EINTR) continue;
            return;
        }
        text += written;
        length -= static_cast<std::size_t>(written);
    }
}

bool EngineLogFile::holds(const std::string& path) const
{
    if (descriptor_ < 0 || path != path_) return false;
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 && status.st_dev == device_ && status.st_ino == inode_;
}

void EngineLogFile::close()
{
    if (descriptor_ >= 0) ::close(descriptor_);
    descriptor_ = -1;
    path_.clear();
}
