#pragma once

#include <atomic>
#include <functional>
#include <memory>

#include "RunLoop.h"

namespace fnd {

// A run-loop timer. The run loop keeps a valid timer alive; invalidate() removes it.
// Timers with the same fire date fire in the order they were scheduled; a timer never fires inside
// schedule(). A repeating timer that wakes late fires once and then keeps its phase (no bursts).
//
// A timer may be invalidated or moved from any thread; its callback always runs on its loop's
// thread. A timer that outlives its loop (the loop's thread ended) is invalid.
class Timer {
public:
    using Callback = std::function<void(Timer&)>;

    // First fire at Clock::now() + interval.
    static std::shared_ptr<Timer> schedule(double interval, bool repeats, Callback callback);
    static std::shared_ptr<Timer> schedule(double interval, bool repeats, Callback callback, RunLoop& loop);
    // First fire at `fireDate` (seconds since 1970); repeats every `interval` when `repeats`.
    // A repeating timer with an interval of 0 or less fires once.
    static std::shared_ptr<Timer> scheduleAt(double fireDate, double interval, bool repeats,
                                             Callback callback, RunLoop& loop);

    ~Timer();
    Timer(const Timer&) = delete;
    Timer& operator=(const Timer&) = delete;

    // Safe from any callout on the timer's loop, its own included. A one-shot timer invalidates
    // itself after firing. The callback is released once the timer is invalid and not firing.
    void invalidate();
    bool isValid() const;

    double fireDate() const;
    // Moves the next fire (pause: a distant date; resume: a near one). Inside the timer's own
    // callout it sets the fire after this one (a repeating timer then keeps the new phase).
    void setFireDate(double fireDate);
    double interval() const;
    bool repeats() const;

    // Only the schedule functions make timers; the key keeps the constructor private in effect.
    class ConstructionKey {
        friend class Timer;
        ConstructionKey() = default;
    };
    Timer(ConstructionKey, double fireDate, double interval, bool repeats, Callback callback,
          RunLoop& loop);

private:
    friend class RunLoop;
    void fire();

    // Guarded by the loop's lock (by its handle's once the loop has ended), except callback_,
    // which only the loop's thread touches while the timer is firing, and valid_, which isValid()
    // reads without the lock.
    double fireDate_;
    double interval_;
    bool repeats_;
    std::atomic<bool> valid_{true};
    bool scheduled_ = false;   // in the loop's timer queue
    bool firing_ = false;      // its callout runs now
    bool movedWhileFiring_ = false;
    unsigned long long sequence_ = 0;
    Callback callback_;
    const RunLoop::Handle loop_;
};

}  // namespace fnd
