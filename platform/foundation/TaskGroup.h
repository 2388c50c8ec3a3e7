#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

namespace fnd {

struct TaskGroupState;

// Background work that belongs to an owner (a screen, say), as a member of it. Each task runs its
// work on a worker of the shared WorkerPool (see Task for its cancellation), then hands `done` to
// the run loop of the thread that started it (the main thread for a screen) in a later pass of
// that loop; `done` runs there only while the group is not cancelled, so it may use the owner.
//
// A task's work runs beside its owner and may outlive it: it may hold only what it captured by
// value or shared ownership, and shared instances that live until the program's quit; it never
// touches its owner, reaches it only through `done`, and never waits for the owner's thread (see
// Task). Destroying the group (cancel(), which the destructor runs) drops the tasks that have not
// begun and the results not yet handed over, cancels the running ones and waits a bounded time for
// them to end; a task still running after that is left to end on its worker, its result dropped.
// A cancelled group starts no more tasks.
//
// run() and the destructor belong to the owner's thread; pending() and isCancelled() may be asked
// from any thread.
class TaskGroup {
public:
    // Seconds cancel() and the destructor wait for running tasks to end.
    static constexpr double kEndWait = 2.0;

    TaskGroup();
    ~TaskGroup();
    TaskGroup(const TaskGroup&) = delete;
    TaskGroup& operator=(const TaskGroup&) = delete;

    // Runs `work` on a worker, then `done` on the calling thread's loop. When `work` returns a
    // value, `done` is given it. Nothing happens once the group is cancelled.
    template <typename Work, typename Done>
    void run(Work work, Done done) {
        using Result = std::invoke_result_t<Work&>;
        if constexpr (std::is_void_v<Result>) {
            start(std::move(work), std::move(done));
        } else {
            auto result = std::make_shared<std::optional<Result>>();
            start([work = std::move(work), result]() mutable { result->emplace(work()); },
                  [done = std::move(done), result]() mutable { done(std::move(**result)); });
        }
    }
    // Runs `work` on a worker, with no result to hand over.
    void run(std::function<void()> work) { start(std::move(work), nullptr); }

    // Tasks of the group that have not ended, and results not yet handed over nor dropped.
    int pending() const;
    bool isCancelled() const;
    // Cancels the group (see above) and waits up to `seconds` (real time) for its running tasks to
    // end, all but the calling thread's own. True when they all ended.
    bool cancel(double seconds = kEndWait);

private:
    void start(std::function<void()> work, std::function<void()> done);

    std::shared_ptr<TaskGroupState> state_;
};

}  // namespace fnd
