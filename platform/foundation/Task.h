#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string_view>
#include <vector>

namespace fnd {

class RunLoop;
struct WorkerPoolState;

// One unit of work for a WorkerPool, and its cancellation. A task is handed to a pool
// (WorkerPool::submit), runs once on one of its workers and ends; or it ends without running:
// cancelled before it began, or refused or dropped by a pool that has quit. Its work is destroyed
// as it ends, on the thread that ends it, so what the work holds is let go then. A work that
// throws ends the task all the same: the exception is told (reportFailuresTo(), the program's log)
// and goes no further, so the worker goes on with its next task.
//
// cancel() may come from any thread at any time:
// - a task that has not begun never runs;
// - a running task finds cancelRequested() true, and the handlers it gave onCancel() run on its
//   worker's run loop, so a task that waits by spinning that loop (a blocking HTTP exchange) can
//   end what it waits for. Handlers that have not run when the task ends are dropped.
// A task's work must never wait for the thread that may cancel it and wait for it (a TaskGroup's
// owner): Thread::performOnMain refuses to wait on a worker.
class Task : public std::enable_shared_from_this<Task> {
public:
    explicit Task(std::function<void()> work);
    Task(const Task&) = delete;
    Task& operator=(const Task&) = delete;

    void cancel();
    bool isCancelled() const;
    bool hasEnded() const;
    // Waits until the task has ended or `deadline` has come; true when it has ended.
    bool waitUntilEnded(std::chrono::steady_clock::time_point deadline) const;
    // Whether this is the task the calling thread runs.
    bool isRunningHere() const;

    // True on a worker while it runs a task.
    static bool isTaskThread();
    // On a worker, about the task it runs: whether it has been cancelled; `handler` runs on the
    // worker's loop at the cancel, or at once when the cancel came already. On any other thread
    // cancelRequested() is false and `handler` is dropped.
    static bool cancelRequested();
    static void onCancel(std::function<void()> handler);

    // Where the exception that ended a task's work is told, as a line of text: the system console
    // (Console) until a reporter is set. The program's log (fnd::Log) sets itself when it is first used; the
    // engine's runtime alone has none. Any thread.
    using FailureReporter = void (*)(std::string_view message);
    static void reportFailuresTo(FailureReporter reporter);

private:
    friend struct WorkerPoolState;
    enum class State { Queued, Running, Ended };

    // By the pool, on a worker serving `loop`: runs the work unless the task was cancelled first,
    // then ends the task.
    void run(RunLoop& loop);
    // By the pool: ends a task that will not run.
    void drop();
    // Ends a task that did not run, once what its work holds is let go.
    void endUnrun(std::function<void()> work);
    void runCancelHandlers();

    mutable std::mutex mutex_;
    mutable std::condition_variable endedChanged_;
    State state_ = State::Queued;
    bool cancelled_ = false;
    std::function<void()> work_;
    // The worker's loop while the task runs.
    RunLoop* loop_ = nullptr;
    std::vector<std::function<void()>> cancelHandlers_;
};

}  // namespace fnd
