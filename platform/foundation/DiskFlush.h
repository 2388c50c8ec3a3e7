#pragma once

#include <functional>
#include <string>

namespace fnd {

// The two flushes that make what the program writes survive a power loss, in one place:
// - data(fd) puts a file's data on disk, with what is needed to read it back (its size), but not
//   its other attributes (fdatasync). An atomic write flushes its temporary so before the rename
//   that publishes it: whatever the file system and its options, a power loss then finds the old
//   file or the whole new one, never an empty or partial one.
// - folder(path) puts a folder's entries on disk (fsync of the folder), which makes the renames
//   and creations in it durable.
// Each returns false with errno set when the flush, or opening the folder, fails. Both may be
// called from any thread.
class DiskFlush {
public:
    enum class Kind { FileData, Folder };

    static bool data(int fd);
    static bool folder(const std::string& path);

    // For tests, benches and fuzz targets: `watcher` is called before every flush of either kind,
    // on the thread that flushes, with an open descriptor of the file or folder. It returns 0 to
    // let the flush go on, an errno value to fail the flush with that cause instead, or kLeaveOut
    // to leave the flush out as if it had been done (for files that need no durability). An empty
    // watcher ends the watching.
    static constexpr int kLeaveOut = -1;
    using Watcher = std::function<int(Kind kind, int fd)>;
    static void watchForTesting(Watcher watcher);
};

}  // namespace fnd
