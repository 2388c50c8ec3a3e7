/*
 * Runs a group's work as Tasks on the shared WorkerPool and hands each result back to the run loop
 * of the thread that started it, with all parts sharing one TaskGroupState. start() wraps the work
 * and done in one Task closure, records a weak reference to the task and submits it. cancel() sets
 * the shared flag, cancels each recorded task still alive and waits for them against one deadline.
 * The flag is checked before the result is posted and again when it runs, so a cancel between the
 * two still drops it.
 */
#include "TaskGroup.h"

#include "Deadline.h"
#include "RunLoop.h"
#include "Task.h"
#include "WorkerPool.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <vector>

namespace fnd {

// Shared by a group, its tasks and the results they hand over.
struct TaskGroupState {
    mutable std::mutex mutex;
    std::atomic<bool> cancelled{false};
    std::atomic<int> pending{0};
    // The group's tasks that may not have ended.
    std::vector<std::weak_ptr<Task>> tasks;
};

namespace {

// Counts as pending while a task's work or its result holds it.
class PendingMark {
public:
    explicit PendingMark(std::shared_ptr<TaskGroupState> state) : state_(std::move(state)) { ++state_->pending; }
    ~PendingMark() { --state_->pending; }
    PendingMark(const PendingMark&) = delete;
    PendingMark& operator=(const PendingMark&) = delete;

private:
    std::shared_ptr<TaskGroupState> state_;
};

}  // namespace

TaskGroup::TaskGroup() : state_(std::make_shared<TaskGroupState>()) {}

TaskGroup::~TaskGroup() {
    cancel();
}

void TaskGroup::start(std::function<void()> work, std::function<void()> done) {
    if (state_->cancelled)
        return;
    // One mark is shared by the task's closure and the posted result closure, so pending() keeps
    // counting the task until both are destroyed; a task whose result still waits on its home loop
    // counts as 1.
    auto mark = std::make_shared<PendingMark>(state_);
    auto task = std::make_shared<Task>(
        [state = state_, home = RunLoop::current().handle(), work = std::move(work), done = std::move(done),
         mark = std::move(mark)]() mutable {
            work();
            if (!done || state->cancelled)
                return;
            // Dropped with the loop when the owner's thread has ended.
            home.post([state, done = std::move(done), mark] {
                // Checked again on the home thread, since cancel() may come after the post.
                if (!state->cancelled)
                    done();
            });
        });
    {
        std::lock_guard lock(state_->mutex);
        // Pruning ended or released tasks on each start keeps the list to the tasks that may still
        // run.
        std::erase_if(state_->tasks, [](const std::weak_ptr<Task>& weak) {
            const auto kept = weak.lock();
            return !kept || kept->hasEnded();
        });
        state_->tasks.push_back(task);
    }
    WorkerPool::shared().submit(std::move(task));
}

int TaskGroup::pending() const {
    return state_->pending;
}

bool TaskGroup::isCancelled() const {
    return state_->cancelled;
}

bool TaskGroup::cancel(double seconds) {
    std::vector<std::shared_ptr<Task>> tasks;
    {
        std::lock_guard lock(state_->mutex);
        state_->cancelled = true;
        for (const auto& weak : state_->tasks) {
            if (auto task = weak.lock())
                tasks.push_back(std::move(task));
        }
        state_->tasks.clear();
    }
    for (const auto& task : tasks)
        task->cancel();
    // One deadline for every task, so the whole wait is bounded by `seconds`, not `seconds` per
    // task.
    const auto deadline = deadlineIn(seconds);
    bool allEnded = true;
    for (const auto& task : tasks) {
        // A task running on the calling thread is skipped, since waiting for itself could never
        // end, and it leaves the result true.
        if (!task->isRunningHere())
            allEnded = task->waitUntilEnded(deadline) && allEnded;
    }
    return allEnded;
}

}  // namespace fnd
