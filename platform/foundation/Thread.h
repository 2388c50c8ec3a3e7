#pragma once

#include <functional>

namespace fnd {

class Thread {
public:
    // Starts a detached thread with its own run loop; `fn` runs first on it. The thread ends when
    // `fn` returns (fn may run RunLoop::current() to keep it alive).
    static void detach(std::function<void()> fn);

    // Hands `fn` to the main run loop. Without waiting it is always queued, even when called on
    // the main thread. With waiting it runs at once when called on the main thread; otherwise the
    // caller blocks until the main loop (or a nested spin of it) has run it.
    static void performOnMain(std::function<void()> fn, bool wait);

    static bool isMainThread();
};

}  // namespace fnd
