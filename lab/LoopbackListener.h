#pragma once

#include <functional>
#include <memory>

namespace lab {

// A TCP listener on 127.0.0.1 (an ephemeral port unless one is given) that serves each accepted
// connection on a thread of its own while it lasts (threads are reused by later connections), for
// the lab's servers that speak their protocol by hand.
class LoopbackListener {
public:
    using Serve = std::function<void()>;
    // Called on the accepting thread, in the order connections arrive, with the accepted
    // descriptor; returns the work to run on the connection's thread.
    using Accept = std::function<Serve(int descriptor)>;

    // Starts listening on `port` (0: an ephemeral one); throws std::runtime_error when it cannot.
    explicit LoopbackListener(Accept accept, int port = 0);
    ~LoopbackListener();
    LoopbackListener(const LoopbackListener&) = delete;
    LoopbackListener& operator=(const LoopbackListener&) = delete;

    int port() const;
    // Becomes readable when stop() begins, so that connections give up their waits.
    int stopDescriptor() const;

    // Stops listening and wakes every connection; returns once all threads are done.
    void stop();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace lab
