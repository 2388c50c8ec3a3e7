#include "ActivityPageAddress.h"

#include "Base64.h"
#include "IdentifierAddition.h"
#include "InstanceObject.h"
#include "Json.h"
#include "Settings.h"
#include "Value.h"

#include <algorithm>
#include <cctype>

namespace {

std::string lowercase(std::string_view text) {
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    return lower;
}

}  // namespace

std::string ActivityPageAddress::helpPage() {
    const fnd::Settings& settings = fnd::Settings::shared();
    return "http://" + settings.stringOr("service.host", "") + ":" +
           std::to_string(settings.integerOr("service.helpPort", 8090)) + "/" +
           settings.stringOr("service.helpPathSegment", "") + "/help/help_khd.html";
}

std::string ActivityPageAddress::infoParameter(const std::string& keyName, const std::string& code) {
    const fnd::Value info = fnd::Value::dictionary({
        {keyName, code},
        {"os", "IOS"},
        {"phone", InstanceObject::bindPhoneString().value_or(std::string())},
        {"cuid", IdentifierAddition::uniqueDeviceIdentifier().value_or(std::string())},
    });
    return "@ENC0@" + fnd::Base64::encode(fnd::Json::write(info));
}

std::string ActivityPageAddress::lotteryCode() {
    return fnd::Settings::shared().stringOr("activity.lotteryKey", "");
}

std::string ActivityPageAddress::freezoneCode() {
    return fnd::Settings::shared().stringOr("activity.freezoneKey", "");
}

std::string ActivityPageAddress::hostOf(std::string_view url) {
    const std::string lower = lowercase(url);
    std::string_view rest;
    for (const std::string_view scheme : {"http://", "https://"}) {
        if (lower.rfind(scheme, 0) == 0) rest = std::string_view(lower).substr(scheme.size());
    }
    if (rest.empty()) return {};
    const std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
    const std::size_t at = authority.rfind('@');
    const std::string_view hostAndPort = at == std::string_view::npos ? authority : authority.substr(at + 1);
    return std::string(hostAndPort.substr(0, hostAndPort.find(':')));
}

bool ActivityPageAddress::isTrusted(std::string_view url) {
    const std::string host = hostOf(url);
    if (host.empty()) return false;
    const fnd::Settings& settings = fnd::Settings::shared();
    if (!settings.has("activity.bridgeHosts")) return false;
    for (const std::string& allowed : settings.strings("activity.bridgeHosts")) {
        if (lowercase(allowed) == host) return true;
    }
    return false;
}
