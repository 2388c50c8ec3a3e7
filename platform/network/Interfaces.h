#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

namespace net {

// What the interface list says about one interface.
struct InterfaceFacts {
    // Dotted IPv4 address of the first IPv4 entry.
    std::optional<std::string> ipv4;
    // Link-level address as six lower-case hex pairs joined by ":"; only for a 6-byte address.
    std::optional<std::string> mac;
    // True when the interface has a link-level entry; the counters below come from it.
    bool hasLink = false;
    // The interface's own 32-bit byte counters: they wrap at 2^32.
    std::uint32_t receivedBytes = 0;
    std::uint32_t sentBytes = 0;
};

// The machine's network interfaces (getifaddrs), read once per step (InterfaceStep).
class Interfaces {
public:
    // Facts of the interfaces whose name contains `name` ("en0" stands for the configured wireless
    // interface), taken from the first matching IPv4 entry and the first matching link-level
    // entry in the system's order. Empty facts when nothing matches or the list cannot be read.
    static InterfaceFacts facts(const std::string& name);

    // Facts that every facts() call answers instead of the system's list, for tests and the demo
    // (counters past 2^31, an interface without an address); nothing restores the system's list.
    static void setFactsOverride(std::optional<InterfaceFacts> facts);
};

}  // namespace net
