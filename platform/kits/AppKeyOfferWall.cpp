#include "AppKeyOfferWall.h"

#include "OfferWallCalls.h"

#include "Application.h"

namespace kits {

void AppKeyOfferWall::requestSession(const std::string& appKey, const std::string& userId) {
    OfferWallCalls::record({kKitName, "requestSession", {appKey, userId}});
}

void AppKeyOfferWall::showWall(const void* presenter) {
    OfferWallCalls::record({kKitName, "showWall", {presenter ? "screen" : "none"}});
    ui::Application::sharedApplication().openedOutside(std::string("the offer wall ") + kKitName);
}

}  // namespace kits
