#include "ApplicationMain.h"
#include "CaptiveNetwork.h"
#include "Reachability.h"
#include "VelantraWifi.h"
#include "WifiUtil.h"
#include "ZentravoAppDelegate.h"

#include <memory>

int main(int argc, char** argv) {
    WifiUtil::registerSSID(VelantraWifi::kHotspotSSID);
    ui::ShellHooks hooks;
    // Joining a Wi-Fi network makes it the way to the internet; leaving it leaves none.
    hooks.ssid = [](const std::optional<std::string>& ssid) {
        net::CaptiveNetwork::shared().setSSIDOverride(ssid);
        net::Reachability::setStatusOverride(ssid ? net::Reachability::Status::ViaWiFi
                                                  : net::Reachability::Status::NotReachable);
    };
    return ui::ApplicationMain(argc, argv, [] { return std::make_unique<ZentravoAppDelegate>(); }, hooks);
}
