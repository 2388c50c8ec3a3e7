#include "WebAddress.h"

#include <algorithm>
#include <cctype>

namespace ui {

std::string WebAddress::scheme(std::string_view url) {
    // ALPHA *( ALPHA / DIGIT / "+" / "-" / "." ) ":"; any other character before the ':' makes the
    // address relative ("search?q=a:b", "a/b:c").
    const auto isAlpha = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    const auto isSchemeCharacter = [&](char c) {
        return isAlpha(c) || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
    };
    const auto colon = url.find(':');
    if (colon == std::string_view::npos || colon == 0 || !isAlpha(url[0]) ||
        !std::all_of(url.begin(), url.begin() + static_cast<std::ptrdiff_t>(colon), isSchemeCharacter)) {
        return {};
    }
    std::string scheme(url.substr(0, colon));
    std::transform(scheme.begin(), scheme.end(), scheme.begin(), [](unsigned char c) { return std::tolower(c); });
    return scheme;
}

bool WebAddress::isNetworkAddress(std::string_view url) {
    const std::string named = scheme(url);
    return named == "http" || named == "https";
}

std::string WebAddress::resolve(std::string_view url, std::string_view base) {
    if (!scheme(url).empty()) {
        return std::string(url);
    }
    std::string baseScheme = scheme(base);
    if (baseScheme.empty()) {
        return std::string(url);
    }
    auto authorityStart = base.find("//");
    std::size_t pathStart = base.size();
    if (authorityStart != std::string_view::npos) {
        pathStart = base.find('/', authorityStart + 2);
        if (pathStart == std::string_view::npos) {
            pathStart = base.size();
        }
    }
    if (url.substr(0, 2) == "//") {
        return baseScheme + ":" + std::string(url);
    }
    if (!url.empty() && url[0] == '/') {
        return std::string(base.substr(0, pathStart)) + std::string(url);
    }
    if (!url.empty() && url[0] == '#') {
        return std::string(base.substr(0, base.find('#'))) + std::string(url);
    }
    std::string_view withoutExtras = base.substr(0, base.find_first_of("?#"));
    if (!url.empty() && url[0] == '?') {
        return std::string(withoutExtras) + std::string(url);
    }
    auto lastSlash = withoutExtras.rfind('/');
    if (lastSlash == std::string_view::npos || lastSlash < pathStart) {
        return std::string(withoutExtras.substr(0, pathStart)) + "/" + std::string(url);
    }
    return std::string(withoutExtras.substr(0, lastSlash + 1)) + std::string(url);
}

}  // namespace ui
