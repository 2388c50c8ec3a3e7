#pragma once

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

namespace screen_test {

// Holds whoever reads the file at a path until release(): a pipe stands in its place, its writing
// end kept open here, so a read waits there for the end of the file. release() puts an empty file
// in the pipe's place (read from then on) and closes the writing end (a read waiting in the pipe
// finds its end). The hold ends at the latest after the tests' wait limit, so a read on the test's
// own thread cannot hang the test, and with the object.
class HeldFileRead {
public:
    // Throws std::runtime_error when the pipe cannot be made.
    explicit HeldFileRead(std::string path);
    ~HeldFileRead();
    HeldFileRead(const HeldFileRead&) = delete;
    HeldFileRead& operator=(const HeldFileRead&) = delete;

    void release();
    // Waits (up to the tests' limit) until a reader in this process has the file open, held in
    // the pipe; false when none came.
    bool awaitReader() const;

private:
    void releaseLocked();

    const std::string path_;
    mutable std::mutex mutex_;
    std::condition_variable released_;
    int writingEnd_ = -1;
    std::thread limit_;
};

}  // namespace screen_test
