/*
 * Runs a function on the main run loop, either queued or with the caller blocked until it has run.
 * A waited call runs at once on the main thread and is refused on a task's worker. Any other
 * waited call is posted together with a shared Completion, which carries the finished flag and any
 * exception back to the waiting thread; the exception is rethrown there.
 */
#include "Thread.h"

#include "RunLoop.h"
#include "Task.h"

#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <stdexcept>

namespace fnd {

void Thread::performOnMain(std::function<void()> fn, bool wait) {
    RunLoop& main = RunLoop::main();
    if (!wait) {
        main.post(std::move(fn));
        return;
    }
    if (RunLoop::isMainThread()) {
        fn();
        return;
    }
    if (Task::isTaskThread())
        throw std::logic_error("Thread::performOnMain: a task does not wait for the main thread");
    struct Completion {
        std::mutex mutex;
        std::condition_variable done;
        bool finished = false;
        std::exception_ptr error;
    };
    // Shared, so the posted closure and the waiter both keep it alive whichever finishes last.
    auto completion = std::make_shared<Completion>();
    main.post([fn = std::move(fn), completion] {
        std::exception_ptr error;
        try {
            fn();
        } catch (...) {
            error = std::current_exception();
        }
        std::lock_guard lock(completion->mutex);
        completion->error = error;
        completion->finished = true;
        completion->done.notify_all();
    });
    std::unique_lock lock(completion->mutex);
    completion->done.wait(lock, [&] { return completion->finished; });
    if (completion->error)
        std::rethrow_exception(completion->error);
}

bool Thread::isMainThread() {
    return RunLoop::isMainThread();
}

}  // namespace fnd
