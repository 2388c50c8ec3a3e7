#include "ApplicationMain.h"
#include "CaptiveNetwork.h"
#include "LocationSource.h"
#include "Reachability.h"
#include "VelantraWifi.h"
#include "WifiUtil.h"
#include "ZentravoAppDelegate.h"

#include <memory>

int main(int argc, char** argv) {
    WifiUtil::registerSSID(VelantraWifi::kHotspotSSID);
    ui::ShellHooks hooks;
    // Joining a Wi-Fi network makes it the way to the internet; leaving it leaves none. Going from
    // one network to another drops the old link first, so that the Wi-Fi watchers (the roaming
    // manager's among them) hear of the new network.
    hooks.ssid = [](const std::optional<std::string>& ssid) {
        net::Reachability::setStatusOverride(net::Reachability::Status::NotReachable);
        net::CaptiveNetwork::shared().setSSIDOverride(ssid);
        if (ssid) net::Reachability::setStatusOverride(net::Reachability::Status::ViaWiFi);
    };
    // Moving the device is heard by whatever follows the location (the map among them).
    hooks.position = [](const std::optional<ui::ShellHooks::Position>& position) {
        if (!position) {
            loc::LocationSource::shared().setCoordinate(std::nullopt);
            return;
        }
        loc::LocationSource::shared().setCoordinate(loc::Coordinate{position->latitude, position->longitude});
    };
    return ui::ApplicationMain(argc, argv, [] { return std::make_unique<ZentravoAppDelegate>(); }, hooks);
}
