#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace net {

// The machine's network interfaces as one read of the system's list (getifaddrs) gives them: an
// entry per address of each interface, in the system's order.
class InterfaceList {
public:
    struct Entry {
        std::string name;
        // IFF_UP, IFF_RUNNING, IFF_LOOPBACK, ...
        unsigned flags = 0;
        // An IPv4 entry; its address is dotted text (nothing when it cannot be written).
        bool isIPv4 = false;
        std::optional<std::string> ipv4;
        // A link-level entry; its address as six lower-case hex pairs joined by ":" (only for a
        // 6-byte address) and the interface's 32-bit byte counters, which wrap at 2^32.
        bool isLink = false;
        std::optional<std::string> mac;
        std::uint32_t receivedBytes = 0;
        std::uint32_t sentBytes = 0;
    };

    // Reads the system's list; an empty list when it cannot be read.
    static InterfaceList read();

    const std::vector<Entry>& entries() const { return entries_; }

private:
    std::vector<Entry> entries_;
};

}  // namespace net
