#pragma once

#include <functional>

namespace fnd {

// The two queues the system hands work to: the global queue (a WorkerPool of one worker, started
// on first use) and the main queue (the main run loop). Calls on one queue run one after the other
// in the order they were handed over, never inside the call that hands them over. The program's
// quit (WorkerPool::quitAll) ends the global queue: calls that had not begun are dropped, and so is
// work handed to it from then on.
class Dispatch {
public:
    // Runs `fn` on the global queue.
    static void async(std::function<void()> fn);
    // Runs `fn` on the main queue.
    static void asyncMain(std::function<void()> fn);
    // Runs `fn` on the main queue `delay` seconds from now (a one-shot timer on the main loop).
    static void asyncMainAfter(double delay, std::function<void()> fn);

    static bool isGlobalQueue();
};

}  // namespace fnd
