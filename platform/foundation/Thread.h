#pragma once

#include <functional>

namespace fnd {

class Thread {
public:
    // Starts a detached thread with its own run loop; `fn` runs first on it. The thread ends when
    // `fn` returns (fn may run RunLoop::current() to keep it alive).
    // When no main loop exists yet, the calling thread's loop becomes the main loop first.
    static void detach(std::function<void()> fn);

    // Hands `fn` to the main run loop. Without waiting it is always queued, even when called on
    // the main thread. With waiting it runs at once when called on the main thread; otherwise the
    // caller blocks until the main loop (or a nested spin of it) has run it.
    // An exception thrown by a waited-for `fn` is rethrown in the waiting caller.
    static void performOnMain(std::function<void()> fn, bool wait);

    static bool isMainThread();
};

}  // namespace fnd
