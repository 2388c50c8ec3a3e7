#pragma once

#include <cstdint>
#include <functional>
#include <limits>
#include <memory>

namespace fnd {

class Timer;

// One event loop per thread (epoll): timers, file descriptors, posted calls and a wake-up fd.
// RunLoop::current() creates the calling thread's loop on first use; it lives until the thread
// ends (the main loop until the process ends). The main loop is the loop of the thread that first
// calls RunLoop::main() (the process's main thread in the program; a test's thread in tests).
//
// Every member may be called from any thread except run(), runOnce() and runUntil(), which belong
// to the loop's own thread. Callbacks always run on the loop's thread, outside any internal lock.
class RunLoop {
public:
    static constexpr double kForever = std::numeric_limits<double>::infinity();

    enum FdEvent : unsigned { Readable = 1u, Writable = 2u, Error = 4u, Hangup = 8u };
    using WatchId = std::uint64_t;
    using FdCallback = std::function<void(unsigned events)>;

    static RunLoop& current();
    static RunLoop& main();
    // True on the main loop's thread; false everywhere while no main loop exists yet.
    static bool isMainThread();

    RunLoop(const RunLoop&) = delete;
    RunLoop& operator=(const RunLoop&) = delete;
    ~RunLoop();

    // Serves sources until stop() is called on this loop (from any thread).
    void run();
    // Makes the innermost run() or runUntil() of this loop return after the source it is serving;
    // a stop() that comes while neither runs makes the next one return at once.
    void stop();

    // Serves at most one source (the earliest due timer, else one posted call, else one ready fd),
    // waiting up to `timeout` seconds for one to become ready. Nestable: a callback may call it
    // again to spin the loop while it waits for something. Returns true when a source was served;
    // false when the time ran out or wakeUp() was called with nothing to serve.
    // A source being served is not served again by a nested call (a repeating timer does not fire
    // inside its own callout; an fd callback is not re-entered for the same watch).
    // With virtual time the wait is real time (virtual time passes only through Clock::advance,
    // which wakes every loop), so a virtual timer never ends a wait by itself. Callers waiting for
    // something spin on their own condition: `while (!done) loop.runOnce();`.
    bool runOnce(double timeout = kForever);

    // Serves sources until Clock::now() reaches `deadline` or stop() is called.
    void runUntil(double deadline);

    // Queues `fn` to run on a later pass of this loop, never inside post(). Thread-safe.
    void post(std::function<void()> fn);
    // Queues `fn` to run once the due timers and posted calls are served and one descriptor that
    // is ready now (if any) has had its turn, before the loop would wait for more. For work that
    // should not delay what is ready now (closing a finished connection, say). Thread-safe: from
    // another thread it wakes the loop, which serves `fn` in the runOnce() it was waiting in.
    void postWhenIdle(std::function<void()> fn);

    // Reaches a loop that may end first (a loop ends with its thread), from any thread: work that
    // can outlast the thread that asked for it (a name lookup the thread gave up on) answers
    // through a handle instead of a reference to the loop.
    class Handle {
    public:
        // Queues `fn` as post() does and returns true while the loop lives; once it has ended,
        // returns false, and `fn` is destroyed on the calling thread.
        bool post(std::function<void()> fn) const;
        // Calls `fn` with the loop on the calling thread and returns true while the loop lives;
        // once it has ended, returns false without calling it. The loop cannot end during the
        // call (its ending waits for it), so `fn` only does something short to it, such as
        // watching or unwatching a descriptor or queueing a call, and never uses a handle of the
        // same loop (a Timer of it included). Unwatching from another thread waits for a callback
        // under way (unwatchFd), so a watch unwatched so must have a callback that uses no such
        // handle either.
        bool reach(const std::function<void(RunLoop&)>& fn) const;

    private:
        friend class RunLoop;
        struct Anchor;
        explicit Handle(std::shared_ptr<Anchor> anchor);
        std::shared_ptr<Anchor> anchor_;
    };
    Handle handle() const;

