#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace test_support {

// Named pipes put where files are expected, for tests of readers that must never wait on one (a
// pipe nobody writes to holds a plain open, or a read, for ever). A reader that waits on one anyway
// is let go once `limit` has passed: from then on, until the object goes, each pipe still at its
// path is opened for writing and closed again, over and over, which ends a waiting open and then
// the read. waited() then tells, so the test fails instead of hanging. The limit only ends a reader
// that would hang: it is generous, well past what a start of the program under the sanitizers on a
// loaded machine takes.
class NamedPipes {
public:
    explicit NamedPipes(std::chrono::milliseconds limit = std::chrono::seconds(20))
        : watch_([this, limit] { letGoAfter(limit); }) {}
    ~NamedPipes() {
        {
            std::lock_guard lock(mutex_);
            ending_ = true;
        }
        changed_.notify_all();
        watch_.join();
    }
    NamedPipes(const NamedPipes&) = delete;
    NamedPipes& operator=(const NamedPipes&) = delete;

    // Makes a named pipe (owner-only) at `path`, which must be free.
    void put(const std::string& path) {
        EXPECT_EQ(::mkfifo(path.c_str(), 0600), 0) << "mkfifo " << path;
        std::lock_guard lock(mutex_);
        paths_.push_back(path);
    }

    // Whether some reader was still waiting on a pipe when the limit passed.
    bool waited() const {
        std::lock_guard lock(mutex_);
        return lettingGo_;
    }

private:
    void letGoAfter(std::chrono::milliseconds limit) {
        std::unique_lock lock(mutex_);
        if (changed_.wait_for(lock, limit, [this] { return ending_; })) return;
        lettingGo_ = true;
        while (!ending_) {
            for (const std::string& path : paths_) {
                // Opens only while a reader has the pipe open (or waits to): it is let go.
                const int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
                if (fd >= 0) ::close(fd);
            }
            changed_.wait_for(lock, std::chrono::milliseconds(10), [this] { return ending_; });
        }
    }

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::string> paths_;
    bool ending_ = false;
    bool lettingGo_ = false;
    std::thread watch_;
};

}  // namespace test_support
