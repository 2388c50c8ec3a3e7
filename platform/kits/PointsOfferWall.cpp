#include "PointsOfferWall.h"

#include "OfferWallCalls.h"

#include "Application.h"

namespace kits {

void PointsOfferWall::start(const std::string& appId, const std::string& appSecret) {
    OfferWallCalls::record({kKitName, "start", {appId, appSecret}});
}

void PointsOfferWall::setUserId(const std::string& userId) {
    OfferWallCalls::record({kKitName, "setUserId", {userId}});
}

void PointsOfferWall::setAppStoreMode(bool enabled) {
    OfferWallCalls::record({kKitName, "setAppStoreMode", {enabled ? "on" : "off"}});
}

void PointsOfferWall::setFullScreenWindow(const void* window) {
    OfferWallCalls::record({kKitName, "setFullScreenWindow", {window ? "window" : "none"}});
}

void PointsOfferWall::enablePointsManager() {
    OfferWallCalls::record({kKitName, "enablePointsManager", {}});
}

void PointsOfferWall::enableOfferWall() {
    OfferWallCalls::record({kKitName, "enableOfferWall", {}});
}

void PointsOfferWall::showOffers(const std::function<void()>& onShow, const std::function<void()>& onDismiss) {
    OfferWallCalls::record({kKitName, "showOffers", {}});
    ui::Application::sharedApplication().openedOutside(std::string("the offer wall ") + kKitName);
    if (onShow) onShow();
    if (onDismiss) onDismiss();
}

}  // namespace kits
