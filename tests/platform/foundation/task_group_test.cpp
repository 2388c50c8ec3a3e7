#include "RunLoop.h"
#include "Task.h"
#include "TaskGroup.h"
#include "Thread.h"
#include "runloop_test_support.h"
#include "task_test_support.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>

namespace fnd {
namespace {

using testing::spinUntilCancelled;

class TaskGroupTest : public testing::VirtualTimeTest {};

TEST_F(TaskGroupTest, DoneGetsTheResultOfTheWorkOnTheLoopOfTheThreadThatStartedIt) {
    // On the main thread, and on a thread of the test's with a loop of its own.
    std::pair<bool, int> onMain;
    bool doneOnMain = false;
    TaskGroup group;
    group.run([] { return std::make_pair(!Thread::isMainThread(), 42); },
              [&](std::pair<bool, int> result) {
                  onMain = result;
                  doneOnMain = Thread::isMainThread();
              });
    EXPECT_EQ(group.pending(), 1);
    ASSERT_TRUE(spinMainUntil([&] { return group.pending() == 0; }));
    EXPECT_EQ(onMain, std::make_pair(true, 42)) << "the work ran off the main thread";
    EXPECT_TRUE(doneOnMain);

    std::string seen;
    std::thread([&seen] {
        TaskGroup mine;
        const std::thread::id starter = std::this_thread::get_id();
        mine.run([] { return std::string("looked up"); },
                 [&seen, starter](std::string result) {
                     seen = std::this_thread::get_id() == starter ? result : "on another thread";
                 });
        test_support::spinUntil([&] { return mine.pending() == 0; });
    }).join();
    EXPECT_EQ(seen, "looked up");
}

TEST_F(TaskGroupTest, DestroyingTheGroupEndsItsRunningTaskFirstAndDropsEveryResult) {
    std::promise<void> started;
    std::atomic<bool> sawCancel = false;
    bool doneRan = false;
    auto group = std::make_unique<TaskGroup>();
    group->run(spinUntilCancelled(started, sawCancel), [&] { doneRan = true; });
    started.get_future().wait();
    // A result handed over but not run yet: the main loop is not served meanwhile.
    group->run([] {}, [&] { doneRan = true; });
    ASSERT_TRUE(test_support::waitUntil([] { return !RunLoop::main().idle(); }));

    group.reset();
    EXPECT_TRUE(sawCancel) << "the running task ended before the group went";
    drainMain();
    EXPECT_FALSE(doneRan);
}

// A result that destroys the group's owner (a screen closed by what a picture's arrival shows)
// while the owner's other task still runs: nothing waits on the main thread for a task that
// waits on it, so the owner goes at once and takes its other task with it.
TEST_F(TaskGroupTest, AResultThatDestroysTheOwnerEndsTheOwnersOtherTasks) {
    struct Owner {
        TaskGroup tasks;
    };
    auto owner = std::make_unique<Owner>();
    std::promise<void> started;
    std::atomic<bool> sawCancel = false;
    owner->tasks.run(spinUntilCancelled(started, sawCancel), [] {});
    started.get_future().wait();
    owner->tasks.run([] {}, [&owner] { owner.reset(); });
    ASSERT_TRUE(spinMainUntil([&] { return owner == nullptr; }));
    EXPECT_TRUE(sawCancel);
}

TEST_F(TaskGroupTest, ATaskThatOutlastsTheWaitIsLeftToItsWorkerWithoutItsResult) {
    std::promise<void> release;
    std::promise<void> started;
    bool doneRan = false;
    TaskGroup group;
    group.run(
        [&started, go = release.get_future().share()] {
            started.set_value();
            go.wait();
        },
        [&] { doneRan = true; });
    started.get_future().wait();
    EXPECT_FALSE(group.cancel(0.05)) << "the task ignores its cancel";
    EXPECT_TRUE(group.isCancelled());

    release.set_value();
    ASSERT_TRUE(spinMainUntil([&] { return group.pending() == 0; }));
    EXPECT_FALSE(doneRan);
    group.run([&] { doneRan = true; }, [&] { doneRan = true; });
    EXPECT_EQ(group.pending(), 0) << "a cancelled group starts nothing";
}

TEST_F(TaskGroupTest, ATaskIsRefusedAWaitForTheMainThread) {
    std::string outcome;
    TaskGroup group;
    group.run(
        [] {
            try {
                Thread::performOnMain([] {}, true);
                return std::string("waited");
            } catch (const std::logic_error&) {
                return std::string("refused");
            }
        },
        [&](std::string result) { outcome = std::move(result); });
    ASSERT_TRUE(spinMainUntil([&] { return !outcome.empty(); }));
    EXPECT_EQ(outcome, "refused");
}

}  // namespace
}  // namespace fnd
