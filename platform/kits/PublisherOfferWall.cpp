#include "PublisherOfferWall.h"

#include "OfferWallCalls.h"

#include "Application.h"

#include <cstdio>

namespace kits {

void PublisherOfferWall::startSession(const std::string& publisherKey) {
    OfferWallCalls::record({kKitName, "startSession", {publisherKey}});
}

void PublisherOfferWall::setUserInfo(const std::string& userInfo) {
    OfferWallCalls::record({kKitName, "setUserInfo", {userInfo}});
}

void PublisherOfferWall::loadOfferWall() {
    OfferWallCalls::record({kKitName, "loadOfferWall", {}});
}

void PublisherOfferWall::showOfferWall(double scale) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", scale);
    OfferWallCalls::record({kKitName, "showOfferWall", {text}});
    ui::Application::sharedApplication().openedOutside(std::string("the offer wall ") + kKitName);
}

}  // namespace kits
