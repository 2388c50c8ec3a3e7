#pragma once

#include <cstdint>
#include <functional>
#include <limits>
#include <memory>

namespace fnd {

class Timer;

// One event loop per thread (epoll): timers, file descriptors, posted calls and a wake-up fd.
// RunLoop::current() creates the calling thread's loop on first use. The main loop is the loop of
// the thread that first calls RunLoop::main() (the process's main thread in the program; a test's
// thread in tests).
class RunLoop {
public:
    static constexpr double kForever = std::numeric_limits<double>::infinity();

    enum FdEvent : unsigned { Readable = 1u, Writable = 2u, Error = 4u, Hangup = 8u };
    using WatchId = std::uint64_t;
    using FdCallback = std::function<void(unsigned events)>;

    static RunLoop& current();
    static RunLoop& main();
    static bool isMainThread();

    RunLoop(const RunLoop&) = delete;
    RunLoop& operator=(const RunLoop&) = delete;
    ~RunLoop();

    // Serves sources until stop() is called on this loop (from any thread).
    void run();
    void stop();

    // Serves at most one source (the earliest due timer, else one posted call, else one ready fd),
    // waiting up to `timeout` seconds for one to become ready. Nestable: a callback may call it
    // again to spin the loop while it waits for something. Returns true when a source was served.
    bool runOnce(double timeout = kForever);

    // Serves sources until Clock::now() reaches `deadline` or stop() is called.
    void runUntil(double deadline);

    // Queues `fn` to run on a later pass of this loop, never inside post(). Thread-safe.
    void post(std::function<void()> fn);

    // Watches `fd` for the given FdEvent bits; `cb` runs on this loop's thread with the events that
    // happened. Unwatching (also from inside the callback) stops every later call.
    WatchId watchFd(int fd, unsigned events, FdCallback cb);
    void updateFd(WatchId id, unsigned events);
    void unwatchFd(WatchId id);

    // Wakes a loop blocked in runOnce(), from any thread.
    void wakeUp();

    // True while no timer is due and no posted call is waiting (used by Clock::advance).
    bool idle() const;

private:
    friend class Timer;
    friend class Clock;
    RunLoop();
    void addTimer(std::shared_ptr<Timer> timer);
    void removeTimer(const Timer* timer);
    void timerMoved();

    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace fnd
