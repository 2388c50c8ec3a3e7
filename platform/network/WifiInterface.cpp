#include "WifiInterface.h"

#include "Settings.h"

namespace net {

std::string WifiInterface::name() {
    return fnd::Settings::shared().stringOr("network.wifiInterface", "wlan0");
}

std::string WifiInterface::resolve(const std::string& interfaceName) {
    return interfaceName == kSystemName ? name() : interfaceName;
}

}  // namespace net
