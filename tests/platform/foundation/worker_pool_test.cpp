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
#include <stdexcept>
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

// A work that throws ends its task, which counts as ended for those waiting for it; the worker
// logs the error and goes on with the next task.
TEST(WorkerPoolTest, AWorkThatThrowsEndsItsTaskAndIsLogged) {
    const testing::LogCapture log;
    WorkerPool pool(1);
    auto held = std::make_shared<int>(0);
    auto throwing = std::make_shared<Task>([held] { throw std::runtime_error("the lookup broke"); });
    auto odd = std::make_shared<Task>([] { throw 7; });
    std::atomic<bool> nextRan = false;
    auto next = std::make_shared<Task>([&] { nextRan = true; });
    pool.submit(throwing);
    pool.submit(odd);
    pool.submit(next);
    const auto deadline = std::chrono::steady_clock::now() + kWaitLimit;
    EXPECT_TRUE(throwing->waitUntilEnded(deadline));
    EXPECT_TRUE(odd->waitUntilEnded(deadline));
    EXPECT_TRUE(next->waitUntilEnded(deadline));
    EXPECT_TRUE(nextRan);
    EXPECT_EQ(held.use_count(), 1) << "the work is let go";
    const std::string logged = log.text();
    EXPECT_NE(logged.find("the lookup broke"), std::string::npos) << logged;
    EXPECT_NE(logged.find("unknown exception"), std::string::npos) << logged;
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

// Ends the watching of worker starts when it goes.
struct StartWatch {
    explicit StartWatch(WorkerPool::StartWatcher watcher) { WorkerPool::watchStartsForTesting(std::move(watcher)); }
    ~StartWatch() { WorkerPool::watchStartsForTesting({}); }
    StartWatch(const StartWatch&) = delete;
    StartWatch& operator=(const StartWatch&) = delete;
};

// A submit that starts a worker waits for the worker's loop. A quit that comes meanwhile reaches
// the new worker before it serves anything, so the worker ends at once: the submit still returns,
// refusing its task, and the quit joins the worker without leaving the submit holding it.
TEST(WorkerPoolTest, AQuitWhileASubmitStartsAWorkerRefusesTheTaskAndJoinsTheWorker) {
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        std::atomic<bool> quitBegun = false;
        std::atomic<bool> workerStarting = false;
        std::atomic<bool> submitted = false;
        std::atomic<bool> took = true;
        auto refused = std::make_shared<Task>([] { ADD_FAILURE() << "a task ran after the quit"; });
        WorkerPool pool(2);
        // The first worker runs a task until the quit's cancel reaches it.
        std::promise<void> started;
        pool.submit(std::make_shared<Task>(spinUntilCancelled(started, quitBegun)));
        started.get_future().wait();
        // The second worker makes its loop only once the quit has begun.
        const StartWatch watch([&] {
            workerStarting = true;
            EXPECT_TRUE(test_support::waitUntil([&] { return quitBegun.load(); }));
        });
        std::thread submitter([&] {
            took = pool.submit(refused);
            submitted = true;
        });
        ASSERT_TRUE(test_support::waitUntil([&] { return workerStarting.load(); }));
        EXPECT_TRUE(pool.quit(test_support::kWaitLimitSeconds));
        if (!test_support::waitUntil([&] { return submitted.load(); }, std::chrono::seconds(10))) {
            submitter.detach();
            FAIL() << "the submit still waits for a worker that has ended";
        }
        submitter.join();
        EXPECT_FALSE(took);
        EXPECT_TRUE(refused->hasEnded());
    }
}

// Submits from several threads, each of which may start a worker, race the quit.
TEST(WorkerPoolTest, SubmitsRacingTheQuitEachEndTheirTask) {
    for (int round = 0; round < 200; ++round) {
        WorkerPool pool(4);
        std::vector<std::shared_ptr<Task>> tasks;
        for (int i = 0; i < 8; ++i)
            tasks.push_back(std::make_shared<Task>([] {}));
        std::vector<std::thread> submitters;
        for (int i = 0; i < 4; ++i)
            submitters.emplace_back([&pool, &tasks, i] {
                pool.submit(tasks[2 * i]);
                pool.submit(tasks[2 * i + 1]);
            });
        EXPECT_TRUE(pool.quit(test_support::kWaitLimitSeconds));
        for (std::thread& submitter : submitters)
            submitter.join();
        for (const auto& task : tasks)
            EXPECT_TRUE(task->waitUntilEnded(std::chrono::steady_clock::now() + kWaitLimit));
    }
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

// The program's quit, coming while a submit to the shared pool starts a worker.
TEST(WorkerPoolQuitTest, TheQuitWhileASubmitStartsASharedWorkerRefusesTheTask) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            std::atomic<bool> quitBegun = false;
            std::atomic<bool> workerStarting = false;
            std::promise<void> started;
            WorkerPool::shared().submit(std::make_shared<Task>(spinUntilCancelled(started, quitBegun)));
            started.get_future().wait();
            WorkerPool::watchStartsForTesting([&] {
                workerStarting = true;
                test_support::waitUntil([&] { return quitBegun.load(); });
            });
            std::atomic<int> took = -1;
            std::thread submitter([&] { took = WorkerPool::shared().submit(std::make_shared<Task>([] {})) ? 1 : 0; });
            test_support::waitUntil([&] { return workerStarting.load(); });
            const bool joined = WorkerPool::quitAll(test_support::kWaitLimitSeconds);
            if (!test_support::waitUntil([&] { return took >= 0; }, std::chrono::seconds(10)))
                std::_Exit(2);
            submitter.join();
            std::exit(joined && took == 0 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace fnd
