#include "IdentifierAddition.h"

#include "Bundle.h"
#include "Device.h"
#include "Interfaces.h"
#include "Keychain.h"
#include "Log.h"
#include "Md5.h"
#include "Uuid.h"

#include <cctype>
#include <cstdio>
#include <span>

namespace {

// The generic-password item that keeps the identifier: description and generic attribute "UUID",
// empty service, account and label, the application's own access group.
sec::KeychainItem uuidItem() {
    sec::KeychainItem item;
    item.description = "UUID";
    item.generic = "UUID";
    return item;
}

std::span<const std::uint8_t> bytesOf(const std::string& text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

std::string storedOrNewIdentifier() {
    sec::Keychain keychain;
    const sec::KeychainItem item = uuidItem();
    const sec::Keychain::Copied stored = keychain.copy(item);
    if (stored.status == sec::KeychainStatus::success && !stored.data.empty())
        return std::string(stored.data.begin(), stored.data.end());

    const std::string& identifier = IdentifierAddition::identifierForVendor();
    sec::KeychainStatus status = stored.status == sec::KeychainStatus::success
                                     ? keychain.update(item, bytesOf(identifier))
                                     : keychain.add(item, bytesOf(identifier));
    if (status == sec::KeychainStatus::duplicateItem) status = keychain.update(item, bytesOf(identifier));
    if (status != sec::KeychainStatus::success)
        fnd::Log::error("device identifier not kept in the keychain: " + sec::Keychain::describe(status));
    return identifier;
}

}  // namespace

const std::string& IdentifierAddition::identifierForVendor() {
    static const std::string identifier = fnd::makeUuidString();
    return identifier;
}

std::optional<std::string> IdentifierAddition::macaddress() {
    std::optional<std::string> mac = net::Interfaces::facts("en0").mac;
    if (!mac) {
        fnd::Log::error("Error: if_nametoindex error");
        return std::nullopt;
    }
    for (char& c : *mac) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return mac;
}

std::optional<std::string> IdentifierAddition::uniqueDeviceIdentifier() {
    const double version = ui::Device::currentDevice().systemVersionNumber();
    if (version >= 7) return storedOrNewIdentifier();
    if (version >= 2) {
        // A failed read leaves the text of a missing value in the MAC's place, as it always has.
        const std::string text = macaddress().value_or("(null)") + fnd::Bundle::main().infoString("CFBundleIdentifier");
        return fnd::Md5::hex(text);
    }
    return std::nullopt;
}
