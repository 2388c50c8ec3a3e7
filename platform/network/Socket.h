#pragma once

#include <cstddef>
#include <functional>
#include <memory>

#include "SocketAddress.h"

namespace fnd {
class RunLoop;
}

namespace net {

// A TCP socket on a run loop with read, connect and write callbacks. Callbacks come on the loop
// the socket is scheduled on, in a later pass, never from inside a call on the socket:
// - ConnectCallback once, with 0 or the errno of a failed connect;
// - ReadCallback when bytes (or the end) can be received, then again only after receive();
// - WriteCallback once the socket is connected and writable, then again only after send().
// After invalidate() or unscheduleFromRunLoop() nothing more arrives; both are safe from inside a
// callback, and so is destroying the socket.
class Socket {
public:
    enum CallbackType : unsigned { ReadCallback = 1u, ConnectCallback = 4u, WriteCallback = 8u };
    using Callback = std::function<void(Socket& socket, CallbackType type, int error)>;

    // A TCP socket of `family` (AF_INET or AF_INET6) reporting the callbacks of the mask `types`.
    // Nothing, with `error` set to the errno, when the socket cannot be made.
    static std::unique_ptr<Socket> createTcp(int family, unsigned types, Callback callback, int& error);
    ~Socket();
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;

    void scheduleInRunLoop(fnd::RunLoop& loop);
    void unscheduleFromRunLoop();
    void enableCallbacks(unsigned types);
    void disableCallbacks(unsigned types);

    // Connects to `address`. With a `timeout` above 0 the call waits up to that many seconds and
    // returns 0 or the errno of the failure (ETIMEDOUT when the time ran out); otherwise it returns
    // at once with 0 or an immediate errno. Either way ConnectCallback reports the outcome.
    int connect(const SocketAddress& address, double timeout);

    // recv/send on the descriptor: the count, 0 at the end (receive), -1 with errno set.
    long receive(void* buffer, std::size_t length);
    long send(const void* data, std::size_t length);

    int descriptor() const;
    bool isValid() const;
    // Stops every callback and closes the descriptor.
    void invalidate();

    struct State;
    explicit Socket(std::shared_ptr<State> state);

private:
    std::shared_ptr<State> state_;
};

}  // namespace net
