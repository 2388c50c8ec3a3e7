#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace test_support {

// Named pipes put where files are expected, for tests of code that must never wait on one (a pipe
// holds a plain open for reading until a writer comes, and one for writing until a reader comes,
// and a read until something is written). Code that waits on one anyway is let go once `limit` has
// passed: from then on, until the object goes, each pipe still at its path is opened for writing
// and closed again, over and over, which ends a waiting open for reading and then the read, and is
// held open for reading and drained, which ends a waiting open for writing and takes what is
// written (SIGPIPE is then ignored, so that a write after the object has gone fails instead of
// ending the process). waited() then tells, so the test fails instead of hanging. The limit only
// ends what would hang: it is generous, well past what a start of the program under the sanitizers
// on a loaded machine takes.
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
        for (const auto& [path, fd] : readers_) ::close(fd);
    }
    NamedPipes(const NamedPipes&) = delete;
    NamedPipes& operator=(const NamedPipes&) = delete;

    // Makes a named pipe (owner-only) at `path`, which must be free.
    void put(const std::string& path) {
        EXPECT_EQ(::mkfifo(path.c_str(), 0600), 0) << "mkfifo " << path;
        std::lock_guard lock(mutex_);
        paths_.push_back(path);
    }

    // Whether something was still waiting on a pipe when the limit passed.
    bool waited() const {
        std::lock_guard lock(mutex_);
        return lettingGo_;
    }

private:
    void letGoAfter(std::chrono::milliseconds limit) {
        std::unique_lock lock(mutex_);
        if (changed_.wait_for(lock, limit, [this] { return ending_; })) return;
        lettingGo_ = true;
        ::signal(SIGPIPE, SIG_IGN);
        while (!ending_) {
            for (const std::string& path : paths_) letGo(path);
            changed_.wait_for(lock, std::chrono::milliseconds(10), [this] { return ending_; });
        }
    }

    // Called with the lock held.
    void letGo(const std::string& path) {
        const int writer = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (writer >= 0) ::close(writer);
        auto reader = readers_.find(path);
        if (reader == readers_.end()) {
            const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd < 0) return;
            reader = readers_.emplace(path, fd).first;
        }
        char drained[4096];
        while (::read(reader->second, drained, sizeof drained) > 0) {
        }
    }

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::string> paths_;
    std::map<std::string, int> readers_;
    bool ending_ = false;
    bool lettingGo_ = false;
    std::thread watch_;
};

}  // namespace test_support
