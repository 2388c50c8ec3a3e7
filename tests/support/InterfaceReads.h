#pragma once

#include <atomic>

#include "InterfaceStep.h"

namespace test_support {

// Counts, while it lives, the readings of the system's interface facts (InterfaceStep), on any
// thread.
class InterfaceReads {
public:
    InterfaceReads() {
        net::InterfaceStep::watchReadsForTesting([this](net::InterfaceStep::Reading reading) {
            ++(reading == net::InterfaceStep::Reading::InterfaceList ? lists_ : networks_);
        });
    }
    ~InterfaceReads() { net::InterfaceStep::watchReadsForTesting({}); }
    InterfaceReads(const InterfaceReads&) = delete;
    InterfaceReads& operator=(const InterfaceReads&) = delete;

    // Reads of the interface list (getifaddrs).
    int lists() const { return lists_; }
    // Reads of a wireless interface's association (nl80211).
    int networks() const { return networks_; }
    void reset() {
        lists_ = 0;
        networks_ = 0;
    }

private:
    std::atomic<int> lists_{0};
    std::atomic<int> networks_{0};
};

}  // namespace test_support
