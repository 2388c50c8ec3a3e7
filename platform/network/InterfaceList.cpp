#include "InterfaceList.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <linux/if_link.h>
#include <linux/if_packet.h>
#include <netinet/in.h>

#include <cstdio>
#include <memory>

namespace net {

namespace {

struct InterfaceListFree {
    void operator()(ifaddrs* list) const { freeifaddrs(list); }
};

std::string macText(const sockaddr_ll& link) {
    const unsigned char* b = link.sll_addr;
    char text[18];
    std::snprintf(text, sizeof text, "%02x:%02x:%02x:%02x:%02x:%02x", b[0], b[1], b[2], b[3], b[4], b[5]);
    return text;
}

}  // namespace

InterfaceList InterfaceList::read() {
    InterfaceList list;
    ifaddrs* raw = nullptr;
    if (getifaddrs(&raw) != 0) return list;
    std::unique_ptr<ifaddrs, InterfaceListFree> owned(raw);
    for (const ifaddrs* system = owned.get(); system; system = system->ifa_next) {
        if (!system->ifa_addr || !system->ifa_name) continue;
        Entry entry;
        entry.name = system->ifa_name;
        entry.flags = system->ifa_flags;
        if (system->ifa_addr->sa_family == AF_INET) {
            entry.isIPv4 = true;
            const auto* address = reinterpret_cast<const sockaddr_in*>(system->ifa_addr);
            char text[INET_ADDRSTRLEN];
            if (inet_ntop(AF_INET, &address->sin_addr, text, sizeof text)) entry.ipv4 = text;
        } else if (system->ifa_addr->sa_family == AF_PACKET) {
            entry.isLink = true;
            const auto* link = reinterpret_cast<const sockaddr_ll*>(system->ifa_addr);
            if (link->sll_halen == 6) entry.mac = macText(*link);
            // glibc hands the kernel's 32-bit link statistics for AF_PACKET entries.
            if (const auto* stats = static_cast<const rtnl_link_stats*>(system->ifa_data)) {
                entry.receivedBytes = stats->rx_bytes;
                entry.sentBytes = stats->tx_bytes;
            }
        }
        list.entries_.push_back(std::move(entry));
    }
    return list;
}

}  // namespace net
