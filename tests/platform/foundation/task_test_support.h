#pragma once

#include "RunLoop.h"
#include "Task.h"

#include <atomic>
#include <functional>
#include <future>

namespace fnd::testing {

// A task's work that waits by spinning its worker's loop until its cancel handler has run, as a
// blocking exchange does; it tells `started` when it waits and sets `sawCancel` when it ends.
inline std::function<void()> spinUntilCancelled(std::promise<void>& started, std::atomic<bool>& sawCancel) {
    return [&started, &sawCancel] {
        bool cancelled = false;
        Task::onCancel([&cancelled] { cancelled = true; });
        started.set_value();
        while (!cancelled)
            RunLoop::current().runOnce();
        sawCancel = Task::cancelRequested();
    };
}

}  // namespace fnd::testing
