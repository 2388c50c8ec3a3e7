#pragma once

#include <functional>

namespace fnd {

class RunLoop;

// The two queues the system hands work to: the global queue (one worker thread with its own run
// loop, started on first use) and the main queue (the main run loop). Calls on one queue run one
// after the other in the order they were handed over, never inside the call that hands them over.
// The global queue's thread belongs to a ThreadGroup of its own, so the program's quit
// (ThreadGroup::cancelAllAndJoin) ends it once the calls handed over before have run; from then on
// work handed to it is dropped.
class Dispatch {
public:
    // Runs `fn` on the global queue.
    static void async(std::function<void()> fn);
    // Runs `fn` on the main queue.
    static void asyncMain(std::function<void()> fn);
    // Runs `fn` on the main queue `delay` seconds from now (a one-shot timer on the main loop).
    static void asyncMainAfter(double delay, std::function<void()> fn);

    // Calls `fn` with the global queue's run loop (for timers on the global queue), which lives at
    // least until `fn` returns; false, and `fn` not called, once the queue has ended.
    static bool withGlobalQueue(const std::function<void(RunLoop&)>& fn);
    static bool isGlobalQueue();
};

}  // namespace fnd
