#include "AppKeyOfferWall.h"

#include "OfferWallCalls.h"

namespace kits {

void AppKeyOfferWall::requestSession(const std::string& appKey, const std::string& userId) {
    OfferWallCalls::record({kKitName, "requestSession", {appKey, userId}});
}

void AppKeyOfferWall::showWall(const void* presenter) {
    OfferWallCalls::record({kKitName, "showWall", {presenter ? "screen" : "none"}});
}

}  // namespace kits
