#pragma once

#include <chrono>
#include <functional>

#include "RunLoop.h"

namespace test_support {

// Serves the calling thread's run loop until `done` holds; false when `limit` ran out first.
inline bool spinUntil(const std::function<bool()>& done,
                      std::chrono::milliseconds limit = std::chrono::milliseconds(5000)) {
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        fnd::RunLoop::current().runOnce(0.02);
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
