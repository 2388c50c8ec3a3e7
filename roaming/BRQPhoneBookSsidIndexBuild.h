#pragma once

#include "FileIdentity.h"

#include <time.h>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace fnd {
class RunLoop;
}

class BRQPhoneBookSsidIndex;

// One build of the SSID index for one state of the phone-book file: run() reads the SSID list and
// builds the index on whichever thread calls it first, and every thread that wait()s for it is
// answered once it has ended. The phone-book manager runs it as a task of the shared worker pool,
// or on a task's own thread when that task looks up before a worker has begun the build.
class BRQPhoneBookSsidIndexBuild {
public:
    // The distinct SSIDs in ascending order; nothing when they cannot be read.
    using ListReader = std::function<std::optional<std::vector<std::string>>()>;

    // `file`: the identity of the phone book the build reads; `readAt`: fnd::FileIdentity::coarseNow()
    // taken before that identity.
    BRQPhoneBookSsidIndexBuild(fnd::FileIdentity file, timespec readAt);

    // Reads the list with `read` and builds the index from it (none when `read` gives nothing or
    // the task running it is cancelled), then answers every wait. Nothing when another call has
    // begun the build already.
    void run(const ListReader& read);

    bool finished() const;
    // The index of a finished build; null while it is under way or when the list could not be read.
    std::shared_ptr<const BRQPhoneBookSsidIndex> index() const;
    // Whether the build speaks for the file whose identity is now `file`: it was started for that
    // identity and is under way, or its index was read after the file's last change.
    bool standsFor(const fnd::FileIdentity& file) const;

    // The index once the build has ended (null when the list could not be read). Meanwhile the
    // calling thread's run loop is served; the answer comes as a call queued on that loop, so the
    // calls queued on it before run first.
    std::shared_ptr<const BRQPhoneBookSsidIndex> wait();

private:
    struct Waiter {
        fnd::RunLoop* loop;
        std::function<void()> answer;
    };

    const fnd::FileIdentity file_;
    const timespec readAt_;
    mutable std::mutex mutex_;
    bool begun_ = false;
    bool finished_ = false;
    std::shared_ptr<const BRQPhoneBookSsidIndex> index_;
    std::vector<Waiter> waiters_;
};
