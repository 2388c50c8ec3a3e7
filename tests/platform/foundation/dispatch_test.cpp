#include "Clock.h"
#include "Dispatch.h"
#include "DispatchTimer.h"
#include "RunLoop.h"
#include "Thread.h"
#include "runloop_test_support.h"
#include "task_test_support.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace fnd {
namespace {

class LoopDispatchTest : public testing::VirtualTimeTest {
protected:
    static double elapsed() { return Clock::now() - kStart; }
};

TEST_F(LoopDispatchTest, GlobalQueueRunsCallsInOrderOffTheMainThread) {
    auto seen = std::make_shared<std::vector<int>>();
    auto offMain = std::make_shared<bool>(true);
    bool done = false;
    for (int i = 0; i < 100; ++i)
        Dispatch::async([seen, offMain, i] {
            *offMain = *offMain && Dispatch::isGlobalQueue() && !Thread::isMainThread();
            seen->push_back(i);
        });
    Dispatch::async([&] { Dispatch::asyncMain([&] { done = true; }); });
    ASSERT_TRUE(spinMainUntil([&] { return done; }));
    ASSERT_EQ(seen->size(), 100u);
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ((*seen)[i], i);
    EXPECT_TRUE(*offMain);
    EXPECT_FALSE(Dispatch::isGlobalQueue());
}

TEST_F(LoopDispatchTest, MainQueueCallsAreQueuedEvenFromTheMainThread) {
    int ran = 0;
    Dispatch::asyncMain([&] { ++ran; });
    EXPECT_EQ(ran, 0);
    drainMain();
    EXPECT_EQ(ran, 1);
}

TEST_F(LoopDispatchTest, AsyncMainAfterRunsOnMainOnceTheDelayHasPassed) {
    std::vector<double> ran;
    Dispatch::asyncMainAfter(2, [&] { ran.push_back(elapsed()); });
    Clock::advance(1.9);
    EXPECT_TRUE(ran.empty());
    Clock::advance(0.1);
    EXPECT_EQ(ran, (std::vector<double>{2}));
}

TEST_F(LoopDispatchTest, AsyncMainAfterFromTheGlobalQueue) {
    std::vector<double> ran;
    bool scheduled = false;
    Dispatch::async([&] {
        Dispatch::asyncMainAfter(1, [&] { ran.push_back(elapsed()); });
        Dispatch::asyncMain([&] { scheduled = true; });
    });
    ASSERT_TRUE(spinMainUntil([&] { return scheduled; }));
    Clock::advance(1);
    EXPECT_EQ(ran, (std::vector<double>{1}));
}

// A one-second dispatch timer whose handler, on the global queue, hands each tick to the main
// queue: the shape of a countdown.
TEST_F(LoopDispatchTest, OneSecondTimerHandsEveryTickToTheMainQueue) {
    struct Case {
        bool firstTickAtOnce;
        std::vector<double> ticks;
    };
    for (const auto& c : {Case{true, {0, 1, 2, 3}}, Case{false, {1, 2, 3}}}) {
        SCOPED_TRACE(c.firstTickAtOnce);
        Clock::useVirtualTime(kStart);
        std::vector<double> onMain;
        std::atomic<bool> handlerOffMain{true};
        DispatchTimer timer(1.0, [&] {
            if (!Dispatch::isGlobalQueue())
                handlerOffMain = false;
            const double at = elapsed();
            Dispatch::asyncMain([&onMain, at] {
                EXPECT_TRUE(Thread::isMainThread());
                onMain.push_back(at);
            });
        }, c.firstTickAtOnce);
        Clock::advance(3);
        EXPECT_EQ(onMain, c.ticks);
        EXPECT_TRUE(handlerOffMain);

        timer.cancel();
        EXPECT_TRUE(timer.isCancelled());
        Clock::advance(5);
        EXPECT_EQ(onMain, c.ticks);
    }
}

TEST_F(LoopDispatchTest, CancelInsideTheHandlerEndsTheTicks) {
    std::atomic<int> ticks{0};
    std::unique_ptr<DispatchTimer> timer;
    timer = std::make_unique<DispatchTimer>(1.0, [&] {
        if (++ticks == 3)
            timer->cancel();
    }, false);
    Clock::advance(10);
    EXPECT_EQ(ticks, 3);
    EXPECT_TRUE(timer->isCancelled());
}

TEST_F(LoopDispatchTest, DestroyingTheTimerCancelsIt) {
    auto ticks = std::make_shared<std::atomic<int>>(0);
    {
        DispatchTimer timer(1.0, [ticks] { ++*ticks; }, false);
        Clock::advance(2);
        EXPECT_EQ(*ticks, 2);
    }
    Clock::advance(5);
    EXPECT_EQ(*ticks, 2);
}

// Work on the global queue that throws (a wait for the main thread, which the queue refuses) is
// logged; the queue and the timer's ticks go on.
TEST_F(LoopDispatchTest, WorkThatThrowsIsLoggedAndTheQueueGoesOn) {
    const testing::LogCapture log;
    bool after = false;
    Dispatch::async([] { Thread::performOnMain([] {}, true); });
    Dispatch::async([&] { Dispatch::asyncMain([&] { after = true; }); });
    ASSERT_TRUE(spinMainUntil([&] { return after; }));

    std::atomic<int> ticks{0};
    DispatchTimer timer(1.0, [&] {
        ++ticks;
        Thread::performOnMain([] {}, true);
    }, false);
    Clock::advance(3);
    EXPECT_EQ(ticks, 3);
    const std::string logged = log.text();
    EXPECT_NE(logged.find("a task does not wait for the main thread"), std::string::npos) << logged;
}

// A handler held on the global queue until the test lets it go.
struct HeldHandler {
    std::mutex mutex;
    std::condition_variable changed;
    int calls = 0;
    bool released = false;
    std::atomic<bool> returned{false};

