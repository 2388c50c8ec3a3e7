#include "OfferWalls.h"

#include "AppKeyOfferWall.h"
#include "Application.h"
#include "Device.h"
#include "IdentifierAddition.h"
#include "InstanceObject.h"
#include "PointsOfferWall.h"
#include "PublisherOfferWall.h"
#include "Settings.h"

namespace {

std::string setting(const std::string& key) {
    return fnd::Settings::shared().stringOr(key, "");
}

std::string deviceIdentifier() {
    return IdentifierAddition::uniqueDeviceIdentifier().value_or(std::string());
}

}  // namespace

std::string OfferWalls::userId() {
    const std::string device = deviceIdentifier();
    if (const auto phone = InstanceObject::bindPhoneString()) return device + "TIVORO" + *phone;
    return device;
}

OfferWalls::Opening OfferWalls::open(int appId, const ui::ViewController& presenter) {
    switch (appId) {
    case 1: {
        kits::PointsOfferWall::start(setting("hotspot.offerWallAppId"), setting("hotspot.offerWallAppSecret"));
        kits::PointsOfferWall::setUserId(userId());
        kits::PointsOfferWall::setAppStoreMode(false);
        const auto windows = ui::Application::sharedApplication().windows();
        kits::PointsOfferWall::setFullScreenWindow(windows.empty() ? nullptr : windows.front());
        kits::PointsOfferWall::enablePointsManager();
        kits::PointsOfferWall::enableOfferWall();
        kits::PointsOfferWall::showOffers({}, {});
        return Opening::Opened;
    }
    case 4:
        kits::PublisherOfferWall::startSession(setting("hotspot.adPublisherKey"));
        kits::PublisherOfferWall::setUserInfo(userId());
        kits::PublisherOfferWall::loadOfferWall();
        kits::PublisherOfferWall::showOfferWall(1.0);
        return Opening::Opened;
    case 3: {
        if (ui::Device::currentDevice().systemVersionNumber() < 6) return Opening::Unsupported;
        const std::string appKeyUserId = InstanceObject::bindPhoneString().value_or(std::string()) + "@" + deviceIdentifier();
        kits::AppKeyOfferWall::requestSession(setting("hotspot.offerWallAppKey"), appKeyUserId);
        kits::AppKeyOfferWall::showWall(&presenter);
        return Opening::Opened;
    }
    default: return Opening::NoWall;
    }
}
