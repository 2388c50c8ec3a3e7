#pragma once

#include <functional>
#include <memory>

namespace fnd {

class Task;
struct WorkerPoolState;

// Threads that run Tasks. A pool starts a worker when a task finds none idle, up to its number,
// and keeps it, serving its own run loop (RunLoop::current()), until the pool quits: many short
// tasks (a lookup per character typed) start no thread each. Tasks begin in the order they were
// handed over, one at a time on each worker; a task that finds every worker busy waits for one, so
// a task never waits for another task of its pool (that one may be queued behind it).
//
// The shared pool serves the program's background work (TaskGroup, name lookups); the global queue
// (Dispatch) is a pool of one worker. quitAll(), the program's quit, quits every pool of the
// process: queued tasks are dropped, running ones cancelled, the workers asked to end and joined.
// No worker is ever detached: one still running when the quit's wait ends is left running (and
// its pool with it) while the process exits.
//
// Every member may be called from any thread; the destructor not from one of the pool's workers.
class WorkerPool {
public:
    static constexpr int kSharedWorkers = 4;
    // Seconds the program's quit waits for the workers to end.
    static constexpr double kQuitWait = 2.0;

    // Never destroyed: quitAll() ends its workers.
    static WorkerPool& shared();

    explicit WorkerPool(int workers);
    // Quits, and waits for the workers to end without a limit.
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    // Queues `task` for a worker; false, and the task ended without running, once the pool has quit.
    bool submit(std::shared_ptr<Task> task);
    // True on one of this pool's workers.
    bool isWorkerThread() const;
    // Cancels every task of the pool, refuses tasks from now on, asks the workers to end and waits
    // up to `seconds` (real time) for them. True when every worker has ended.
    bool quit(double seconds = kQuitWait);

    // quit() for every pool of the process, waiting up to `seconds` in all; pools made after it
    // refuse every task. True when every worker has ended.
    static bool quitAll(double seconds = kQuitWait);

    // For tests: `watcher` is called on the thread of every worker a pool starts, before the
    // worker's run loop exists (the submit that started it waits meanwhile). An empty watcher ends
    // the watching.
    using StartWatcher = std::function<void()>;
    static void watchStartsForTesting(StartWatcher watcher);

private:
    std::shared_ptr<WorkerPoolState> state_;
};

}  // namespace fnd
