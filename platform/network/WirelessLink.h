#pragma once

#include <optional>
#include <string>

#include "NetworkInfo.h"

namespace net {

// Reads the association of a Linux wireless interface through nl80211.
class WirelessLink {
public:
    // The network `interfaceName` is associated with; nothing when the interface does not exist,
    // is not wireless, is not associated, or nl80211 cannot be reached.
    static std::optional<NetworkInfo> currentNetwork(const std::string& interfaceName);
};

}  // namespace net
