#include "Dispatch.h"
#include "RunLoop.h"
#include "Task.h"
#include "WorkerPool.h"
#include "runloop_test_support.h"
#include "task_test_support.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <future>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace fnd {
namespace {

using test_support::kWaitLimit;
using testing::spinUntilCancelled;

// Counts the tasks that began and holds them until opened.
struct Gate {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<int> begun;
    std::set<std::thread::id> threads;
    bool open = false;

    std::function<void()> task(int index) {
        return [this, index] {
            std::unique_lock lock(mutex);
            begun.push_back(index);
            threads.insert(std::this_thread::get_id());
            changed.notify_all();
            changed.wait(lock, [this] { return open; });
        };
    }
    bool waitForBegun(std::size_t count) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, kWaitLimit, [&] { return begun.size() >= count; });
    }
    void release() {
        std::lock_guard lock(mutex);
        open = true;
        changed.notify_all();
    }
};

TEST(WorkerPoolTest, TasksBeginInTurnOnNoMoreThreadsThanThePoolHas) {
    Gate gate;
    std::vector<std::shared_ptr<Task>> tasks;
    {
        WorkerPool pool(2);
        for (int i = 0; i < 6; ++i) {
            tasks.push_back(std::make_shared<Task>(gate.task(i)));
            ASSERT_TRUE(pool.submit(tasks.back()));
        }
        ASSERT_TRUE(gate.waitForBegun(2));
        {
            // The first two, on two workers at once; the others wait for one.
            std::lock_guard lock(gate.mutex);
            EXPECT_EQ(std::set<int>(gate.begun.begin(), gate.begun.end()), (std::set<int>{0, 1}));
        }
        gate.release();
        for (const auto& task : tasks)
            EXPECT_TRUE(task->waitUntilEnded(std::chrono::steady_clock::now() + kWaitLimit));
    }
    EXPECT_EQ(gate.begun.size(), 6u);
    EXPECT_EQ(gate.threads.size(), 2u) << "six tasks, two threads";
}

TEST(WorkerPoolTest, ATaskCancelledBeforeItBeginsNeverRunsAndARunningOneHearsTheCancelOnItsLoop) {
    WorkerPool pool(1);
    std::promise<void> started;
    std::atomic<bool> sawCancel = false;
    auto running = std::make_shared<Task>(spinUntilCancelled(started, sawCancel));
    auto held = std::make_shared<int>(0);
    bool ran = false;
    auto queued = std::make_shared<Task>([held, &ran] { ran = true; });
    pool.submit(running);
    pool.submit(queued);
    started.get_future().wait();

    queued->cancel();
    EXPECT_TRUE(queued->hasEnded());
    EXPECT_EQ(held.use_count(), 1) << "the work of a task that will not run is let go at once";
    running->cancel();
    ASSERT_TRUE(running->waitUntilEnded(std::chrono::steady_clock::now() + kWaitLimit));
    EXPECT_TRUE(sawCancel);
    EXPECT_FALSE(ran);
    EXPECT_FALSE(Task::cancelRequested()) << "off a worker";
}

TEST(WorkerPoolTest, ACancelHandlerGivenAfterTheCancelRunsAtOnce) {
    WorkerPool pool(1);
    std::promise<void> started;
    std::promise<void> cancelled;
    std::promise<bool> ranAtOnce;
    auto task = std::make_shared<Task>([&] {
        started.set_value();
        cancelled.get_future().wait();
        bool ran = false;
        Task::onCancel([&ran] { ran = true; });
        ranAtOnce.set_value(ran);
    });
    pool.submit(task);
    started.get_future().wait();
    task->cancel();
    cancelled.set_value();
    EXPECT_TRUE(ranAtOnce.get_future().get());
}

// A handler may refer to what lives only while its task runs.
TEST(WorkerPoolTest, TheCancelHandlersOfATaskThatHasEndedAreLetGoUnrun) {
    WorkerPool pool(1);
    auto held = std::make_shared<int>(0);
    auto task = std::make_shared<Task>([held] {
        Task::onCancel([held] { ADD_FAILURE() << "a handler ran after its task had ended"; });
    });
    pool.submit(task);
    ASSERT_TRUE(task->waitUntilEnded(std::chrono::steady_clock::now() + kWaitLimit));
    task->cancel();
    EXPECT_EQ(held.use_count(), 1);
}

TEST(WorkerPoolTest, QuittingDropsQueuedTasksCancelsRunningOnesJoinsAndRefusesMore) {
    WorkerPool pool(1);
    std::promise<void> started;
    std::atomic<bool> sawCancel = false;
    bool ran = false;
    pool.submit(std::make_shared<Task>(spinUntilCancelled(started, sawCancel)));
    auto queued = std::make_shared<Task>([&ran] { ran = true; });
    pool.submit(queued);
    started.get_future().wait();

    EXPECT_TRUE(pool.quit());
    EXPECT_TRUE(sawCancel);
    EXPECT_TRUE(queued->hasEnded());
    EXPECT_FALSE(ran);
    auto later = std::make_shared<Task>([&ran] { ran = true; });
    EXPECT_FALSE(pool.submit(later));
    EXPECT_TRUE(later->hasEnded());
    EXPECT_FALSE(ran);
}

TEST(WorkerPoolTest, AWorkerThatDoesNotEndInTimeIsLeftRunningAndJoinedLater) {
    std::promise<void> release;
    std::promise<void> started;
    std::atomic<bool> ended = false;
    {
        WorkerPool pool(1);
        pool.submit(std::make_shared<Task>([&, go = release.get_future().share()] {
            started.set_value();
            go.wait();
            ended = true;
        }));
        started.get_future().wait();
        EXPECT_FALSE(pool.quit(0.05)) << "the task ignores its cancel";
        release.set_value();
    }
    EXPECT_TRUE(ended) << "the pool's destructor joined the worker";
}

// The quit is one-way for the whole process, so it is played in a process of its own.
TEST(WorkerPoolQuitTest, TheQuitEndsEveryPoolAndTheGlobalQueueAndAcceptsNothingAfter) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            RunLoop::main();
            std::promise<void> sharedStarted;
            std::promise<void> ownStarted;
            std::atomic<bool> sharedCancelled = false;
            std::atomic<bool> ownCancelled = false;
            WorkerPool own(1);
            WorkerPool::shared().submit(std::make_shared<Task>(spinUntilCancelled(sharedStarted, sharedCancelled)));
            own.submit(std::make_shared<Task>(spinUntilCancelled(ownStarted, ownCancelled)));
            std::promise<void> queueStarted;
            std::atomic<bool> queueCancelled = false;
            Dispatch::async(spinUntilCancelled(queueStarted, queueCancelled));
            sharedStarted.get_future().wait();
            ownStarted.get_future().wait();
            queueStarted.get_future().wait();
            const bool joined = WorkerPool::quitAll();

            std::atomic<int> ran = 0;
            WorkerPool later(1);
            const bool laterTook = later.submit(std::make_shared<Task>([&] { ++ran; }));
            const bool sharedTook = WorkerPool::shared().submit(std::make_shared<Task>([&] { ++ran; }));
            Dispatch::async([&] { ++ran; });
            const bool allCancelled = sharedCancelled && ownCancelled && queueCancelled;
            std::exit(joined && allCancelled && !laterTook && !sharedTook && ran == 0 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace fnd
