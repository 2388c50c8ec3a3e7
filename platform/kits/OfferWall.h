#pragma once

#include <string>

namespace kits {

// The offer-wall advertising kit: launched with the application's id and secret.
class OfferWall {
public:
    static constexpr const char* kKitName = "offerwall";

    static void launch(const std::string& appId, const std::string& appSecret);
};

}  // namespace kits
