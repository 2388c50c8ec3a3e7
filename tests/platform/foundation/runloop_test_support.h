#pragma once

#include "LoopSpin.h"
#include "Clock.h"
#include "RunLoop.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>

namespace fnd::testing {

// Virtual time from a round start, with the test's thread as the main loop's thread; the main
// loop starts and ends each test with nothing queued.
class VirtualTimeTest : public ::testing::Test {
protected:
    static constexpr double kStart = 1'700'000'000.0;

    void SetUp() override {
        RunLoop::main();
        ASSERT_TRUE(RunLoop::isMainThread());
        Clock::useVirtualTime(kStart);
        drainMain();
    }
    void TearDown() override {
        drainMain();
        Clock::useRealTime();
    }

    static void drainMain() {
        while (RunLoop::main().runOnce(0)) {
        }
    }

    // Spins the main loop until `condition` holds; false when that takes longer than `limit`
    // real seconds (the wait ends early on every source served or wake-up).
    static bool spinMainUntil(const std::function<bool()>& condition, double limit = test_support::kWaitLimitSeconds) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(limit);
        while (!condition()) {
            if (std::chrono::steady_clock::now() >= end)
                return false;
            RunLoop::main().runOnce(0.05);
        }
        return true;
    }
};

}  // namespace fnd::testing
