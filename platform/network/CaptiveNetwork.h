#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "NetworkInfo.h"

namespace net {

// The captive-network service: which SSIDs the application handles, portals it has passed, and
// the network the Wi-Fi interface is on. The interface the callers call "en0" is the configured
// wireless interface (WifiInterface). Thread-safe.
//
// The current network comes, in this order, from the override set by setSSIDOverride(), from the
// deployment setting "network.ssidOverride" (a text; "" means no Wi-Fi), or from nl80211, read once
// per step (InterfaceStep).
class CaptiveNetwork {
public:
    static CaptiveNetwork& shared();

    // Records the SSIDs the application handles. Returns true.
    bool setSupportedSSIDs(const std::vector<std::string>& ssids);
    std::vector<std::string> supportedSSIDs() const;

    // Records that the portal of `interfaceName` was passed. Returns true.
    bool markPortalOnline(const std::string& interfaceName);
    // Every interface name given to markPortalOnline, oldest first.
    std::vector<std::string> portalsMarkedOnline() const;

    // The interfaces the service answers for: "en0".
    std::vector<std::string> supportedInterfaces() const;

    // The network `interfaceName` is associated with; nothing without a Wi-Fi association.
    std::optional<NetworkInfo> currentNetworkInfo(const std::string& interfaceName) const;

    // Makes the Wi-Fi interface report `ssid`; an empty optional reports no Wi-Fi association.
    void setSSIDOverride(std::optional<std::string> ssid);
    // Goes back to the settings override or the real interface.
    void clearSSIDOverride();

    CaptiveNetwork();
    ~CaptiveNetwork();
    CaptiveNetwork(const CaptiveNetwork&) = delete;
    CaptiveNetwork& operator=(const CaptiveNetwork&) = delete;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace net
