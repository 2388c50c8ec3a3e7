#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "FileIdentity.h"
#include "LoopSpin.h"

namespace test_support {

// Waits until the clock file times are stamped with has passed every time of the file at `path`:
// from then on what is read of the file is known to be of its present state by its identity alone.
inline void waitUntilClockPasses(const std::string& path) {
    const auto file = fnd::FileIdentity::of(path);
    ASSERT_TRUE(file) << path;
    const auto deadline = std::chrono::steady_clock::now() + kWaitLimit;
    while (!file->changedBefore(fnd::FileIdentity::coarseNow())) {
        ASSERT_LT(std::chrono::steady_clock::now(), deadline);
    }
}

}  // namespace test_support
