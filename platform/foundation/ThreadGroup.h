#pragma once

#include <functional>
#include <memory>

namespace fnd {

struct ThreadGroupState;

// The owner of background threads. start() runs a function on a thread of its own (with its own
// run loop on first use, RunLoop::current()); the group keeps each thread until it has ended.
// cancelAndJoin(), which the destructor runs, ends them:
// - cancelRequested() turns true on the group's threads;
// - the handlers a thread registered with onCancel() run on that thread's run loop, so a thread
//   that waits by spinning its loop (a blocking HTTP exchange, a loop run() until stopped) can end
//   what it waits for;
// - what the threads hand to the main loop with Thread::performOnMain and the main loop has not
//   run yet is dropped; a thread waiting for such a call stops waiting (the call never runs);
// - the caller waits up to a bound for the threads to end. A thread still running after it is
//   left to end on its own; it can no longer reach the main loop.
// A cancelled group starts no more threads.
//
// cancelAllAndJoin() cancels every group of the process, for the program's quit: after it no group
// starts a thread, so nothing runs beside the main thread while the program tears down.
//
// Every member may be called from any thread. The destructor must not run on one of the group's
// own threads (that thread is left to end on its own then).
class ThreadGroup {
public:
    // Seconds the destructor and the program's quit wait for threads to end.
    static constexpr double kJoinWait = 2.0;

    ThreadGroup();
    ~ThreadGroup();
    ThreadGroup(const ThreadGroup&) = delete;
    ThreadGroup& operator=(const ThreadGroup&) = delete;

    // Runs `fn` on a new thread of the group; false (and `fn` dropped) once the group is cancelled.
    // A cancel that comes before `fn` begins does not stop it: `fn` finds cancelRequested() true.
    // When no main loop exists yet, the calling thread's loop becomes the main loop first.
    bool start(std::function<void()> fn);
    // The group's threads that have not ended, and the calls they handed to the main loop that
    // have neither run nor been dropped yet.
    int pending() const;
    bool isCancelled() const;
    // Cancels the group (see above) and waits up to `seconds` (real time) for its threads to end.
    // True when every thread has ended.
    bool cancelAndJoin(double seconds = kJoinWait);

    // cancelAndJoin() for every group of the process at once, waiting up to `seconds` in all; from
    // then on no group starts a thread. True when every thread has ended.
    static bool cancelAllAndJoin(double seconds = kJoinWait);

    // On a thread of a group: whether the group has been cancelled. False on any other thread.
    static bool cancelRequested();
    // On a thread of a group: `fn` runs on this thread's run loop when the group is cancelled, or
    // at once when it already is. On any other thread `fn` is dropped.
    static void onCancel(std::function<void()> fn);

private:
    friend class Thread;

    // Thread::performOnMain called on a thread of a group: the call belongs to the group. False
    // (and nothing done) on any other thread.
    static bool performOnMainFromMember(std::function<void()>& fn, bool wait);

    std::shared_ptr<ThreadGroupState> state_;
};

}  // namespace fnd
