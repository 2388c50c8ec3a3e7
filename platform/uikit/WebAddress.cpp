#include "WebAddress.h"

#include <algorithm>
#include <cctype>

namespace ui {

std::string WebAddress::scheme(std::string_view url) {
    auto colon = url.find(':');
    if (colon == std::string_view::npos) {
        return {};
    }
    auto slash = url.find('/');
    if (slash != std::string_view::npos && slash < colon) {
        return {};
    }
    std::string scheme(url.substr(0, colon));
    std::transform(scheme.begin(), scheme.end(), scheme.begin(), [](unsigned char c) { return std::tolower(c); });
    return scheme;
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
    std::string_view withoutExtras = base.substr(0, base.find_first_of("?#"));
    if (!url.empty() && (url[0] == '?' || url[0] == '#')) {
        return std::string(withoutExtras) + std::string(url);
    }
    auto lastSlash = withoutExtras.rfind('/');
    if (lastSlash == std::string_view::npos || lastSlash < pathStart) {
        return std::string(withoutExtras.substr(0, pathStart)) + "/" + std::string(url);
    }
    return std::string(withoutExtras.substr(0, lastSlash + 1)) + std::string(url);
}

}  // namespace ui
