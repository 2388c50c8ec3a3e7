#pragma once

#include <string>

namespace net {

// The wireless interface of this machine. Callers name it "en0", as the phone did; on Linux it is
// the interface named by the deployment setting "network.wifiInterface" ("wlan0" when unset).
class WifiInterface {
public:
    static constexpr const char* kSystemName = "en0";

    // The configured wireless interface.
    static std::string name();
    // `interfaceName` as this machine knows it: "en0" becomes the configured interface, any other
    // name stays as it is.
    static std::string resolve(const std::string& interfaceName);
};

}  // namespace net
