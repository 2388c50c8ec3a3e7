#include "Clock.h"

#include "RunLoop.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <stdexcept>

namespace fnd {

namespace {

struct ClockState {
    std::atomic<bool> isVirtual{false};
    std::atomic<double> virtualNow{0};
    // One advance at a time; recursive so a callout run by advance() may itself advance.
    std::recursive_mutex advancing;
};

ClockState& state() {
    static ClockState instance;
    return instance;
}

}  // namespace

double Clock::now() {
    if (state().isVirtual.load(std::memory_order_acquire))
        return state().virtualNow.load(std::memory_order_acquire);
    using namespace std::chrono;
    return duration<double>(system_clock::now().time_since_epoch()).count();
}

void Clock::useVirtualTime(double start) {
    state().virtualNow.store(start, std::memory_order_release);
    state().isVirtual.store(true, std::memory_order_release);
    RunLoop::wakeAll();
}

void Clock::useRealTime() {
    state().isVirtual.store(false, std::memory_order_release);
    RunLoop::wakeAll();
}

bool Clock::isVirtual() {
    return state().isVirtual.load(std::memory_order_acquire);
}

void Clock::advance(double seconds) {
    if (!isVirtual())
        throw std::logic_error("Clock::advance needs virtual time");
    if (!(seconds >= 0))
        throw std::invalid_argument("Clock::advance needs a non-negative number of seconds");
    std::lock_guard lock(state().advancing);
    RunLoop& caller = RunLoop::current();
    const double target = now() + seconds;
    RunLoop::settleAll(caller);
    for (;;) {
        const double next = RunLoop::earliestFireDate();
        if (next > target)
            break;
        if (next > now()) {
            state().virtualNow.store(next, std::memory_order_release);
            RunLoop::wakeAll();
        }
        RunLoop::settleAll(caller);
    }
    if (target > now()) {
        state().virtualNow.store(target, std::memory_order_release);
        RunLoop::wakeAll();
        RunLoop::settleAll(caller);
    }
}

}  // namespace fnd
