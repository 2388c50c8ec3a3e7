#pragma once

#include <functional>

namespace fnd {

class RunLoop;

// The two queues the system hands work to: the global queue (one worker thread with its own run
// loop, started on first use) and the main queue (the main run loop). Calls on one queue run one
// after the other in the order they were handed over, never inside the call that hands them over.
class Dispatch {
public:
    // Runs `fn` on the global queue.
    static void async(std::function<void()> fn);
    // Runs `fn` on the main queue.
    static void asyncMain(std::function<void()> fn);
    // Runs `fn` on the main queue `delay` seconds from now (a one-shot timer on the main loop).
    static void asyncMainAfter(double delay, std::function<void()> fn);

    // The global queue's run loop (for timers on the global queue).
    static RunLoop& globalQueue();
    static bool isGlobalQueue();
};

}  // namespace fnd
