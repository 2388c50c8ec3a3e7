#pragma once

#include <functional>

namespace fnd {

// Calls across threads. Background threads belong to a ThreadGroup, which starts, cancels and
// joins them.
class Thread {
public:
    // Hands `fn` to the main run loop. Without waiting it is always queued, even when called on
    // the main thread. With waiting it runs at once when called on the main thread; otherwise the
    // caller blocks until the main loop (or a nested spin of it) has run it.
    // An exception thrown by a waited-for `fn` is rethrown in the waiting caller.
    // On a thread of a ThreadGroup the call belongs to the group: once the group is cancelled a
    // call the main loop has not run yet is dropped, and a waiting caller returns without it.
    static void performOnMain(std::function<void()> fn, bool wait);

    static bool isMainThread();
};

}  // namespace fnd
