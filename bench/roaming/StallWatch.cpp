/*
 * Finds the longest gap between firings of a 2 ms repeating timer on the creating thread's run
 * loop.
 */
#include "StallWatch.h"

#include "Timer.h"

#include <algorithm>

namespace {

constexpr double kProbeInterval = 0.002;

}  // namespace

StallWatch::StallWatch() : last_(std::chrono::steady_clock::now()) {
    timer_ = fnd::Timer::schedule(kProbeInterval, true, [this](fnd::Timer&) { note(); });
}

// Stops the timer, which calls note() through `this`.
StallWatch::~StallWatch() { timer_->invalidate(); }

double StallWatch::longest() {
    note();
    return longest_;
}

void StallWatch::note() {
    const auto now = std::chrono::steady_clock::now();
    longest_ = std::max(longest_, std::chrono::duration<double, std::milli>(now - last_).count());
    last_ = now;
}
