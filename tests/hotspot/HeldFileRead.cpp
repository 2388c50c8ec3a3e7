#include "HeldFileRead.h"

#include "FileManager.h"
#include "LoopSpin.h"

namespace screen_test {

HeldFileRead::HeldFileRead(std::string path) : path_(std::move(path)) {
    fnd::FileManager::watchForTesting([this](fnd::FileManager::Access access, const std::string& path) {
        if (access == fnd::FileManager::Access::Read && path == path_) hold();
    });
}

HeldFileRead::~HeldFileRead() {
    release();
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return held_ == 0; });
    fnd::FileManager::watchForTesting({});
}

void HeldFileRead::release() {
    {
        std::lock_guard lock(mutex_);
        released_ = true;
    }
    changed_.notify_all();
}

bool HeldFileRead::awaitReader() const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, test_support::kWaitLimit, [this] { return held_ > 0 || released_; }) && held_ > 0;
}

void HeldFileRead::hold() {
    std::unique_lock lock(mutex_);
    ++held_;
    changed_.notify_all();
    changed_.wait_for(lock, test_support::kWaitLimit, [this] { return released_; });
    --held_;
    changed_.notify_all();
}

}  // namespace screen_test
