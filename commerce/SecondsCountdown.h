#pragma once

#include <cstdint>
#include <functional>
#include <memory>

namespace fnd {
class DispatchTimer;
}

// A countdown to a moment, as the shop's daily card and the personal centre's sign-in show it: a
// one-second dispatch timer on the global queue, first tick at once. Each tick works out the whole
// seconds left and hands them to `tick` on the main queue; when none are left the timer cancels
// itself and hands `done` to the main queue instead.
//
// The owner keeps the object and calls cancel() (or drops it) on the main thread when it goes:
// from then on no call reaches the main queue, not even one already handed over. isRunning() is
// safe from any thread; it turns false at the tick that finds the time has come.
class SecondsCountdown {
public:
    using Tick = std::function<void(std::int64_t secondsLeft)>;
    using Done = std::function<void()>;

    // Counts down to `endTime` (whole seconds since 1970).
    SecondsCountdown(std::int64_t endTime, Tick tick, Done done);
    ~SecondsCountdown();
    SecondsCountdown(const SecondsCountdown&) = delete;
    SecondsCountdown& operator=(const SecondsCountdown&) = delete;

    void cancel();
    bool isRunning() const;

private:
    struct State;
    std::shared_ptr<State> state_;
    std::unique_ptr<fnd::DispatchTimer> timer_;
};
