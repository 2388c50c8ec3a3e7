/*
 * Tests ThreadGroup, which starts threads, counts them and the calls they hand to the main loop as
 * pending, and on a cancel runs each thread's cancel handler, joins the threads and drops their
 * queued main calls. Tests run on VirtualTimeTest and serve the main loop with spinMainUntil and
 * drainMain. A cancelled group starts nothing more, and ThreadGroup::cancelAllAndJoin ends every
 * group and the global dispatch queue for the rest of the process.
 */
#include "Dispatch.h"
#include "RunLoop.h"
#include "Thread.h"
#include "ThreadGroup.h"
#include "runloop_test_support.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <future>
#include <memory>
#include <thread>

namespace fnd {
namespace {

class ThreadGroupTest : public testing::VirtualTimeTest {};

// A thread that waits by spinning its own loop until its cancel handler has run, as a blocking
// exchange does.
void waitOnLoopUntilCancelled(std::atomic<bool>& sawCancel) {
    // The handler flips a plain local that only this thread's loop reads, so the wait ends once
    // runOnce has run the handler.
    bool cancelled = false;
    ThreadGroup::onCancel([&cancelled] { cancelled = true; });
    while (!cancelled) RunLoop::current().runOnce();
    // Read inside the thread after the handler ran; the caller's atomic lets the test thread read
    // it after the join.
    sawCancel = ThreadGroup::cancelRequested();
}

TEST_F(ThreadGroupTest, CancellingEndsAThreadThatWaitsOnItsLoopAndJoinsIt) {
    std::atomic<bool> sawCancel = false;
    ThreadGroup threads;
    // start returns true while the group is not cancelled.
    ASSERT_TRUE(threads.start([&] { waitOnLoopUntilCancelled(sawCancel); }));
    EXPECT_EQ(threads.pending(), 1);
    EXPECT_FALSE(ThreadGroup::cancelRequested()) << "the main thread belongs to no group";

    // With no time limit, cancelAndJoin returns true once the thread has joined.
    EXPECT_TRUE(threads.cancelAndJoin());
    EXPECT_TRUE(sawCancel);
    EXPECT_EQ(threads.pending(), 0);
    EXPECT_TRUE(threads.isCancelled());
    // After a cancel, start returns false and the body never runs.
    EXPECT_FALSE(threads.start([] { ADD_FAILURE() << "a cancelled group started a thread"; }));
}

TEST_F(ThreadGroupTest, TheDestructorEndsTheThreadsBeforeWhatTheyUseGoesAway) {
    std::atomic<bool> sawCancel = false;
    {
        ThreadGroup threads;
        // Leaving the scope destroys the group, whose cancel must reach the handler and end the
        // thread before the check below.
        threads.start([&] { waitOnLoopUntilCancelled(sawCancel); });
    }
    EXPECT_TRUE(sawCancel);
}

TEST_F(ThreadGroupTest, ACancelHandlerRegisteredAfterTheCancelRunsAtOnce) {
    // cancelled holds the thread back until the cancel has begun, so its onCancel comes after the
    // cancel.
    std::promise<void> cancelled;
    std::promise<bool> ranAtOnce;
    ThreadGroup threads;
    threads.start([&] {
        cancelled.get_future().wait();
        bool ran = false;
        ThreadGroup::onCancel([&ran] { ran = true; });
        ranAtOnce.set_value(ran);
    });
    auto answer = ranAtOnce.get_future();
    // cancelAndJoin blocks until the thread ends, so it runs on a thread of its own while this one
    // releases the worker.
    std::thread canceller([&] {
        threads.cancelAndJoin();
    });
    // The cancel is under way once the group says so; then the thread registers its handler.
    ASSERT_TRUE(spinMainUntil([&] { return threads.isCancelled(); }));
    // Released only once isCancelled is true, so the handler is registered after the cancel and
    // must run inside onCancel.
    cancelled.set_value();
    // True only if the handler had already run when onCancel returned.
    EXPECT_TRUE(answer.get());
    canceller.join();
}

TEST_F(ThreadGroupTest, CallsHandedToMainCountAsPendingAndAreDroppedOnceCancelled) {
    int ran = 0;
    std::promise<void> handedOver;
    ThreadGroup threads;
    threads.start([&] {
        // An unwaited call (false) is queued on the main loop and counted by the group as pending.
        Thread::performOnMain([&] { ++ran; }, false);
        Thread::performOnMain([&] { ++ran; }, false);
        handedOver.set_value();
    });
    handedOver.get_future().wait();
    // The thread may still be ending; its two calls wait on the main loop either way.
    EXPECT_GE(threads.pending(), 2);
    EXPECT_TRUE(threads.cancelAndJoin());
    // Serving the main loop after the cancel runs neither dropped call.
    drainMain();
    EXPECT_EQ(ran, 0);
    EXPECT_EQ(threads.pending(), 0);
}

TEST_F(ThreadGroupTest, ACallHandedToMainRunsThereWhileTheGroupLives) {
    bool ranOnMain = false;
    ThreadGroup threads;
    // A waited call from a group thread needs the main loop served; pending reaches zero only
    // after the call ran and the thread ended.
    threads.start([&] { Thread::performOnMain([&] { ranOnMain = Thread::isMainThread(); }, true); });
    ASSERT_TRUE(spinMainUntil([&] { return threads.pending() == 0; }));
    EXPECT_TRUE(ranOnMain);
}

TEST_F(ThreadGroupTest, AThreadWaitingForMainStopsWaitingAtTheCancel) {
    std::atomic<bool> returned = false;
    bool ran = false;
    std::promise<void> waiting;
    ThreadGroup threads;
    threads.start([&] {
        waiting.set_value();
        // Nobody serves main, so this waited call blocks until the cancel wakes it without running
        // it.
        Thread::performOnMain([&] { ran = true; }, true);
        returned = true;
    });
    waiting.get_future().wait();
    // The main loop is not served: only the cancel ends the wait.
    EXPECT_TRUE(threads.cancelAndJoin());
    EXPECT_TRUE(returned);
    // drainMain shows the call was dropped, not merely delayed.
    drainMain();
    EXPECT_FALSE(ran);
}

TEST_F(ThreadGroupTest, TheWaitIsBoundedAndAThreadLeftRunningNoLongerReachesMain) {
    std::promise<void> release;
    std::promise<void> finished;
    bool ran = false;
    ThreadGroup threads;
    // The thread waits on a shared future, not on its loop, so the cancel cannot end it and the
    // join runs out of time.
    threads.start([&, go = release.get_future().share()] {
        go.wait();
        Thread::performOnMain([&] { ran = true; }, false);
        finished.set_value();
    });
    // A 0.05 s limit; false means the thread was still running when the wait ended.
    EXPECT_FALSE(threads.cancelAndJoin(0.05));
    EXPECT_EQ(threads.pending(), 0) << "the group no longer waits for the thread";

    // Once released, the abandoned thread hands a call to main, which the cancelled group drops.
    release.set_value();
    finished.get_future().wait();
    drainMain();
    EXPECT_FALSE(ran);
}

// The quit is one-way for the whole process, so it is played in a process of its own.
TEST(ThreadGroupQuitTest, TheQuitEndsEveryGroupAndTheGlobalQueueAndStartsNothingAfter) {
    // The threadsafe style runs the child in a freshly started process, which this child needs
    // since it starts threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child quits everything once, then tries to start and dispatch again; it exits with 0
    // only when both threads saw their cancel, queued is exactly 1, both later starts are refused
    // and the global queue is gone.
    EXPECT_EXIT(
        {
            RunLoop::main();
            std::atomic<bool> first = false;
            std::atomic<bool> second = false;
            ThreadGroup one;
            ThreadGroup two;
            one.start([&] { waitOnLoopUntilCancelled(first); });
            two.start([&] { waitOnLoopUntilCancelled(second); });
            std::atomic<int> queued = 0;
            Dispatch::async([&] { ++queued; });
            const bool joined = ThreadGroup::cancelAllAndJoin();

            ThreadGroup later;
            const bool laterStarted = later.start([] {});
            const bool oneStarted = one.start([] {});
            Dispatch::async([&] { ++queued; });
            const bool queueEnded = !Dispatch::withGlobalQueue([](RunLoop&) {});
            std::exit(joined && first && second && queued == 1 && !laterStarted && !oneStarted && queueEnded ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace fnd
