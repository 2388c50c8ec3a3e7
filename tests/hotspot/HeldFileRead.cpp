#include "HeldFileRead.h"

#include "LoopSpin.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <stdexcept>

namespace screen_test {

HeldFileRead::HeldFileRead(std::string path) : path_(std::move(path)) {
    if (::mkfifo(path_.c_str(), 0600) != 0)
        throw std::runtime_error("no pipe at " + path_ + ": " + std::strerror(errno));
    // Opened for reading and writing, a pipe's end opens at once, with no reader yet.
    writingEnd_ = ::open(path_.c_str(), O_RDWR | O_CLOEXEC);
    if (writingEnd_ < 0) throw std::runtime_error("the pipe at " + path_ + " did not open: " + std::strerror(errno));
    limit_ = std::thread([this] {
        std::unique_lock lock(mutex_);
        released_.wait_for(lock, test_support::kWaitLimit, [this] { return writingEnd_ < 0; });
        releaseLocked();
    });
}

HeldFileRead::~HeldFileRead() {
    release();
    limit_.join();
}

void HeldFileRead::release() {
    {
        std::lock_guard lock(mutex_);
        releaseLocked();
    }
    released_.notify_all();
}

bool HeldFileRead::awaitReader() const {
    int writingEnd;
    struct stat pipe {};
    {
        std::lock_guard lock(mutex_);
        writingEnd = writingEnd_;
        if (writingEnd < 0 || ::fstat(writingEnd, &pipe) != 0) return false;
    }
    // Every descriptor this process holds on the pipe but the writing end is a reader's.
    const auto readerOpen = [&] {
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", error)) {
            struct stat file {};
            if (entry.path().filename() != std::to_string(writingEnd) && ::stat(entry.path().c_str(), &file) == 0 &&
                file.st_dev == pipe.st_dev && file.st_ino == pipe.st_ino)
                return true;
        }
        return false;
    };
    return test_support::waitUntil(readerOpen);
}

void HeldFileRead::releaseLocked() {
    if (writingEnd_ < 0) return;
    // A reader still to come opens the empty file; one in the pipe reads its end once the writing
    // end is closed.
    const std::string empty = path_ + ".empty";
    const int file = ::open(empty.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (file < 0 || ::close(file) != 0 || ::rename(empty.c_str(), path_.c_str()) != 0)
        ADD_FAILURE() << "no empty file in place of the pipe at " << path_ << ": " << std::strerror(errno);
    ::close(writingEnd_);
    writingEnd_ = -1;
}

}  // namespace screen_test
