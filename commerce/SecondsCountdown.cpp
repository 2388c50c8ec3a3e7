/*
 * State is shared by the owner, by the timer's block, which holds it weakly, and by each
 * main-queue block, which holds it strongly so it can still read live after the owner is gone.
 */
#include "SecondsCountdown.h"

#include "Clock.h"
#include "Dispatch.h"
#include "DispatchTimer.h"

#include <atomic>
#include <cmath>

struct SecondsCountdown::State {
    std::int64_t endTime = 0;
    Tick tick;
    Done done;
    // Cleared by cancel() on the main thread; main-queue calls check it before they act.
    std::atomic<bool> live{true};
    std::atomic<bool> running{true};
};

SecondsCountdown::SecondsCountdown(std::int64_t endTime, Tick tick, Done done) : state_(std::make_shared<State>()) {
    state_->endTime = endTime;
    state_->tick = std::move(tick);
    state_->done = std::move(done);
    std::weak_ptr<State> weak = state_;
    timer_ = std::make_unique<fnd::DispatchTimer>(1.0, [weak] {
        const auto state = weak.lock();
        if (!state || !state->running) return;
        // An endTime of 1000 and a clock at 997.6 give left 3.
        const auto now = static_cast<std::int64_t>(std::floor(fnd::Clock::now()));
        const std::int64_t left = state->endTime - now;
        if (left <= 0) {
            // This is set before done is handed over, so later firings return early and a tick
            // already queued is dropped by its running check.
            state->running = false;
            fnd::Dispatch::asyncMain([state] {
                if (state->live) state->done();
            });
            return;
        }
        fnd::Dispatch::asyncMain([state, left] {
            if (state->live && state->running) state->tick(left);
        });
    });
}

SecondsCountdown::~SecondsCountdown() {
    // Clears live, so no block still queued runs after the owner goes.
    cancel();
}

void SecondsCountdown::cancel() {
    state_->live = false;
    state_->running = false;
    if (timer_) timer_->cancel();
}

bool SecondsCountdown::isRunning() const {
    return state_->running;
}
