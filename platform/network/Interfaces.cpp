#include "Interfaces.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <linux/if_link.h>
#include <linux/if_packet.h>
#include <netinet/in.h>

#include <cstdio>
#include <memory>
#include <mutex>

#include "WifiInterface.h"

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

std::mutex overrideMutex;
std::optional<InterfaceFacts> factsOverride;

}  // namespace

void Interfaces::setFactsOverride(std::optional<InterfaceFacts> facts) {
    std::lock_guard lock(overrideMutex);
    factsOverride = std::move(facts);
}

InterfaceFacts Interfaces::facts(const std::string& name) {
    {
        std::lock_guard lock(overrideMutex);
        if (factsOverride) return *factsOverride;
    }
    InterfaceFacts facts;
    ifaddrs* raw = nullptr;
    if (getifaddrs(&raw) != 0) {
        return facts;
    }
    std::unique_ptr<ifaddrs, InterfaceListFree> list(raw);
    std::string wanted = WifiInterface::resolve(name);
    for (ifaddrs* entry = list.get(); entry; entry = entry->ifa_next) {
        if (!entry->ifa_addr || !entry->ifa_name || std::string(entry->ifa_name).find(wanted) == std::string::npos) {
            continue;
        }
        if (entry->ifa_addr->sa_family == AF_INET && !facts.ipv4) {
            const auto* address = reinterpret_cast<const sockaddr_in*>(entry->ifa_addr);
            char text[INET_ADDRSTRLEN];
            if (inet_ntop(AF_INET, &address->sin_addr, text, sizeof text)) {
                facts.ipv4 = text;
            }
        } else if (entry->ifa_addr->sa_family == AF_PACKET && !facts.hasLink) {
            const auto* link = reinterpret_cast<const sockaddr_ll*>(entry->ifa_addr);
            facts.hasLink = true;
            if (link->sll_halen == 6) {
                facts.mac = macText(*link);
            }
            // glibc hands the kernel's 32-bit link statistics for AF_PACKET entries.
            if (const auto* stats = static_cast<const rtnl_link_stats*>(entry->ifa_data)) {
                facts.receivedBytes = stats->rx_bytes;
                facts.sentBytes = stats->tx_bytes;
            }
        }
    }
    return facts;
}

}  // namespace net
