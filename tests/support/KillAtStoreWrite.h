#pragma once

#include "FlushWatch.h"

#include <signal.h>

#include <atomic>
#include <string>
#include <vector>

namespace test_support {

// The name of the store an atomic write's temporary (".NAME.tmp-" and hexadecimal digits) is for;
// any other path as it is.
inline std::string storeWritten(const std::string& path) {
    const std::string name = std::filesystem::path(path).filename().string();
    const std::size_t mark = name.rfind(".tmp-");
    if (name.size() < 2 || name[0] != '.' || mark == std::string::npos) return path;
    return (std::filesystem::path(path).parent_path() / name.substr(1, mark - 1)).string();
}

// For a process a kill test starts as its child: ends it with SIGKILL at its `count`th store write
// while this lives, as the write's data is flushed, just before the rename that publishes it: the
// files hold what the writes before it published, as after a kill between two writes. A `count`
// of 0 kills at none, for a run that counts the writes of a road (writes()).
class KillAtStoreWrite {
public:
    explicit KillAtStoreWrite(int count)
        : count_(count),
          watch_({}, [this](fnd::DiskFlush::Kind kind, const std::string&) {
              if (kind == fnd::DiskFlush::Kind::FileData && ++writes_ == count_) ::raise(SIGKILL);
              return 0;
          })
    {
    }

    // The stores written so far, in order (storeWritten's names).
    std::vector<std::string> writes() const {
        std::vector<std::string> stores;
        for (const FlushWatch::Flush& flush : watch_.flushes(fnd::DiskFlush::Kind::FileData))
            stores.push_back(storeWritten(flush.path));
        return stores;
    }

private:
    const int count_;
    std::atomic<int> writes_{0};
    FlushWatch watch_;
};

}  // namespace test_support
