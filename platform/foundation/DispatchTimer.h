#pragma once

#include <functional>
#include <memory>

namespace fnd {

// A repeating timer whose `handler` runs on the global queue (Dispatch) every `interval` seconds,
// the first time at once unless `firstTickAtOnce` is false (then after one interval): the timer
// keeps time on the main loop and hands each tick to the global queue. A tick that comes while the
// one before is still queued or running is left out, so a handler slower than the interval runs
// again as soon as it is done instead of piling ticks up. The timer keeps running until cancel()
// or destruction; after the program's quit the queue drops its ticks.
//
// cancel() is safe from any thread, the handler included. No handler starts after cancel() has
// returned, and a handler running on another thread has returned by then: cancel() waits for it,
// so the handler must never wait for a thread that may cancel it (Thread::performOnMain refuses
// that wait on the global queue). The handler's own cancel() does not wait. Work the handler hands
// to the main queue may still arrive there after cancel().
class DispatchTimer {
public:
    using Handler = std::function<void()>;

    DispatchTimer(double interval, Handler handler, bool firstTickAtOnce = true);
    ~DispatchTimer();
    DispatchTimer(const DispatchTimer&) = delete;
    DispatchTimer& operator=(const DispatchTimer&) = delete;

    void cancel();
    bool isCancelled() const;

private:
    struct State;
    std::shared_ptr<State> state_;
};

}  // namespace fnd
