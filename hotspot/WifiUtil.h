#pragma once

#include "Value.h"

#include <optional>
#include <string>

// A thin wrapper over the captive-network service for the Wi-Fi interface "en0": the SSIDs the
// application handles, portals it has passed and the network the interface is on.
class WifiUtil {
public:
    static constexpr const char* kInterfaceName = "en0";

    WifiUtil();
    // The interface name is not kept: every call works on "en0".
    explicit WifiUtil(const std::string& interfaceName);

    // Registers `ssid` as the one SSID the captive-network service hands to the application.
    static void registerSSID(const std::string& ssid);
    // Tells the captive-network service that the portal of `interfaceName` was passed.
    static bool markPortalOnline(const std::string& interfaceName);

    // The current network record of "en0" ({"SSID": name, "BSSID": address}), or null without a
    // Wi-Fi association. The record lives in this object and is refreshed by every call, so the
    // pointer stays valid (and sees later refreshes) for the object's life.
    const fnd::Value* getConnectedNetwork();
    // The SSID of the current network, read afresh; nothing without a Wi-Fi association.
    std::optional<std::string> currentSSID();

    // The Wi-Fi power state: always 255 (on).
    int getPowerState() const { return 255; }

    // Networks seen by a scan; nothing fills it.
    const fnd::Value& discoveredNetworks() const { return discoveredNetworks_; }

private:
    fnd::Value discoveredNetworks_ = fnd::Value::dictionary();
    fnd::Value connectedNetwork_ = fnd::Value::dictionary();
};
