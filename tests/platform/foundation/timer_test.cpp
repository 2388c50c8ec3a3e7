#include "Clock.h"
#include "RunLoop.h"
#include "Timer.h"
#include "runloop_test_support.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace fnd {
namespace {

class LoopTimerTest : public testing::VirtualTimeTest {
protected:
    // Seconds since the test's start.
    static double elapsed() { return Clock::now() - kStart; }
};

TEST_F(LoopTimerTest, FiresByDateThenInSchedulingOrderEachAtItsOwnDate) {
    struct Case {
        const char* name;
        double offset;
    };
    const std::vector<Case> cases{{"c", 3}, {"a", 1}, {"b1", 2}, {"a2", 1}, {"early", 0.5}, {"c2", 3}};
    std::vector<std::string> order;
    std::vector<std::shared_ptr<Timer>> timers;
    for (const auto& c : cases)
        timers.push_back(Timer::schedule(c.offset, false, [&, c](Timer& timer) {
            EXPECT_EQ(Clock::now(), timer.fireDate()) << c.name;
            EXPECT_EQ(elapsed(), c.offset) << c.name;
            order.push_back(c.name);
        }));
    Clock::advance(2.5);
    EXPECT_EQ(order, (std::vector<std::string>{"early", "a", "a2", "b1"}));
    Clock::advance(1);
    EXPECT_EQ(order, (std::vector<std::string>{"early", "a", "a2", "b1", "c", "c2"}));
}

TEST_F(LoopTimerTest, NeverFiresInsideSchedule) {
    int fired = 0;
    Timer::schedule(0, false, [&](Timer&) { ++fired; });
    Timer::scheduleAt(kStart - 10, 0, false, [&](Timer&) { ++fired; }, RunLoop::current());
    EXPECT_EQ(fired, 0);
    drainMain();
    EXPECT_EQ(fired, 2);
}

// A step deferred to a later pass: a repeating timer due now that invalidates itself on its
// first fire, armed again by the step it runs to chain the next step.
TEST_F(LoopTimerTest, TimerDueNowDefersEachStepToTheNextPass) {
    std::vector<int> steps;
    std::function<void()> arm = [&] {
        Timer::scheduleAt(Clock::now(), 2, true, [&](Timer& timer) {
            timer.invalidate();
            steps.push_back(static_cast<int>(steps.size()) + 1);
            if (steps.size() < 3)
                arm();
        }, RunLoop::current());
    };
    arm();
    EXPECT_TRUE(steps.empty());
    for (size_t pass = 1; pass <= 3; ++pass) {
        EXPECT_TRUE(RunLoop::current().runOnce(0));
        EXPECT_EQ(steps.size(), pass);
    }
    EXPECT_FALSE(RunLoop::current().runOnce(0));
    EXPECT_EQ(Clock::now(), kStart);
}

TEST_F(LoopTimerTest, RepeatingTimerFiresOncePerInterval) {
    std::vector<double> fires;
    auto timer = Timer::schedule(1, true, [&](Timer&) { fires.push_back(elapsed()); });
    Clock::advance(5.5);
    EXPECT_EQ(fires, (std::vector<double>{1, 2, 3, 4, 5}));
    EXPECT_EQ(timer->fireDate(), kStart + 6);
    timer->invalidate();
}

TEST_F(LoopTimerTest, RepeatingTimerWakingLateFiresOnceAndKeepsItsPhase) {
    std::vector<double> fires;
    auto timer = Timer::schedule(1, true, [&](Timer&) { fires.push_back(elapsed()); });
    Clock::useVirtualTime(kStart + 3.5);  // the loop slept through three fire dates
    drainMain();
    EXPECT_EQ(fires, (std::vector<double>{3.5}));
    EXPECT_EQ(timer->fireDate(), kStart + 4);
    Clock::advance(1);
    EXPECT_EQ(fires, (std::vector<double>{3.5, 4}));
    timer->invalidate();
}

TEST_F(LoopTimerTest, InvalidateInsideOwnCalloutStopsItAndReleasesIt) {
    auto sentinel = std::make_shared<int>(0);
    int fires = 0;
    std::weak_ptr<Timer> weak = Timer::schedule(1, true, [&, sentinel](Timer& timer) {
        if (++fires == 3) {
            timer.invalidate();
            EXPECT_FALSE(timer.isValid());
        }
    });
    Clock::advance(10);
    EXPECT_EQ(fires, 3);
    EXPECT_TRUE(weak.expired());
    EXPECT_EQ(sentinel.use_count(), 1);  // the callback was released
}

TEST_F(LoopTimerTest, InvalidateFromAnotherCalloutWithTheSameDate) {
    std::vector<std::string> order;
    std::shared_ptr<Timer> second;
    auto first = Timer::schedule(1, false, [&](Timer&) {
        order.push_back("first");
        second->invalidate();
    });
    second = Timer::schedule(1, false, [&](Timer&) { order.push_back("second"); });
    Clock::advance(2);
    EXPECT_EQ(order, (std::vector<std::string>{"first"}));
    EXPECT_FALSE(second->isValid());
}

TEST_F(LoopTimerTest, RunLoopKeepsAValidTimerAliveUntilItsLastFire) {
    int fires = 0;
    std::weak_ptr<Timer> weak = Timer::schedule(1, false, [&](Timer& timer) {
        ++fires;
        EXPECT_TRUE(timer.isValid());
    });
    EXPECT_FALSE(weak.expired());
    Clock::advance(1);
    EXPECT_EQ(fires, 1);
    EXPECT_TRUE(weak.expired());
}

TEST_F(LoopTimerTest, OneShotTimerIsInvalidAfterFiring) {
    auto timer = Timer::schedule(1, false, [](Timer&) {});
    EXPECT_TRUE(timer->isValid());
    Clock::advance(1);
    EXPECT_FALSE(timer->isValid());
}

TEST_F(LoopTimerTest, SetFireDatePausesAndResumesWithTheNewPhase) {
    std::vector<double> fires;
    auto timer = Timer::schedule(1, true, [&](Timer&) { fires.push_back(elapsed()); });
    Clock::advance(2);
    timer->setFireDate(kStart + 1e9);  // pause
    Clock::advance(5);
    EXPECT_EQ(fires, (std::vector<double>{1, 2}));
    timer->setFireDate(Clock::now() + 0.5);  // resume
    Clock::advance(2);
    EXPECT_EQ(fires, (std::vector<double>{1, 2, 7.5, 8.5}));
    timer->invalidate();
}

TEST_F(LoopTimerTest, SetFireDateInsideOwnCalloutSetsTheNextFire) {
    std::vector<double> fires;
    auto timer = Timer::schedule(1, true, [&](Timer& self) {
        fires.push_back(elapsed());
        if (fires.size() == 1)
            self.setFireDate(Clock::now() + 0.25);
    });
    Clock::advance(2.5);
    EXPECT_EQ(fires, (std::vector<double>{1, 1.25, 2.25}));
    timer->invalidate();
}

TEST_F(LoopTimerTest, NestedRunOnceInsideACalloutServesAnotherTimer) {
    std::vector<std::string> order;
    bool otherFired = false;
    Timer::schedule(1, false, [&](Timer&) {
        order.push_back("spin starts");
        while (!otherFired)
            RunLoop::current().runOnce();
        order.push_back("spin ends");
    });
    Timer::schedule(1, false, [&](Timer&) {
        order.push_back("other");
        otherFired = true;
    });
    Clock::advance(1);
    EXPECT_EQ(order, (std::vector<std::string>{"spin starts", "other", "spin ends"}));
}

// A callout that spins the loop while it waits (as a blocking exchange does) is idle for
// Clock::advance on another thread, which then moves time on to the timer it waits for; the
// spinning timer itself does not fire again inside its own callout.
TEST_F(LoopTimerTest, SpinningCalloutWaitsForATimerThatAdvanceOnAnotherThreadMakesDue) {
    std::vector<std::string> order;
    bool spinDone = false;
    bool waitedFor = false;
    auto spinner = Timer::schedule(1, true, [&](Timer& self) {
        if (spinDone)
            return;
        order.push_back("spin at " + std::to_string(static_cast<int>(elapsed())));
        while (!waitedFor)
            RunLoop::current().runOnce();
        order.push_back("spin ends at " + std::to_string(static_cast<int>(elapsed())));
        spinDone = true;
        self.invalidate();
    });
    Timer::schedule(3, false, [&](Timer&) {
        order.push_back("waited-for timer");
        waitedFor = true;
    });
    std::thread advancer([] { Clock::advance(3); });
    EXPECT_TRUE(spinMainUntil([&] { return spinDone; }));
    advancer.join();
    EXPECT_EQ(order, (std::vector<std::string>{"spin at 1", "waited-for timer", "spin ends at 3"}));
    EXPECT_FALSE(spinner->isValid());
}

// The main loop may already wait with no timer at all when another thread adds one: the wait
// is cut short to the new fire date.
TEST_F(LoopTimerTest, RealTimeTimerAddedFromAnotherThreadWakesAWaitingLoop) {
    Clock::useRealTime();
    bool fired = false;
    std::thread scheduler([&] { Timer::schedule(0.001, false, [&](Timer&) { fired = true; }, RunLoop::main()); });
    while (!fired)
        RunLoop::main().runOnce();
    scheduler.join();
}

TEST_F(LoopTimerTest, TimerOnAnotherThreadsLoopFiresOnThatThread) {
    RunLoop* workerLoop = nullptr;
    std::thread::id firedOn;
    bool started = false;
    bool fired = false;
    std::thread worker([&] {
        RunLoop& mine = RunLoop::current();
        mine.post([&] {
            // Hand the loop to the test only once it is running.
            RunLoop::main().post([&] {
                workerLoop = &mine;
                started = true;
            });
        });
        mine.run();
    });
    ASSERT_TRUE(spinMainUntil([&] { return started; }));
    Timer::schedule(2, false, [&](Timer&) {
        firedOn = std::this_thread::get_id();
        RunLoop::main().post([&] { fired = true; });
    }, *workerLoop);
    Clock::advance(1.5);
    EXPECT_FALSE(fired);
    Clock::advance(0.5);
    EXPECT_TRUE(fired);  // advance() served the call the worker posted to this thread
    EXPECT_EQ(firedOn, worker.get_id());
    workerLoop->stop();
    worker.join();
}

// A timer may outlive its loop (a worker's thread ends while an engine that holds its timers
// lives on); invalidating, moving or reading it later, on another thread, leaves it invalid and
// reaches no loop.
TEST(LoopTimerOutlivingItsLoop, IsInvalidAndCanStillBeInvalidatedMovedAndReadFromAnotherThread) {
    const struct {
        const char* name;
        // What became of the timer on its loop's thread before the thread ended.
        std::function<void(Timer& timer, RunLoop& loop)> before;
    } cases[] = {
        {"fired once", [](Timer&, RunLoop& loop) { EXPECT_TRUE(loop.runOnce(0)); }},
        {"invalidated", [](Timer& timer, RunLoop&) { timer.invalidate(); }},
        {"still scheduled", [](Timer&, RunLoop&) {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const bool oneShot = std::string(c.name) == "fired once";
        auto held = std::make_shared<int>(0);
        std::shared_ptr<Timer> timer;
        std::thread([&] {
            RunLoop& loop = RunLoop::current();
            timer = Timer::schedule(oneShot ? 0 : 1e6, !oneShot, [held](Timer&) {}, loop);
            c.before(*timer, loop);
        }).join();
        EXPECT_EQ(held.use_count(), 1) << "the callback went at the latest with its loop";
        EXPECT_FALSE(timer->isValid());
        timer->invalidate();
        timer->setFireDate(42);
        EXPECT_EQ(timer->fireDate(), 42);
        EXPECT_FALSE(timer->isValid());
    }
}

// Invalidation from another thread races with the end of the timer's loop: whichever comes first,
// the timer ends invalid and nothing reaches a loop that is gone (ThreadSanitizer and
// AddressSanitizer watch the memory).
TEST(LoopTimerOutlivingItsLoop, InvalidationRacingTheEndOfItsLoopIsSafe) {
    for (int round = 0; round < 50; ++round) {
        std::shared_ptr<Timer> timer;
        std::atomic<bool> scheduled{false};
        std::thread owner([&] {
            timer = Timer::schedule(1e6, true, [](Timer&) {}, RunLoop::current());
            scheduled = true;
        });
        EXPECT_TRUE(test_support::waitUntil([&] { return scheduled.load(); }));
        timer->invalidate();
        timer->setFireDate(1);
        owner.join();
        EXPECT_FALSE(timer->isValid());
    }
}

}  // namespace
}  // namespace fnd
