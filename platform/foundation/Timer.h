#pragma once

#include <functional>
#include <memory>

namespace fnd {

class RunLoop;

// A run-loop timer. The run loop keeps a valid timer alive; invalidate() removes it.
// Timers with the same fire date fire in the order they were scheduled; a timer never fires inside
// schedule(). A repeating timer that wakes late fires once and then keeps its phase (no bursts).
class Timer {
public:
    using Callback = std::function<void(Timer&)>;

    // First fire at Clock::now() + interval.
    static std::shared_ptr<Timer> schedule(double interval, bool repeats, Callback callback);
    static std::shared_ptr<Timer> schedule(double interval, bool repeats, Callback callback, RunLoop& loop);
    // First fire at `fireDate` (seconds since 1970); repeats every `interval` when `repeats`.
    static std::shared_ptr<Timer> scheduleAt(double fireDate, double interval, bool repeats,
                                             Callback callback, RunLoop& loop);

    ~Timer();
    Timer(const Timer&) = delete;
    Timer& operator=(const Timer&) = delete;

    // Safe from any callout on the timer's loop, its own included. A one-shot timer invalidates
    // itself after firing.
    void invalidate();
    bool isValid() const;

    double fireDate() const;
    // Moves the next fire (pause: a distant date; resume: a near one).
    void setFireDate(double fireDate);
    double interval() const;
    bool repeats() const;

private:
    friend class RunLoop;
    Timer(double fireDate, double interval, bool repeats, Callback callback, RunLoop& loop);
    void fire();

    double fireDate_;
    double interval_;
    bool repeats_;
    bool valid_ = true;
    unsigned long long sequence_ = 0;
    Callback callback_;
    RunLoop* loop_;
};

}  // namespace fnd
