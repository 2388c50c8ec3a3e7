#pragma once

#include <string>

namespace kits {

// The advertising kit whose session is started with the application's publisher key.
class AdSession {
public:
    static constexpr const char* kKitName = "adsession";

    static void startSession(const std::string& publisherKey);
};

}  // namespace kits
