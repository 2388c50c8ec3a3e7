#include "Dispatch.h"

#include "RunLoop.h"
#include "ThreadGroup.h"
#include "Timer.h"

#include <condition_variable>
#include <memory>
#include <mutex>

namespace fnd {

namespace {

// The global queue: one thread that serves its run loop until its group is cancelled (and the
// calls handed over before have run).
struct GlobalQueue {
    ThreadGroup thread;
    std::mutex mutex;
    std::condition_variable started;
    // The queue's loop while its thread serves it.
    RunLoop* loop = nullptr;
    bool ended = false;

    void serve() {
        RunLoop& mine = RunLoop::current();
        bool ending = false;
        // Queued behind the calls handed over before the cancel, so those still run.
        ThreadGroup::onCancel([&mine, &ending] {
            ending = true;
            mine.stop();
        });
        {
            std::lock_guard lock(mutex);
            loop = &mine;
        }
        started.notify_all();
        while (!ending) mine.run();
        std::lock_guard lock(mutex);
        loop = nullptr;
        ended = true;
    }
};

// Never destroyed: work may still be handed over while the process exits (it is dropped once the
// quit has ended the queue's thread).
GlobalQueue& globalQueue() {
    static GlobalQueue* const queue = [] {
        GlobalQueue* made = std::make_unique<GlobalQueue>().release();
        const bool running = made->thread.start([made] { made->serve(); });
        std::unique_lock lock(made->mutex);
        made->ended = made->ended || !running;
        made->started.wait(lock, [made] { return made->loop != nullptr || made->ended; });
        return made;
    }();
    return *queue;
}

}  // namespace

bool Dispatch::withGlobalQueue(const std::function<void(RunLoop&)>& fn) {
    GlobalQueue& queue = globalQueue();
    std::lock_guard lock(queue.mutex);
    if (queue.loop == nullptr) return false;
    fn(*queue.loop);
    return true;
}

bool Dispatch::isGlobalQueue() {
    GlobalQueue& queue = globalQueue();
    RunLoop& current = RunLoop::current();
    std::lock_guard lock(queue.mutex);
    return queue.loop == &current;
}

void Dispatch::async(std::function<void()> fn) {
    withGlobalQueue([&fn](RunLoop& queue) { queue.post(std::move(fn)); });
}

void Dispatch::asyncMain(std::function<void()> fn) {
    RunLoop::main().post(std::move(fn));
}

void Dispatch::asyncMainAfter(double delay, std::function<void()> fn) {
    Timer::schedule(delay, false, [fn = std::move(fn)](Timer&) { fn(); }, RunLoop::main());
}

}  // namespace fnd
