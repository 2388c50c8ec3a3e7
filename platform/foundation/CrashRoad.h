#pragma once

#include <chrono>
#include <functional>
#include <mutex>
#include <string_view>

namespace fnd {

// The road of a process after a crash: the crash handler, on the thread that crashed, writes what
// it can (its report, its log lines, the flushes owed) and aborts. An uncaught exception unwinds
// nothing, so the locks its thread held stay taken; and another thread may hold a lock while it
// waits for something the crashed thread holds. A road that waited for such a lock would never
// end. So each lock of the state that road uses (the files kept from writes, the log, the system
// console, the flusher's list) is a CrashRoad::Mutex, taken only through a CrashRoad::Lock:
// - off the road, a plain lock;
// - on the road, had at once when the thread on it holds it already (the crash came while it did:
//   what it guards is as the throw left it, which its holders keep whole at every point that can
//   throw), and otherwise waited for kLockWait at most; a lock not had by then is gone without,
//   and the road leaves out what needed it (a log line is lost, say).
// The road takes no other lock that its own thread may hold. Code the road never runs takes these
// locks through a Lock too, and need not look whether it holds them: off the road it always does.
class CrashRoad {
public:
    CrashRoad() = delete;

    // The longest the road waits for one lock held by another thread.
    static constexpr std::chrono::seconds kLockWait{1};

    // Puts the calling thread on the road for the rest of its life (it ends the process).
    static void enter();

    class Lock;

    // A lock of state the road uses. `name` tells tests which one it is.
    class Mutex {
    public:
        explicit Mutex(const char* name) : name_(name) {}
        Mutex(const Mutex&) = delete;
        Mutex& operator=(const Mutex&) = delete;

    private:
        friend class Lock;
        std::recursive_timed_mutex mutex_;
        const char* name_;
    };

    // Holds a Mutex for its scope, as the road allows (see above). It can be let go and taken
    // again (a std::condition_variable_any waits with it), off the road only.
    class Lock {
    public:
        explicit Lock(Mutex& mutex);
        ~Lock();
        Lock(const Lock&) = delete;
        Lock& operator=(const Lock&) = delete;

        // Whether the lock is held: always off the road; on it, only once had in time.
        bool owns() const { return owns_; }

        void lock();
        void unlock();

    private:
        Mutex& mutex_;
        bool owns_ = false;
    };

    // For tests: `watcher` is called with the name of each Mutex a Lock takes, on the thread that
    // took it, once it holds it: a watcher that throws crashes that thread with the lock held, one
    // that waits holds it meanwhile. An empty watcher ends the watching.
    static void watchLocksForTesting(std::function<void(std::string_view name)> watcher);
};

}  // namespace fnd
