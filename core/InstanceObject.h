#pragma once

#include <cstdint>
#include <optional>
#include <string>

// Flags that screens and managers share for the life of the process. Nothing here is stored: the
// launch derives two of them from user defaults and the bound phone comes from the points-login
// record (LoginAccountUtil).
class InstanceObject {
public:
    InstanceObject() = delete;

    // Non-zero while international roaming is enabled, 0 while it is switched off (-1 at start).
    static std::int32_t RoamingDisableInt();
    static void setRoamingDisableInt(std::int32_t value);

    // Non-zero while the device has no points registration, 0 once it has one (-1 at start).
    static std::int32_t registerFlagInt();
    static void setRegisterFlagInt(std::int32_t value);

    // 0 asks the next activation of the application to re-read the points balance (-1 at start).
    static std::int32_t refreashInt();
    static void setRefreashInt(std::int32_t value);

    // The review flag: 0 at start, and the application only ever sets it to 0. While it is non-zero
    // the Explore tab passes over its apps and movies/web tabs, the More menu drops its help row
    // and the root controller keeps its points bar whatever the screens ask.
    static std::int32_t flagInt();
    static void setFlagInt(std::int32_t value);

    // The phone number bound to the points account; nothing while none is bound.
    static std::optional<std::string> bindPhoneString();
    static void setBindPhoneString(std::optional<std::string> phone);
};
