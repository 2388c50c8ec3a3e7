#include "DispatchTimer.h"

#include "Clock.h"
#include "Dispatch.h"
#include "RunLoop.h"
#include "Timer.h"

#include <mutex>

namespace fnd {

// Shared by the object and the timer's callback, so a handler that destroys its DispatchTimer
// runs to its end.
struct DispatchTimer::State {
    mutable std::mutex mutex;
    bool cancelled = false;
    Handler handler;
    std::shared_ptr<Timer> timer;

    void tick() {
        {
            std::lock_guard lock(mutex);
            if (cancelled)
                return;
        }
        handler();
    }
};

DispatchTimer::DispatchTimer(double interval, Handler handler, bool firstTickAtOnce)
    : state_(std::make_shared<State>()) {
    state_->handler = std::move(handler);
    std::lock_guard lock(state_->mutex);
    // The callback holds the state until the timer is invalidated by cancel().
    state_->timer = Timer::scheduleAt(Clock::now() + (firstTickAtOnce ? 0.0 : interval), interval, true,
                                      [state = state_](Timer&) { Dispatch::async([state] { state->tick(); }); },
                                      RunLoop::main());
}

DispatchTimer::~DispatchTimer() {
    cancel();
}

void DispatchTimer::cancel() {
    std::shared_ptr<Timer> timer;
    {
        std::lock_guard lock(state_->mutex);
        state_->cancelled = true;
        timer = std::move(state_->timer);
    }
    if (timer)
        timer->invalidate();
}

bool DispatchTimer::isCancelled() const {
    std::lock_guard lock(state_->mutex);
    return state_->cancelled;
}

}  // namespace fnd
