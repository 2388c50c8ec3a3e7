#pragma once

#include <optional>
#include <string>

namespace fnd {

// The lock a program holds on its home for as long as it runs, as a phone runs one copy of an
// application: a second program on the same home would remove the first one's writes in flight at
// its start (the temporaries of atomic writes) and replace its stores under it. The lock is an
// exclusive flock on the file ".lock" at the home's root (kFileName), taken without waiting. It
// goes with the descriptor, so with the process however the process ends (a kill -9 too); the
// file left behind stops nobody. The file is created owner-only (a wider one is narrowed), never
// opened through a symbolic link, and its descriptor is not handed to programs the process starts.
// A file with other names (a hard link) is another's: it is refused, its modes left as they are.
// The lock is the one on the file the name leads to once it is locked: a file removed or replaced
// meanwhile (by a program that removes the file as it lets go) is locked again by the name. The
// holder does not watch the name afterwards: a file removed while it runs frees the home for the
// next program, which makes a new one.
class HomeLock {
public:
    static constexpr const char* kFileName = ".lock";

    // Why take() gave no lock.
    enum class Failure {
        // Another process (or another take() in this one) holds the lock.
        InUse,
        // The lock file cannot be opened or locked: a symbolic link, a hard link, no regular file,
        // no room, ...
        Unusable,
    };

    // Takes the lock of the home at `root`, a folder that exists. Nothing when it cannot be had;
    // `error` then says why in one line and `failure` which of the two it was.
    static std::optional<HomeLock> take(const std::string& root, std::string* error = nullptr,
                                        Failure* failure = nullptr);

    HomeLock(HomeLock&& other) noexcept;
    HomeLock& operator=(HomeLock&& other) noexcept;
    HomeLock(const HomeLock&) = delete;
    HomeLock& operator=(const HomeLock&) = delete;
    // Releases the lock.
    ~HomeLock();

private:
    explicit HomeLock(int descriptor) : descriptor_(descriptor) {}

    int descriptor_ = -1;
};

}  // namespace fnd
