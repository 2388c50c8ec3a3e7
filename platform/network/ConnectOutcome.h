#pragma once

namespace net {

// What the run loop's events on a socket with a non-blocking connect under way say of it.
// A failed connect raises the socket's error, and the kernel reports a raised error with the
// events, so the error is asked of the socket only then: a connect that went through costs no
// system call here.
struct ConnectOutcome {
    static constexpr int kStillConnecting = -1;

    // 0 once connected, the errno of a failed connect, or kStillConnecting.
    static int of(int fd, unsigned events);
};

}  // namespace net
