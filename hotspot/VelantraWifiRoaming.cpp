// What the hotspot login asks of the roaming manager and the other shared services.

#include "VelantraWifi.h"

#include "DownloaderManager.h"
#include "InstanceObject.h"
#include "LocationManager.h"
#include "RoamingManager.h"
#include "WifiUtil.h"

// Roaming counts as enabled whenever RoamingDisableInt() returns a non-zero value.
bool VelantraWifi::roamingEnabled() {
    return InstanceObject::RoamingDisableInt() != 0;
}

// An absent SSID is never roaming; the roaming manager is asked only about a present name.
bool VelantraWifi::isRoamingSSID(const std::optional<std::string>& ssid) {
    return ssid && RoamingManager::shardInstance().isRoamingWISPrSSID(*ssid);
}

bool VelantraWifi::roamingConnected() {
    return RoamingManager::shardInstance().connected();
}

void VelantraWifi::resetRoamingLogin() {
    RoamingManager::shardInstance().resetVelantraRoamingState();
}

void VelantraWifi::resumeRoamingLogin() {
    RoamingManager::shardInstance().resumeForgottenLogin();
}

bool VelantraWifi::isRoamingApConnected() {
    return isRoamingSSID(wifiUtil_->currentSSID());
}

// Each accessor is called only so that its shared instance exists; the results are dropped.
void VelantraWifi::touchSharedServices() {
    LocationManager::shareManager();
    DownloaderManager::sharedManager();
}