    void operator()() {
        std::unique_lock lock(mutex);
        ++calls;
        changed.notify_all();
        changed.wait(lock, [this] { return released; });
        returned = true;
    }
    int callCount() {
        std::lock_guard lock(mutex);
        return calls;
    }
    void release() {
        std::lock_guard lock(mutex);
        released = true;
        changed.notify_all();
    }
};

// Real time: the handler runs while the main loop keeps the timer's time.
class RealTimeDispatchTest : public ::testing::Test {
protected:
    void SetUp() override {
        RunLoop::main();
        ASSERT_TRUE(RunLoop::isMainThread());
        Clock::useRealTime();
    }
};

TEST_F(RealTimeDispatchTest, CancelWaitsForAHandlerRunningOnTheQueue) {
    HeldHandler held;
    DispatchTimer timer(1000.0, [&] { held(); });
    ASSERT_TRUE(test_support::spinUntil([&] { return held.callCount() == 1; }));
    std::atomic<bool> cancelReturned{false};
    std::atomic<bool> handlerReturnedFirst{false};
    std::thread canceller([&] {
        timer.cancel();
        handlerReturnedFirst = held.returned.load();
        cancelReturned = true;
    });
    EXPECT_FALSE(test_support::waitUntil([&] { return cancelReturned.load(); }, std::chrono::milliseconds(100)))
        << "cancel() returned while the handler ran";
    held.release();
    canceller.join();
    EXPECT_TRUE(handlerReturnedFirst);
}

TEST_F(RealTimeDispatchTest, TicksThatComeWhileTheHandlerRunsAreLeftOut) {
    HeldHandler held;
    DispatchTimer timer(0.01, [&] { held(); });
    ASSERT_TRUE(test_support::spinUntil([&] { return held.callCount() == 1; }));
    // About twenty intervals pass on the main loop while the first handler runs.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
    test_support::spinUntil([&] { return std::chrono::steady_clock::now() >= end; });
    held.release();
    // Whatever the timer handed to the queue has run once this has (the main loop, which keeps
    // the timer's time, is not served meanwhile).
    std::atomic<bool> drained{false};
    Dispatch::async([&] { drained = true; });
    ASSERT_TRUE(test_support::waitUntil([&] { return drained.load(); }));
    EXPECT_EQ(held.callCount(), 1);
    timer.cancel();
}

}  // namespace
}  // namespace fnd
