#pragma once

#include <functional>
#include <string>

namespace kits {

// The offer-wall kit started with the application's id and secret, whose offers earn points
// through its points manager. Every call is recorded in OfferWallCalls under kKitName.
class PointsOfferWall {
public:
    static constexpr const char* kKitName = "pointswall";

    static void start(const std::string& appId, const std::string& appSecret);
    static void setUserId(const std::string& userId);
    static void setAppStoreMode(bool enabled);
    // The window the kit shows its offers full screen in (recorded by whether one was given).
    static void setFullScreenWindow(const void* window);
    static void enablePointsManager();
    static void enableOfferWall();
    // Shows the offers (the application hears it opened outside itself); the stand-in calls
    // `onShow` and then `onDismiss` at once.
    static void showOffers(const std::function<void()>& onShow, const std::function<void()>& onDismiss);
};

}  // namespace kits
