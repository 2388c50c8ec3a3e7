#pragma once

#include <string>

namespace kits {

// The offer-wall kit whose session is requested with the application's key and the user's id, and
// whose wall is presented by a screen. Every call is recorded in OfferWallCalls under kKitName.
class AppKeyOfferWall {
public:
    static constexpr const char* kKitName = "appkeywall";

    static void requestSession(const std::string& appKey, const std::string& userId);
    // Presents the wall over `presenter` (recorded by whether one was given); the application
    // hears it opened outside itself.
    static void showWall(const void* presenter);
};

}  // namespace kits
