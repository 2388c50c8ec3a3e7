#include "WorkerPool.h"

#include "Deadline.h"
#include "RunLoop.h"
#include "Task.h"
#include "TestingWatch.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <list>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace fnd {

// Shared by a pool and the process's list of pools, so the quit reaches a pool being destroyed.
struct WorkerPoolState {
    // One thread of the pool.
    struct Worker {
        std::thread thread;
        // The worker's loop, once its thread serves it.
        RunLoop* loop = nullptr;
        // The task it runs, or is about to.
        std::shared_ptr<Task> task;
        bool idle = false;
        // Set once its loop exists and never cleared, so that a submit waiting for the worker to
        // start sees it even when a quit has ended the worker since.
        bool started = false;
        bool ended = false;
        // Submits waiting for it to start: the worker is not erased (joined) while one is.
        int awaited = 0;
        std::atomic<bool> stopping{false};
    };

    explicit WorkerPoolState(int workers) : maxWorkers(workers) {}

    const int maxWorkers;
    std::mutex mutex;
    // Signalled when a worker's loop exists.
    std::condition_variable workerStarted;
    // Signalled when a worker ends, and when a submit stops waiting for a worker to start.
    std::condition_variable workerEnded;
    std::deque<std::shared_ptr<Task>> queue;
    std::list<Worker> workers;
    bool quit = false;

    bool submit(const std::shared_ptr<Task>& task);
    void workerMain(Worker& worker);
    void serve(Worker& worker);
    void startQuit();
    // Waits until `deadline` (for ever at its largest value) for the workers to end, and joins those
    // that did and that no submit waits for; true when all did.
    bool joinWorkers(std::chrono::steady_clock::time_point deadline);
};

namespace {

using Deadline = std::chrono::steady_clock::time_point;

// The pool the calling thread works for.
thread_local const WorkerPoolState* workingFor = nullptr;

// Every pool of the process, for the quit.
struct Registry {
    std::mutex mutex;
    std::vector<std::weak_ptr<WorkerPoolState>> pools;
    bool quitting = false;
};

// Never destroyed: pools kept in statics still leave it while the process exits.
Registry& registry() {
    static Registry* const instance = std::make_unique<Registry>().release();
    return *instance;
}

TestingWatch<void()> startWatch;

void noteStart() {
    if (const auto watch = startWatch.current()) (*watch)();
}

}  // namespace

bool WorkerPoolState::submit(const std::shared_ptr<Task>& task) {
    std::unique_lock lock(mutex);
    auto worker = std::find_if(workers.begin(), workers.end(), [](const Worker& one) { return one.idle; });
    if (!quit && worker == workers.end() && static_cast<int>(workers.size()) < maxWorkers) {
        worker = workers.emplace(workers.end());
        try {
            worker->thread = std::thread([this, &started = *worker] { workerMain(started); });
        } catch (...) {
            workers.erase(worker);
            throw;
        }
        // Once the worker's loop exists, what is posted to it counts as work of the process
        // (Clock::advance waits for it). A quit may come while this waits: the worker then ends
        // without serving anything, and the quit's join waits until this has let go of it.
        ++worker->awaited;
        workerStarted.wait(lock, [&] { return worker->started; });
        --worker->awaited;
    }
    if (quit) {
        lock.unlock();
        workerEnded.notify_all();
        task->drop();
        return false;
    }
    if (worker == workers.end()) {
        queue.push_back(task);
        return true;
    }
    worker->idle = false;
    worker->task = task;
    worker->loop->post([this, &chosen = *worker] { serve(chosen); });
    return true;
}

void WorkerPoolState::workerMain(Worker& worker) {
    noteStart();
    workingFor = this;
    RunLoop& loop = RunLoop::current();
    {
        std::lock_guard lock(mutex);
        worker.loop = &loop;
        worker.started = true;
    }
    workerStarted.notify_all();
    while (!worker.stopping)
        loop.runOnce();
    {
        std::lock_guard lock(mutex);
        worker.ended = true;
        worker.loop = nullptr;
    }
    workerEnded.notify_all();
}

