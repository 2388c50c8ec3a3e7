#pragma once

#include <chrono>

namespace fnd {

// The moment `seconds` of real time from now on the steady clock: now for no time (or no number),
// the clock's last moment for a wait of 3.0e7 seconds (about 347 days) or more, an infinite one
// included.
inline std::chrono::steady_clock::time_point deadlineIn(double seconds) {
    using Clock = std::chrono::steady_clock;
    constexpr double kForeverSeconds = 3.0e7;
    if (!(seconds > 0))
        return Clock::now();
    if (seconds >= kForeverSeconds)
        return Clock::time_point::max();
    return Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
}

}  // namespace fnd
