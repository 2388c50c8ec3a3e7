#pragma once

#include "DescriptorsUsedUp.h"

#include "FileManager.h"

#include <optional>
#include <string>
#include <thread>

namespace test_support {

// While it lives, each read of the file at `path` through FileManager on the thread that made it
// fails as in a process that is out of descriptors for a moment (EMFILE), and other files read
// normally: from just before that file is opened until FileManager is next asked for another file
// (or this ends), the process has no descriptor left (DescriptorsUsedUp). Takes FileManager's
// access watch (FileManager::watchForTesting) while it lives. For a test whose own thread alone
// opens files meanwhile.
class ReadsOutOfDescriptors {
public:
    explicit ReadsOutOfDescriptors(std::string path) : path_(std::move(path)), thread_(std::this_thread::get_id()) {
        fnd::FileManager::watchForTesting([this](fnd::FileManager::Access access, const std::string& path) {
            if (std::this_thread::get_id() != thread_) return;
            if (access == fnd::FileManager::Access::Read && path == path_) {
                ++failed_;
                if (!noneLeft_) noneLeft_.emplace();
            } else {
                noneLeft_.reset();
            }
        });
    }
    ~ReadsOutOfDescriptors() {
        fnd::FileManager::watchForTesting({});
        noneLeft_.reset();
    }
    ReadsOutOfDescriptors(const ReadsOutOfDescriptors&) = delete;
    ReadsOutOfDescriptors& operator=(const ReadsOutOfDescriptors&) = delete;

    // How many reads of the file failed so far.
    int failed() const { return failed_; }

private:
    const std::string path_;
    const std::thread::id thread_;
    std::optional<DescriptorsUsedUp> noneLeft_;
    int failed_ = 0;
};

}  // namespace test_support
