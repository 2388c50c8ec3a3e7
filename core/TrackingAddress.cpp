#include "TrackingAddress.h"

#include "InstanceObject.h"

#include <random>

namespace {

void replaceFirst(std::string& text, const std::string& placeholder, const std::string& value) {
    const auto at = text.find(placeholder);
    if (at != std::string::npos) text.replace(at, placeholder.size(), value);
}

int randomFourDigits() {
    static thread_local std::mt19937 generator{std::random_device{}()};
    return std::uniform_int_distribution<int>(1000, 9999)(generator);
}

}  // namespace

std::optional<std::string> TrackingAddress::lastOfType(const fnd::Value& tracks, const std::string& type) {
    if (!tracks.isArray()) return std::nullopt;
    std::optional<std::string> address;
    for (const fnd::Value& entry : tracks.arrayItems()) {
        if (entry["type"].stringValue() == type) address = entry["url"].asString();
    }
    return address;
}

std::string TrackingAddress::fill(std::string url, const std::string& userId) {
    replaceFirst(url, "[rnd]", std::to_string(randomFourDigits()) + std::to_string(randomFourDigits()));
    replaceFirst(url, "[imei]", "");
    replaceFirst(url, "[userid]", userId);
    replaceFirst(url, "[phone]", InstanceObject::bindPhoneString().value_or(std::string()));
    replaceFirst(url, "[pid]", "1");
    return url;
}
