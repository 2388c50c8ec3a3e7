#include "Task.h"

#include "Console.h"
#include "RunLoop.h"

#include <atomic>
#include <exception>
#include <string>
#include <utility>

namespace fnd {

namespace {

// The task the calling thread runs, on a worker.
thread_local Task* runningTask = nullptr;

std::atomic<Task::FailureReporter> failureReporter{nullptr};

void reportFailure(const std::string& message) {
    if (const Task::FailureReporter reporter = failureReporter.load()) {
        reporter(message);
        return;
    }
    Console::write(message + "\n", Console::Priority::Error);
}

}  // namespace

Task::Task(std::function<void()> work) : work_(std::move(work)) {}

void Task::cancel() {
    std::function<void()> unrun;
    {
        std::lock_guard lock(mutex_);
        if (cancelled_ || state_ == State::Ended)
            return;
        cancelled_ = true;
        if (state_ == State::Running) {
            // The loop lives while the task runs, and the task cannot end while this lock is held.
            if (!cancelHandlers_.empty())
                loop_->post([self = shared_from_this()] { self->runCancelHandlers(); });
            return;
        }
        unrun = std::move(work_);
    }
    endUnrun(std::move(unrun));
}

bool Task::isCancelled() const {
    std::lock_guard lock(mutex_);
    return cancelled_;
}

bool Task::hasEnded() const {
    std::lock_guard lock(mutex_);
    return state_ == State::Ended;
}

bool Task::waitUntilEnded(std::chrono::steady_clock::time_point deadline) const {
    std::unique_lock lock(mutex_);
    return endedChanged_.wait_until(lock, deadline, [this] { return state_ == State::Ended; });
}

bool Task::isRunningHere() const {
    return runningTask == this;
}

bool Task::isTaskThread() {
    return runningTask != nullptr;
}

bool Task::cancelRequested() {
    if (runningTask == nullptr)
        return false;
    std::lock_guard lock(runningTask->mutex_);
    return runningTask->cancelled_;
}

void Task::onCancel(std::function<void()> handler) {
    Task* const task = runningTask;
    if (task == nullptr)
        return;
    {
        std::lock_guard lock(task->mutex_);
        if (!task->cancelled_) {
            task->cancelHandlers_.push_back(std::move(handler));
            return;
        }
    }
    handler();
}

void Task::reportFailuresTo(FailureReporter reporter) {
    failureReporter.store(reporter);
}

void Task::run(RunLoop& loop) {
    std::function<void()> work;
    {
        std::lock_guard lock(mutex_);
        if (state_ != State::Queued || cancelled_)
            return;
        state_ = State::Running;
        loop_ = &loop;
        work = std::move(work_);
    }
    Task* const outer = runningTask;
    runningTask = this;
    // An exception ends the work, and the task with it. It goes no further than the report: above
    // this there is only the worker's thread, which it would end (std::terminate) with the task
    // still running.
    try {
        work();
    } catch (const std::exception& error) {
        reportFailure(std::string("a task ended by an exception: ") + error.what());
    } catch (...) {
        reportFailure("a task ended by an unknown exception");
    }
    runningTask = outer;
    // What the work and its handlers hold is let go before the task counts as ended.
    work = nullptr;
    std::vector<std::function<void()>> handlers;
    {
        // Still running: a cancel now finds no handler to run.
        std::lock_guard lock(mutex_);
        handlers.swap(cancelHandlers_);
    }
    handlers.clear();
    {
        std::lock_guard lock(mutex_);
        state_ = State::Ended;
        loop_ = nullptr;
    }
    endedChanged_.notify_all();
}

void Task::drop() {
    std::function<void()> unrun;
    {
        std::lock_guard lock(mutex_);
        if (state_ != State::Queued || cancelled_)
            return;
        cancelled_ = true;
        unrun = std::move(work_);
    }
    endUnrun(std::move(unrun));
}

void Task::endUnrun(std::function<void()> work) {
    work = nullptr;
    {
        std::lock_guard lock(mutex_);
        state_ = State::Ended;
    }
    endedChanged_.notify_all();
}

void Task::runCancelHandlers() {
    std::vector<std::function<void()>> handlers;
    {
        std::lock_guard lock(mutex_);
        if (state_ != State::Running)
            return;
        handlers.swap(cancelHandlers_);
    }
    for (const auto& handler : handlers)
        handler();
}

}  // namespace fnd
