#pragma once

#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "DiskFlush.h"

namespace test_support {

// The path an open descriptor of this process names.
inline std::string pathOf(int fd) {
    std::error_code code;
    return std::filesystem::read_symlink("/proc/self/fd/" + std::to_string(fd), code).string();
}

// Watches the disk flushes while it lives: each is recorded with the path flushed, the thread that
// flushed and what `look` says at that moment; it fails with the cause `failWith` gives (0: none).
class FlushWatch {
public:
    struct Flush {
        fnd::DiskFlush::Kind kind;
        std::string path;
        std::thread::id thread;
        std::string seen;
    };
    using Look = std::function<std::string(fnd::DiskFlush::Kind kind, int fd)>;
    using FailWith = std::function<int(fnd::DiskFlush::Kind kind, const std::string& path)>;

    explicit FlushWatch(Look look = {}, FailWith failWith = {}) {
        fnd::DiskFlush::watchForTesting([this, look = std::move(look), failWith = std::move(failWith)](
                                            fnd::DiskFlush::Kind kind, int fd) {
            Flush flush{kind, pathOf(fd), std::this_thread::get_id(), look ? look(kind, fd) : std::string()};
            const int cause = failWith ? failWith(kind, flush.path) : 0;
            std::lock_guard lock(mutex_);
            flushes_.push_back(std::move(flush));
            return cause;
        });
    }
    ~FlushWatch() { fnd::DiskFlush::watchForTesting({}); }
    FlushWatch(const FlushWatch&) = delete;
    FlushWatch& operator=(const FlushWatch&) = delete;

    // The flushes of one kind so far, in order.
    std::vector<Flush> flushes(fnd::DiskFlush::Kind kind) const {
        std::lock_guard lock(mutex_);
        std::vector<Flush> chosen;
        for (const Flush& flush : flushes_)
            if (flush.kind == kind) chosen.push_back(flush);
        return chosen;
    }

private:
    mutable std::mutex mutex_;
    std::vector<Flush> flushes_;
};

}  // namespace test_support
