#pragma once

namespace fnd {

// The one source of time. Times are seconds since 1970-01-01 UTC as a double.
// Production reads the system clock; tests switch to virtual time and move it with advance().
class Clock {
public:
    static double now();

    // Switches to virtual time starting at `start` (seconds since 1970). Calling it again while
    // virtual moves time to `start` at once, without stepping through timers (a "late wake").
    static void useVirtualTime(double start = 1.7e9);
    static void useRealTime();
    static bool isVirtual();

    // Virtual time only: moves time forward by `seconds` in steps, one step per due timer of any
    // run loop, in fire-date order. Each timer sees now() equal to its own fire date. The timers of
    // the calling thread's run loop fire on the calling thread; those of other threads' run loops
    // fire on their own threads, and advance() does not go on to a later step until those loops
    // are idle again, serving calls posted to the calling thread's loop meanwhile (so a timer
    // thread that waits on performOnMain does not dead-lock). Returns with now() == old + seconds.
    // Before the first step and after the last one every loop is let settle the same way, so calls
    // posted to the calling thread's loop by the fired timers have run when advance() returns.
    // A thread that is still setting up (not yet in its run loop, no timer scheduled) is not
    // waited for. Throws std::logic_error on real time, std::invalid_argument for seconds < 0.
    static void advance(double seconds);
};

}  // namespace fnd
