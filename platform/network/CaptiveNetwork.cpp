#include "CaptiveNetwork.h"

#include <mutex>

#include "InterfaceStep.h"
#include "Settings.h"
#include "WifiInterface.h"

namespace net {

namespace {

constexpr const char* kSSIDOverrideKey = "network.ssidOverride";

// The network an SSID override stands for: none when the override is empty.
std::optional<NetworkInfo> overrideNetwork(const std::optional<std::string>& ssid) {
    if (!ssid || ssid->empty()) {
        return std::nullopt;
    }
    return NetworkInfo{*ssid, {}};
}

}  // namespace

struct CaptiveNetwork::Impl {
    mutable std::mutex mutex;
    std::vector<std::string> supportedSSIDs;
    std::vector<std::string> portalsOnline;
    // Outer optional: whether an override is set; inner: the SSID, or none for "no Wi-Fi".
    std::optional<std::optional<std::string>> ssidOverride;
};

CaptiveNetwork::CaptiveNetwork() : impl_(std::make_unique<Impl>()) {}

CaptiveNetwork::~CaptiveNetwork() = default;

CaptiveNetwork& CaptiveNetwork::shared() {
    static CaptiveNetwork instance;
    return instance;
}

bool CaptiveNetwork::setSupportedSSIDs(const std::vector<std::string>& ssids) {
    std::lock_guard lock(impl_->mutex);
    impl_->supportedSSIDs = ssids;
    return true;
}

std::vector<std::string> CaptiveNetwork::supportedSSIDs() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->supportedSSIDs;
}

bool CaptiveNetwork::markPortalOnline(const std::string& interfaceName) {
    std::lock_guard lock(impl_->mutex);
    impl_->portalsOnline.push_back(interfaceName);
    return true;
}

std::vector<std::string> CaptiveNetwork::portalsMarkedOnline() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->portalsOnline;
}

std::vector<std::string> CaptiveNetwork::supportedInterfaces() const { return {WifiInterface::kSystemName}; }

std::optional<NetworkInfo> CaptiveNetwork::currentNetworkInfo(const std::string& interfaceName) const {
    std::string device = WifiInterface::resolve(interfaceName);
    if (device == WifiInterface::name()) {
        {
            std::lock_guard lock(impl_->mutex);
            if (impl_->ssidOverride) {
                return overrideNetwork(*impl_->ssidOverride);
            }
        }
        const fnd::Settings& settings = fnd::Settings::shared();
        if (settings.has(kSSIDOverrideKey)) {
            return overrideNetwork(settings.string(kSSIDOverrideKey));
        }
    }
    return InterfaceStep::wirelessNetwork(device);
}

void CaptiveNetwork::setSSIDOverride(std::optional<std::string> ssid) {
    std::lock_guard lock(impl_->mutex);
    impl_->ssidOverride = std::move(ssid);
}

void CaptiveNetwork::clearSSIDOverride() {
    std::lock_guard lock(impl_->mutex);
    impl_->ssidOverride.reset();
}

}  // namespace net
