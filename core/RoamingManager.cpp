#include "RoamingManager.h"

#include "RoamingManagerDelegate.h"

#include "AlertView.h"
#include "CaptiveNetwork.h"
#include "Log.h"
#include "Paths.h"
#include "PropertyList.h"
#include "UserDefaults.h"

RoamingManager& RoamingManager::shardInstance() {
    static RoamingManager manager;
    return manager;
}

RoamingManager::RoamingManager() = default;

void RoamingManager::setDelegate(RoamingManagerDelegate* delegate) { delegate_ = delegate; }

void RoamingManager::initialObjects() { lastSSID_ = GetCurrentSSID(); }

bool RoamingManager::isRoamingWISPrSSID(std::string_view) const { return false; }

std::optional<std::string> RoamingManager::GetCurrentSSID() {
    net::CaptiveNetwork& network = net::CaptiveNetwork::shared();
    for (const std::string& interfaceName : network.supportedInterfaces()) {
        if (std::optional<net::NetworkInfo> info = network.currentNetworkInfo(interfaceName)) {
            lastSSID_ = info->ssid;
            return lastSSID_;
        }
    }
    return lastSSID_;
}

bool RoamingManager::currentSSIDisRoaming() {
    std::optional<std::string> ssid = GetCurrentSSID();
    return ssid && !ssid->empty() && isRoamingWISPrSSID(*ssid);
}

int RoamingManager::timeLeft() const { return -1; }

std::optional<std::string> RoamingManager::getTimeLeftString() const { return std::nullopt; }

std::string RoamingManager::getLoginTimeString() const { return "00 : 00 : 00"; }

bool RoamingManager::Login(const std::string& ssid, const std::string&, const std::string&) {
    if (!isRoamingWISPrSSID(ssid)) {
        std::make_shared<ui::AlertView>("Login fails", "Login failes,Not support current ssid", nullptr, "OK")->show();
    }
    return false;
}

void RoamingManager::logoff() {
    if (delegate_ == nullptr) return;
    delegate_->velantraWifiDidLoginStateChanged(2);
    delegate_->switchConnectButtonOnMainThread(true);
    delegate_->velantraDailButtonStateChangedOnMainthread(true);
}

void RoamingManager::resetVelantraRoamingState() { saveState(); }

bool RoamingManager::saveState() {
    std::string error;
    const bool written = fnd::PropertyList::writeFile(fnd::Paths::documentPath("roamingstate.plist"),
                                                      fnd::Value::dictionary(), &error);
    if (!written) fnd::Log::error("roaming state not saved: " + error);
    fnd::UserDefaults::standardUserDefaults().setObject("timeBase", "0");
    return written;
}
