/*
 * Tests Thread::performOnMain and each thread's RunLoop: on the main thread a waited call runs at
 * once and an unwaited one is queued; from another thread a call is handed to the main loop, and a
 * waited one blocks its caller until it ran there, lets it see the call's effects and rethrows its
 * exception. Each thread has its own loop, and a timer on a worker's loop can hand every tick to
 * main while Clock::advance moves virtual time.
 */
#include "Clock.h"
#include "RunLoop.h"
#include "Thread.h"
#include "Timer.h"
#include "runloop_test_support.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace fnd {
namespace {

class LoopThreadTest : public testing::VirtualTimeTest {};

TEST_F(LoopThreadTest, OnTheMainThreadAWaitedCallRunsAtOnceAnUnwaitedOneIsQueued) {
    std::vector<std::string> order;
    // Handed over first but run last: the waited call below runs inline on main, this one waits in
    // the queue.
    Thread::performOnMain([&] { order.push_back("queued"); }, false);
    Thread::performOnMain([&] { order.push_back("at once"); }, true);
    EXPECT_EQ(order, (std::vector<std::string>{"at once"}));
    // drainMain serves the queued call.
    drainMain();
    EXPECT_EQ(order, (std::vector<std::string>{"at once", "queued"}));
}

TEST_F(LoopThreadTest, AnotherThreadHasItsOwnRunLoopAndIsNotMain) {
    bool reported = false;
    bool ownLoop = false;
    bool onMain = true;
    // Main's loop is taken on the test thread, so the worker compares its own current loop against
    // it.
    RunLoop* mainLoop = &RunLoop::main();
    std::jthread other([&, mainLoop] {
        const bool mine = &RunLoop::current() != mainLoop;
        const bool isMain = Thread::isMainThread();
        // Results travel back through main so the test reads them on the thread that writes them.
        Thread::performOnMain([&, mine, isMain] {
            ownLoop = mine;
            onMain = isMain;
            reported = true;
        }, false);
    });
    ASSERT_TRUE(spinMainUntil([&] { return reported; }));
    EXPECT_TRUE(ownLoop);
    EXPECT_FALSE(onMain);
    EXPECT_TRUE(Thread::isMainThread());
}

TEST_F(LoopThreadTest, AnotherThreadHandsACallToMainWithoutWaiting) {
    bool ran = false;
    bool ranOnMain = false;
    std::jthread other([&] {
        Thread::performOnMain([&] {
            ranOnMain = Thread::isMainThread();
            ran = true;
        }, false);
    });
    // spinMainUntil serves the main loop, where the handed call runs.
    ASSERT_TRUE(spinMainUntil([&] { return ran; }));
    EXPECT_TRUE(ranOnMain);
}

TEST_F(LoopThreadTest, AnotherThreadWaitingForMainSeesTheCallsEffect) {
    int value = 0;
    bool reported = false;
    int seenByThread = -1;
    std::jthread other([&] {
        Thread::performOnMain([&] {
            EXPECT_TRUE(Thread::isMainThread());
            value = 42;
        }, true);
        const int seen = value;  // written on main before performOnMain returned
        Thread::performOnMain([&, seen] {
            seenByThread = seen;
            reported = true;
        }, false);
    });
    ASSERT_TRUE(spinMainUntil([&] { return reported; }));
    EXPECT_EQ(seenByThread, 42);
}

TEST_F(LoopThreadTest, ExceptionOfAWaitedCallReachesTheWaitingThread) {
    std::string caught;
    bool reported = false;
    std::jthread other([&] {
        std::string message;
        try {
            // The exception thrown on main comes back to this thread through the waited call.
            Thread::performOnMain([] { throw std::runtime_error("refused on main"); }, true);
        } catch (const std::runtime_error& error) {
            message = error.what();
        }
        Thread::performOnMain([&, message] {
            caught = message;
            reported = true;
        }, false);
    });
    ASSERT_TRUE(spinMainUntil([&] { return reported; }));
    EXPECT_EQ(caught, "refused on main");
}

// A watch thread refreshes once on its own thread, then runs its own loop with a repeating
// one-second timer whose every tick runs on the main thread while the timer thread waits.
TEST_F(LoopThreadTest, WatchThreadTicksRunOnMainOncePerSecondUnderAdvance) {
    // Everything both threads touch lives in a shared_ptr copied into each lambda, so it outlives
    // whichever side ends last.
    struct Shared {
        bool refreshedOffMain = false;
        bool ready = false;
        bool ended = false;
        RunLoop* watchLoop = nullptr;
        std::shared_ptr<Timer> timer;
        std::vector<double> ticks;
        bool everyTickOnMain = true;
    };
    auto shared = std::make_shared<Shared>();
    std::jthread other([shared] {
        const bool offMain = !Thread::isMainThread();
        RunLoop& loop = RunLoop::current();
        // Each tick blocks the watch thread in a waited call until main has run it.
        auto timer = Timer::schedule(1.0, true, [shared](Timer&) {
            Thread::performOnMain([shared] {
                shared->everyTickOnMain = shared->everyTickOnMain && Thread::isMainThread();
                shared->ticks.push_back(Clock::now() - kStart);
            }, true);
        });
        // Loop, timer and the off-main result reach main in one queued call, so ready means the
        // timer is already scheduled.
        Thread::performOnMain([shared, offMain, &loop, timer] {
            shared->refreshedOffMain = offMain;
            shared->watchLoop = &loop;
            shared->timer = timer;
            shared->ready = true;
        }, false);
        // run returns only after stop, which is posted below.
        loop.run();
        Thread::performOnMain([shared] { shared->ended = true; }, false);
    });
    ASSERT_TRUE(spinMainUntil([&] { return shared->ready; }));
    EXPECT_TRUE(shared->refreshedOffMain);

    // Three seconds reach the fire dates at 1, 2 and 3, and advance returns with all three ticks
    // recorded on main.
    Clock::advance(3);
    EXPECT_EQ(shared->ticks, (std::vector<double>{1, 2, 3}));
    EXPECT_TRUE(shared->everyTickOnMain);
    // Half a second more reaches no fire date, since the next one is at 4 s.
    Clock::advance(0.5);
    EXPECT_EQ(shared->ticks.size(), 3u);

    // invalidate and stop run on the watch loop's own thread through post, so the timer stops on
    // its loop before run returns.
    shared->watchLoop->post([shared] {
        shared->timer->invalidate();
        shared->watchLoop->stop();
    });
    EXPECT_TRUE(spinMainUntil([&] { return shared->ended; }));
}

}  // namespace
}  // namespace fnd
