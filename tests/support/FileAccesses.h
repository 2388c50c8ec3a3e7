#pragma once

#include <algorithm>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "FileManager.h"

namespace test_support {

// Records, while it lives, the files FileManager reads and the folders it lists, on any thread.
class FileAccesses {
public:
    FileAccesses() {
        fnd::FileManager::watchForTesting([this](fnd::FileManager::Access access, const std::string& path) {
            std::lock_guard lock(mutex_);
            if (access == fnd::FileManager::Access::Read) {
                ++reads_[path];
            } else {
                lists_.push_back(path);
            }
        });
    }
    ~FileAccesses() { fnd::FileManager::watchForTesting({}); }
    FileAccesses(const FileAccesses&) = delete;
    FileAccesses& operator=(const FileAccesses&) = delete;

    // How many times `path` was read (or tried).
    int readsOf(const std::string& path) const {
        std::lock_guard lock(mutex_);
        const auto found = reads_.find(path);
        return found == reads_.end() ? 0 : found->second;
    }
    // The files read (or tried) more than once, sorted.
    std::vector<std::string> readMoreThanOnce() const {
        std::lock_guard lock(mutex_);
        std::vector<std::string> paths;
        for (const auto& [path, count] : reads_)
            if (count > 1) paths.push_back(path);
        return paths;
    }
    // The folders listed, sorted, a folder listed twice twice.
    std::vector<std::string> listed() const {
        std::lock_guard lock(mutex_);
        std::vector<std::string> paths = lists_;
        std::sort(paths.begin(), paths.end());
        return paths;
    }

private:
    mutable std::mutex mutex_;
    std::map<std::string, int> reads_;
    std::vector<std::string> lists_;
};

}  // namespace test_support
