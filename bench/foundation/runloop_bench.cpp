#include "RunLoop.h"
#include "Timer.h"

#include <benchmark/benchmark.h>

#include <thread>

namespace {

// Schedules a batch of timers that are due at once, then serves them all.
void BM_RunLoopTimerScheduleAndFire(benchmark::State& state) {
    fnd::RunLoop& loop = fnd::RunLoop::current();
    const auto batch = state.range(0);
    std::int64_t fired = 0;
    for (auto _ : state) {
        for (std::int64_t i = 0; i < batch; ++i)
            fnd::Timer::schedule(0, false, [&fired](fnd::Timer&) { ++fired; });
        while (loop.runOnce(0)) {
        }
    }
    if (fired != batch * static_cast<std::int64_t>(state.iterations()))
        state.SkipWithError("not every timer fired");
    state.SetItemsProcessed(fired);
}
BENCHMARK(BM_RunLoopTimerScheduleAndFire)->Arg(1)->Arg(1000);

// Posts a batch of calls from the loop's own thread, then serves them all.
void BM_RunLoopPostAndServe(benchmark::State& state) {
    fnd::RunLoop& loop = fnd::RunLoop::current();
    const auto batch = state.range(0);
    std::int64_t served = 0;
    for (auto _ : state) {
        for (std::int64_t i = 0; i < batch; ++i)
            loop.post([&served] { ++served; });
        while (loop.runOnce(0)) {
        }
    }
    if (served != batch * static_cast<std::int64_t>(state.iterations()))
        state.SkipWithError("not every call was served");
    state.SetItemsProcessed(served);
}
BENCHMARK(BM_RunLoopPostAndServe)->Arg(1)->Arg(1000);

// Another thread posts a batch of calls; the loop's thread serves them as they come.
void BM_RunLoopPostFromOtherThread(benchmark::State& state) {
    fnd::RunLoop& loop = fnd::RunLoop::current();
    const auto batch = state.range(0);
    std::int64_t served = 0;
    for (auto _ : state) {
        const std::int64_t target = served + batch;
        std::thread poster([&] {
            for (std::int64_t i = 0; i < batch; ++i)
                loop.post([&served] { ++served; });
        });
        while (served < target)
            loop.runOnce();
        poster.join();
    }
    state.SetItemsProcessed(served);
}
BENCHMARK(BM_RunLoopPostFromOtherThread)->Arg(1000)->UseRealTime();

}  // namespace
