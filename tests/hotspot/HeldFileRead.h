#pragma once

#include <condition_variable>
#include <mutex>
#include <string>

namespace screen_test {

// Holds whoever reads the file at a path through FileManager until release(): the read waits in
// FileManager's access watch (FileManager::watchForTesting, which the object takes while it lives)
// before the file is looked at. Each waiting read goes on by itself at the latest after the tests'
// wait limit, so a read on the test's own thread cannot hang the test; the object's end releases
// the reads and waits until each has gone on.
class HeldFileRead {
public:
    explicit HeldFileRead(std::string path);
    ~HeldFileRead();
    HeldFileRead(const HeldFileRead&) = delete;
    HeldFileRead& operator=(const HeldFileRead&) = delete;

    void release();
    // Waits (up to the tests' limit) until a reader of the file is held; false when none came.
    bool awaitReader() const;

private:
    void hold();

    const std::string path_;
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    bool released_ = false;
    int held_ = 0;
};

}  // namespace screen_test
