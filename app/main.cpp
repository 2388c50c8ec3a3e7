#include "ApplicationMain.h"
#include "CaptiveNetwork.h"
#include "Reachability.h"
#include "VelantraWifi.h"
#include "WifiUtil.h"
#include "ZentravoAppDelegate.h"

#include <malloc.h>

#include <cstdio>
#include <memory>

int main(int argc, char** argv) {
    // The program's background threads (lookups, downloads) are short-lived: they share the main
    // heap instead of each opening a malloc arena of its own that stays behind, partly used.
    if (mallopt(M_ARENA_MAX, 1) == 0) std::fputs("tivorowifi: the heap kept its default arenas\n", stderr);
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
    return ui::ApplicationMain(argc, argv, [] { return std::make_unique<ZentravoAppDelegate>(); }, hooks);
}
