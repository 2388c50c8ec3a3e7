#include "DispatchTimer.h"

#include "Clock.h"
#include "Dispatch.h"
#include "RunLoop.h"
#include "Timer.h"

#include <condition_variable>
#include <mutex>
#include <thread>

namespace fnd {

// Shared by the object, the timer's callback and the ticks on the global queue, so a handler that
// destroys its DispatchTimer runs to its end.
struct DispatchTimer::State {
    mutable std::mutex mutex;
    // Signalled when a handler returns.
    std::condition_variable handlerEnded;
    bool cancelled = false;
    // A tick is queued on the global queue or runs its handler: the timer hands over no other.
    bool tickPending = false;
    // The thread running the handler while it runs.
    std::thread::id handlerThread;
    Handler handler;
    std::shared_ptr<Timer> timer;

    // On the main loop, at each fire of the timer.
    static void fire(const std::shared_ptr<State>& state) {
        {
            std::lock_guard lock(state->mutex);
            if (state->cancelled || state->tickPending)
                return;
            state->tickPending = true;
        }
        Dispatch::async([state] { state->tick(); });
    }

    // On the global queue.
    void tick() {
        {
            std::lock_guard lock(mutex);
            if (cancelled) {
                tickPending = false;
                return;
            }
            handlerThread = std::this_thread::get_id();
        }
        // Also when the handler throws (the queue logs what it throws).
        struct Ended {
            State& state;
            ~Ended() {
                {
                    std::lock_guard lock(state.mutex);
                    state.handlerThread = {};
                    state.tickPending = false;
                }
                state.handlerEnded.notify_all();
            }
        } ended{*this};
        handler();
    }
};

DispatchTimer::DispatchTimer(double interval, Handler handler, bool firstTickAtOnce)
    : state_(std::make_shared<State>()) {
    state_->handler = std::move(handler);
    std::lock_guard lock(state_->mutex);
    // The callback holds the state until the timer is invalidated by cancel().
    state_->timer = Timer::scheduleAt(Clock::now() + (firstTickAtOnce ? 0.0 : interval), interval, true,
                                      [state = state_](Timer&) { State::fire(state); }, RunLoop::main());
}

DispatchTimer::~DispatchTimer() {
    cancel();
}

void DispatchTimer::cancel() {
    std::shared_ptr<Timer> timer;
    {
        std::unique_lock lock(state_->mutex);
        state_->cancelled = true;
        timer = std::move(state_->timer);
        // A handler running on another thread is waited for; the handler's own cancel is not.
        state_->handlerEnded.wait(lock, [this] {
            return state_->handlerThread == std::thread::id() || state_->handlerThread == std::this_thread::get_id();
        });
    }
    if (timer)
        timer->invalidate();
}

bool DispatchTimer::isCancelled() const {
    std::lock_guard lock(state_->mutex);
    return state_->cancelled;
}

}  // namespace fnd
