#pragma once

#include <sys/socket.h>

#include <cstdint>
#include <string>

namespace net {

// An IPv4 or IPv6 socket address with its port.
class SocketAddress {
public:
    SocketAddress() = default;
    // Copies `length` bytes of `address` (at most sizeof(sockaddr_storage)).
    SocketAddress(const sockaddr* address, socklen_t length);
    // An address from a numeric IPv4 or IPv6 text; nothing valid when the text is not one.
    static SocketAddress fromNumeric(const std::string& text, std::uint16_t port);

    bool valid() const { return length_ > 0; }
    int family() const { return storage_.ss_family; }
    const sockaddr* get() const { return reinterpret_cast<const sockaddr*>(&storage_); }
    socklen_t length() const { return length_; }
    std::uint16_t port() const;
    // The address without its port ("127.0.0.1", "::1").
    std::string host() const;

private:
    sockaddr_storage storage_{};
    socklen_t length_ = 0;
};

}  // namespace net