    // Watches `fd` for the given FdEvent bits; `cb` runs on this loop's thread with the events that
    // happened. Unwatching (also from inside the callback) stops every later call: once
    // unwatchFd() has returned, `cb` is not running and does not run again, from whatever thread it
    // was called. From another thread it therefore waits for a call under way to return, and must
    // not be called while holding anything that call may wait for.
    // One watch per fd at a time (std::system_error otherwise, or when `fd` cannot be watched: EPERM
    // for a file epoll does not watch, which is always ready, as a regular file, a folder or
    // /dev/null).
    // Errors and hang-ups are reported whenever `events` is not 0; a watch with no events is not
    // polled at all. The loop watches a duplicate of `fd` of its own, which it closes when the
    // watch ends: unwatch an fd before closing it, so that closing it ends the connection. One
    // closed first (libcurl closes the socket of a failed connection attempt before it says so) is
    // updated and unwatched all the same, whatever its number names by then and whoever else still
    // holds the file open (a duplicate, a child process), and is never reported again.
    WatchId watchFd(int fd, unsigned events, FdCallback cb);
    void updateFd(WatchId id, unsigned events);
    void unwatchFd(WatchId id);

    // Wakes a loop blocked in runOnce(), from any thread.
    void wakeUp();

    // For a loop served from inside another event loop (a host program's own): the descriptor to
    // watch for reading, readable while a watched fd is ready or after wakeUp() (a post() from
    // another thread wakes it too), and the seconds until the earliest timer is due: 0 when a
    // timer is due or a call is posted (for an idle loop too), kForever when no timer is
    // scheduled. The other loop serves this one with runOnce(0) until it returns false. The
    // descriptor is the loop's own: never read, write or close it. Taking it while a timer is
    // scheduled or a call is posted makes it readable.
    int pollDescriptor() const;
    double secondsUntilDue() const;
    // After work was queued on this loop from its own thread: makes the descriptor readable for
    // the event loop that watches it. Nothing while no one has taken the descriptor, since a loop
    // served only through runOnce() looks at its timers and posted calls before it waits.
    void wakePoller();

    // True while no timer is due and no posted call is waiting (used by Clock::advance), and the
    // loop's thread is not busy serving a source (a callback that spins the loop and is waiting in
    // a nested runOnce() counts as idle).
    bool idle() const;

    // Only RunLoop::current() makes loops; the key keeps the constructor private in effect.
    class ConstructionKey {
        friend class RunLoop;
        ConstructionKey() = default;
    };
    explicit RunLoop(ConstructionKey);

private:
    struct Impl;
    friend class Timer;
    friend class Clock;
    void addTimer(std::shared_ptr<Timer> timer);
    // A timer reaches its loop through the loop's handle: it may be invalidated or moved from
    // another thread while its loop ends, and may outlive the loop.
    static void removeTimer(const Handle& home, Timer& timer);
    static void moveTimer(const Handle& home, Timer& timer, double fireDate);
    static double fireDateOf(const Handle& home, const Timer& timer);

    // Clock::advance support: wakes every loop; the earliest fire date over every loop's timers
    // (kForever when there are none); waits until every loop is idle and `caller` has no due timer
    // nor posted call left, serving `caller` meanwhile.
    static void wakeAll();
    static double earliestFireDate();
    static void settleAll(RunLoop& caller);

    bool serveDueTimer();
    void finishTimer(const std::shared_ptr<Timer>& timer);
    enum class CallQueue { Posted, WhenIdle };
    bool servePostedCall();
    bool serveIdleCall();
    bool serveQueuedCall(CallQueue queue);
    bool hasIdleCall() const;
    bool serveReadyFd(int timeoutMs, bool& woken);
    int waitMilliseconds(double timeout, double elapsed) const;
    bool hasDueTimerOrPostedCall() const;
    bool isOwnerThread() const;
    static void notifySettlers(const RunLoop* except);

    std::unique_ptr<Impl> impl_;
};

}  // namespace fnd
