#pragma once

#include <functional>
#include <string>

namespace fnd {

// "Perform after delay" and "cancel previous perform requests" on the calling thread's run loop.
// A request is keyed by a target (any object's address, never dereferenced) and a selector name;
// cancelling only reaches the requests made on the calling thread.
class DelayedPerform {
public:
    // Runs `fn` on the current run loop `delay` seconds from now (at the earliest on its next
    // pass, never inside this call).
    static void performAfterDelay(const void* target, std::string selector, double delay,
                                  std::function<void()> fn);
    // Withdraws every pending request of `target`, or only those with `selector`.
    static void cancelPreviousPerformRequests(const void* target);
    static void cancelPreviousPerformRequests(const void* target, const std::string& selector);
};

}  // namespace fnd
