#pragma once

#include <string>

namespace kits {

// The offer-wall kit started as a session under the application's publisher key; its shared wall
// is loaded with an ad request and shown at a scale. Every call is recorded in OfferWallCalls
// under kKitName.
class PublisherOfferWall {
public:
    static constexpr const char* kKitName = "publisherwall";

    static void startSession(const std::string& publisherKey);
    static void setUserInfo(const std::string& userInfo);
    // Creates an ad request and loads the shared offer wall with it.
    static void loadOfferWall();
    // Shows the loaded wall; the application hears it opened outside itself.
    static void showOfferWall(double scale);
};

}  // namespace kits
