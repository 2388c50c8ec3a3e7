#pragma once

#include <sys/types.h>

#include <ctime>
#include <optional>
#include <string>

namespace fnd {

// What tells the file at a path from another one there, or from itself after a change: its device
// and inode (a file replaced by a rename is a new inode), size, modification time and status
// change time (which a writer that puts the modification time back cannot put back).
//
// File times may be kept at the kernel's coarse tick, so a file changed within the tick in which
// it was read can keep its times. What was read of a file is therefore known to be unchanged by
// its identity alone only when the file had last changed before the moment of that read
// (`changedBefore(readAt)` with `readAt` taken by `coarseNow()` before reading).
struct FileIdentity {
    std::string path;
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified{};
    timespec changed{};

    // The identity of the file at `path`; nothing when there is none or it cannot be looked at.
    static std::optional<FileIdentity> of(const std::string& path);
    // Now, on the clock and at the tick the kernel stamps file times with.
    static timespec coarseNow();

    bool operator==(const FileIdentity& other) const;
    bool changedBefore(const timespec& moment) const;
};

}  // namespace fnd
