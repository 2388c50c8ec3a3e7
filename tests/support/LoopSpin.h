#pragma once

#include <chrono>
#include <functional>
#include <thread>

#include "RunLoop.h"

namespace test_support {

// How long a test waits in real time for the lab or another thread before it gives up. It only
// ends a hung test, so it is generous: on a loaded machine one TLS exchange can take seconds.
inline constexpr std::chrono::milliseconds kWaitLimit{60'000};
inline constexpr double kWaitLimitSeconds = static_cast<double>(kWaitLimit.count()) / 1000;

// Serves the calling thread's run loop until `done` holds; false when `limit` ran out first.
inline bool spinUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = kWaitLimit) {
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        fnd::RunLoop::current().runOnce(0.02);
    }
    return true;
}

// Waits, without serving any loop, until `done` holds (made so by another thread); false when
// `limit` ran out first.
inline bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = kWaitLimit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        std::this_thread::yield();
    }
    return true;
}

// Serves the sources of the calling thread's run loop that are ready now (at most `limit`, so a
// source that never stops being ready cannot hang a test).
inline void serveReady(int limit = 1000) {
    while (limit-- > 0 && fnd::RunLoop::current().runOnce(0)) {
    }
}

}  // namespace test_support
