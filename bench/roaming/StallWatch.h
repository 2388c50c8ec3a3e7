#pragma once

#include <chrono>
#include <memory>

namespace fnd {
class Timer;
}

// The longest the calling thread's run loop went unserved while it was watched: a repeating timer
// of 2 ms on that loop notes the gaps between its firings.
class StallWatch {
public:
    StallWatch();
    ~StallWatch();
    StallWatch(const StallWatch&) = delete;
    StallWatch& operator=(const StallWatch&) = delete;

    // The longest gap up to now, in milliseconds.
    double longest();

private:
    void note();

    std::chrono::steady_clock::time_point last_;
    double longest_ = 0;
    std::shared_ptr<fnd::Timer> timer_;
};