void WorkerPoolState::serve(Worker& worker) {
    std::shared_ptr<Task> task;
    {
        std::lock_guard lock(mutex);
        task = worker.task;
    }
    while (task) {
        task->run(*worker.loop);
        std::lock_guard lock(mutex);
        if (!quit && !queue.empty()) {
            worker.task = std::move(queue.front());
            queue.pop_front();
        } else {
            worker.task = nullptr;
            worker.idle = true;
        }
        task = worker.task;
    }
}

void WorkerPoolState::startQuit() {
    std::deque<std::shared_ptr<Task>> queued;
    std::vector<std::shared_ptr<Task>> running;
    {
        std::lock_guard lock(mutex);
        quit = true;
        queued.swap(queue);
        for (Worker& worker : workers) {
            if (worker.task)
                running.push_back(worker.task);
            worker.stopping = true;
            if (worker.loop != nullptr)
                worker.loop->wakeUp();
        }
    }
    for (const auto& task : queued)
        task->drop();
    for (const auto& task : running)
        task->cancel();
}

bool WorkerPoolState::joinWorkers(Deadline deadline) {
    std::vector<std::thread> ended;
    bool allEnded = false;
    {
        std::unique_lock lock(mutex);
        const auto joinable = [](const Worker& worker) { return worker.ended && worker.awaited == 0; };
        const auto allDone = [this, &joinable] { return std::all_of(workers.begin(), workers.end(), joinable); };
        if (deadline == Deadline::max()) {
            workerEnded.wait(lock, allDone);
            allEnded = true;
        } else {
            allEnded = workerEnded.wait_until(lock, deadline, allDone);
        }
        for (auto worker = workers.begin(); worker != workers.end();) {
            if (joinable(*worker)) {
                ended.push_back(std::move(worker->thread));
                worker = workers.erase(worker);
            } else {
                ++worker;
            }
        }
    }
    for (std::thread& thread : ended)
        thread.join();
    return allEnded;
}

WorkerPool& WorkerPool::shared() {
    static WorkerPool* const pool = std::make_unique<WorkerPool>(kSharedWorkers).release();
    return *pool;
}

WorkerPool::WorkerPool(int workers) : state_(std::make_shared<WorkerPoolState>(std::max(1, workers))) {
    Registry& all = registry();
    std::lock_guard lock(all.mutex);
    if (all.quitting) {
        state_->quit = true;
        return;
    }
    std::erase_if(all.pools, [](const auto& pool) { return pool.expired(); });
    all.pools.push_back(state_);
}

WorkerPool::~WorkerPool() {
    state_->startQuit();
    state_->joinWorkers(Deadline::max());
    Registry& all = registry();
    std::lock_guard lock(all.mutex);
    std::erase_if(all.pools, [this](const auto& pool) { return pool.expired() || pool.lock() == state_; });
}

bool WorkerPool::submit(std::shared_ptr<Task> task) {
    return state_->submit(task);
}

bool WorkerPool::isWorkerThread() const {
    return workingFor == state_.get();
}

bool WorkerPool::quit(double seconds) {
    state_->startQuit();
    return state_->joinWorkers(deadlineIn(seconds));
}

bool WorkerPool::quitAll(double seconds) {
    std::vector<std::shared_ptr<WorkerPoolState>> pools;
    {
        Registry& all = registry();
        std::lock_guard lock(all.mutex);
        all.quitting = true;
        for (const auto& weak : all.pools) {
            if (auto pool = weak.lock())
                pools.push_back(std::move(pool));
        }
    }
    for (const auto& pool : pools)
        pool->startQuit();
    const Deadline deadline = deadlineIn(seconds);
    bool allEnded = true;
    for (const auto& pool : pools)
        allEnded = pool->joinWorkers(deadline) && allEnded;
    return allEnded;
}

void WorkerPool::watchStartsForTesting(StartWatcher watcher) {
    startWatch.set(std::move(watcher));
}

}  // namespace fnd
