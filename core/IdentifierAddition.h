#pragma once

#include <optional>
#include <string>

// The identifier the system gives its services for this device (the device class's
// "IdentifierAddition"): on system version 7 and later a vendor UUID kept in the keychain item
// described "UUID", so that it survives a reinstall; from 2 up to 7 the lower-case hex MD5 of the
// "en0" MAC address text followed by the bundle identifier; below 2 none.
class IdentifierAddition {
public:
    static std::optional<std::string> uniqueDeviceIdentifier();
    // The link-level address of "en0" as six upper-case hex pairs joined by ":", or nothing.
    static std::optional<std::string> macaddress();
    // This run's vendor identifier: upper-case UUID text, the same for every call of the process.
    static const std::string& identifierForVendor();
};
