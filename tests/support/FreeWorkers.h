#pragma once

#include "LoopSpin.h"

#include "TaskGroup.h"
#include "WorkerPool.h"

#include <atomic>
#include <condition_variable>
#include <mutex>

namespace test_support {

// Whether every worker of the shared pool is free: as many tasks as it has workers all run at once.
// Tasks begin in the order they were handed over, so once they have, every task handed over before
// this call has ended (also one whose owner dropped it while it ran). Serves the calling thread's
// run loop while it waits, up to the tests' limit.
inline bool everyWorkerFree() {
    std::mutex mutex;
    std::condition_variable arrived;
    int count = 0;
    std::atomic<int> met = 0;
    fnd::TaskGroup probes;
    for (int i = 0; i < fnd::WorkerPool::kSharedWorkers; ++i) {
        probes.run([&] {
            std::unique_lock lock(mutex);
            ++count;
            arrived.notify_all();
            if (arrived.wait_for(lock, kWaitLimit, [&] { return count == fnd::WorkerPool::kSharedWorkers; })) ++met;
        });
    }
    return spinUntil([&] { return probes.pending() == 0; }) && met == fnd::WorkerPool::kSharedWorkers;
}

}  // namespace test_support
