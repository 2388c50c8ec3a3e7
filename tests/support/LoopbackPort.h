#pragma once

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace test_support {

// A TCP socket of the test's own, bound to 127.0.0.1 on an ephemeral port and closed with the
// object. Until listen(), connections to its port are refused.
class LoopbackPort {
public:
    LoopbackPort()
    {
        descriptor_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (descriptor_ < 0 || ::bind(descriptor_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0
            || ::getsockname(descriptor_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            ADD_FAILURE() << "cannot bind a socket on 127.0.0.1";
        port_ = ntohs(address.sin_port);
    }
    ~LoopbackPort() { close(); }
    LoopbackPort(const LoopbackPort&) = delete;
    LoopbackPort& operator=(const LoopbackPort&) = delete;

    int port() const { return port_; }

    bool listen() { return ::listen(descriptor_, 1) == 0; }

    // Accepts the next connection and gives its descriptor, which the caller closes; -1 when no
    // connection could be accepted.
    int accept() { return ::accept(descriptor_, nullptr, nullptr); }

    // Accepts the next connection and resets it at once (an abortive close); false when no
    // connection could be accepted.
    bool acceptAndReset()
    {
        const int accepted = ::accept(descriptor_, nullptr, nullptr);
        if (accepted < 0) return false;
        linger abort{1, 0};
        ::setsockopt(accepted, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
        ::close(accepted);
        return true;
    }

    void close()
    {
        if (descriptor_ >= 0) ::close(descriptor_);
        descriptor_ = -1;
    }

private:
    int descriptor_ = -1;
    int port_ = 0;
};

}  // namespace test_support
