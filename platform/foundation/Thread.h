#pragma once

#include <functional>

namespace fnd {

// Calls across threads. Background work runs as Tasks on a WorkerPool (TaskGroup for an owner's).
class Thread {
public:
    // Hands `fn` to the main run loop. Without waiting it is always queued, even when called on
    // the main thread. With waiting it runs at once when called on the main thread; otherwise the
    // caller blocks until the main loop (or a nested spin of it) has run it.
    // An exception thrown by a waited-for `fn` is rethrown in the waiting caller.
    // A task never waits for the main thread, which may be waiting for it to end (a TaskGroup's
    // owner going away): on a worker running a task, waiting throws std::logic_error.
    static void performOnMain(std::function<void()> fn, bool wait);

    static bool isMainThread();
};

}  // namespace fnd
