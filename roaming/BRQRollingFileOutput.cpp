#include "BRQRollingFileOutput.h"

#include "UnreadableFile.h"

#include <spdlog/common.h>
#include <spdlog/details/file_helper.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

constexpr mode_t kOwnerOnly = 0600;

// The descriptor of the regular file at `path`, opened for appending without waiting and without
// following a link; -1 with the cause in `error` (and `notAFile` set when something other than a
// regular file stands there).
int openRegular(const std::string& path, int extraFlags, bool* notAFile, std::string* error) {
    *notAFile = false;
    const int flags = O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC | extraFlags;
    const int fd = ::open(path.c_str(), flags, kOwnerOnly);
    if (fd < 0) {
        // A link, and a named pipe or a socket nobody reads.
        *notAFile = errno == ELOOP || errno == ENXIO;
        if (errno == ELOOP) *error = path + " is a symbolic link";
        else if (errno == ENXIO) *error = path + " is no regular file";
        else *error = path + ": " + std::strerror(errno);
        return -1;
    }
    struct stat status {};
    if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode)) return fd;
    *notAFile = true;
    *error = path + " is no regular file";
    ::close(fd);
    return -1;
}

}  // namespace

std::shared_ptr<BRQRollingFileOutput> BRQRollingFileOutput::open(const std::string& path, std::size_t maximumSize,
                                                                 std::string* error) {
    auto output = std::make_shared<BRQRollingFileOutput>(path, maximumSize);
    std::string cause;
    if (!output->openFile(false, &cause)) {
        if (error) *error = cause;
        return nullptr;
    }
    return output;
}

std::string BRQRollingFileOutput::backupPath(const std::string& path) {
    const auto [base, extension] = spdlog::details::file_helper::split_by_extension(path);
    return base + ".1" + extension;
}

BRQRollingFileOutput::BRQRollingFileOutput(const std::string& path, std::size_t maximumSize)
    : path_(path), maximumSize_(maximumSize) {}

BRQRollingFileOutput::~BRQRollingFileOutput() {
    if (fd_ >= 0) ::close(fd_);
}

bool BRQRollingFileOutput::openFile(bool truncate, std::string* error) {
    if (fd_ >= 0) ::close(fd_);
    bool notAFile = false;
    fd_ = openRegular(path_, truncate ? O_TRUNC : 0, &notAFile, error);
    // What is no regular file is moved out of the way and a new file started in its place (made
    // anew: whatever takes the path meanwhile is not written to).
    if (fd_ < 0 && notAFile && fnd::UnreadableFile::setAside(path_, "roaming log", *error))
        fd_ = openRegular(path_, O_EXCL, &notAFile, error);
    if (fd_ < 0) return false;
    struct stat status {};
    ::fstat(fd_, &status);
    size_ = static_cast<std::size_t>(status.st_size);
    return true;
}

void BRQRollingFileOutput::rollOver() {
    ::close(fd_);
    fd_ = -1;
    std::string error;
    if (std::rename(path_.c_str(), backupPath(path_).c_str()) != 0) {
        // The file is started again rather than let grow past its size.
        const std::string cause = std::strerror(errno);
        if (!openFile(true, &error)) spdlog::throw_spdlog_ex("roaming log cannot be started again: " + error);
        spdlog::throw_spdlog_ex("roaming log cannot be rolled over to " + backupPath(path_) + ": " + cause);
    }
    if (!openFile(false, &error)) spdlog::throw_spdlog_ex("roaming log cannot be started again: " + error);
}

void BRQRollingFileOutput::sink_it_(const spdlog::details::log_msg& message) {
    spdlog::memory_buf_t line;
    formatter_->format(message, line);
    if (fd_ >= 0 && size_ > 0 && size_ + line.size() > maximumSize_) rollOver();
    // A roll-over that failed to start the new file tries again with each line.
    if (std::string error; fd_ < 0 && !openFile(false, &error))
        spdlog::throw_spdlog_ex("roaming log cannot be opened: " + error);
    const char* bytes = line.data();
    std::size_t left = line.size();
    while (left > 0) {
        const ssize_t written = ::write(fd_, bytes, left);
        if (written < 0 && errno == EINTR) continue;
        if (written < 0) spdlog::throw_spdlog_ex("roaming log cannot be written: " + path_, errno);
        bytes += written;
        left -= static_cast<std::size_t>(written);
    }
    size_ += line.size();
}
