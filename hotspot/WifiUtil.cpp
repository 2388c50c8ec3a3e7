#include "WifiUtil.h"

#include "CaptiveNetwork.h"

WifiUtil::WifiUtil() : WifiUtil(kInterfaceName) {}

WifiUtil::WifiUtil(const std::string& interfaceName) {
    (void)interfaceName;
}

void WifiUtil::registerSSID(const std::string& ssid) {
    net::CaptiveNetwork::shared().setSupportedSSIDs({ssid});
}

bool WifiUtil::markPortalOnline(const std::string& interfaceName) {
    return net::CaptiveNetwork::shared().markPortalOnline(interfaceName);
}

const fnd::Value* WifiUtil::getConnectedNetwork() {
    connectedNetwork_ = fnd::Value::dictionary();
    const auto info = net::CaptiveNetwork::shared().currentNetworkInfo(kInterfaceName);
    if (!info) return nullptr;
    connectedNetwork_.set("SSID", info->ssid);
    connectedNetwork_.set("BSSID", info->bssid);
    return &connectedNetwork_;
}

std::optional<std::string> WifiUtil::currentSSID() {
    const fnd::Value* network = getConnectedNetwork();
    if (!network) return std::nullopt;
    return network->get("SSID").stringValue();
}
