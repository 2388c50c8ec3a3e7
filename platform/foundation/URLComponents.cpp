/*
 * Splits an absolute address into scheme, host, port, path and query with libcurl's URL parser,
 * and splits the query into decoded name and value pairs that keep their order. parse() fills
 * every field once, and the accessors and queryValue() only read them.
 */
#include "URLComponents.h"

#include "PercentEncoding.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <memory>

namespace fnd {

namespace {

// Lets unique_ptr free the parser handle on every return path of parse().
struct UrlHandleFree {
    void operator()(CURLU* handle) const { curl_url_cleanup(handle); }
};

// Copies one part out of the handle and frees libcurl's copy; a part the address lacks gives
// nothing.
std::optional<std::string> part(CURLU* handle, CURLUPart which, unsigned flags = 0) {
    char* text = nullptr;
    if (curl_url_get(handle, which, &text, flags) != CURLUE_OK || text == nullptr) return std::nullopt;
    std::string value(text);
    curl_free(text);
    return value;
}

std::string decodeItem(std::string text) {
    // '+' becomes a space before decoding, so an encoded %2B stays a plus: a+b%2B reads as "a b+".
    // Text that does not decode is kept, with only its pluses replaced.
    std::replace(text.begin(), text.end(), '+', ' ');
    return PercentEncoding::decode(text).value_or(text);
}

}  // namespace

std::optional<URLComponents> URLComponents::parse(const std::string& url) {
    std::unique_ptr<CURLU, UrlHandleFree> handle(curl_url());
    if (!handle) return std::nullopt;
    // CURLU_NON_SUPPORT_SCHEME lets schemes that libcurl cannot load parse as well.
    if (curl_url_set(handle.get(), CURLUPART_URL, url.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK) return std::nullopt;
    URLComponents components;
    components.scheme_ = part(handle.get(), CURLUPART_SCHEME).value_or("");
    components.host_ = part(handle.get(), CURLUPART_HOST).value_or("");
    std::transform(components.host_.begin(), components.host_.end(), components.host_.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    // With CURLU_DEFAULT_PORT, an address without a port gives its scheme's default; for a scheme
    // with none, the port stays 0.
    if (const auto port = part(handle.get(), CURLUPART_PORT, CURLU_DEFAULT_PORT)) components.port_ = std::atoi(port->c_str());
    components.path_ = part(handle.get(), CURLUPART_PATH).value_or("/");
    components.query_ = part(handle.get(), CURLUPART_QUERY).value_or("");
    std::size_t start = 0;
    // Items split at '&', and empty ones are skipped; an item without '=' gets an empty value, so
    // a=1&&b gives (a, 1) and (b, "").
    while (!components.query_.empty() && start <= components.query_.size()) {
        std::size_t end = components.query_.find('&', start);
        if (end == std::string::npos) end = components.query_.size();
        const std::string item = components.query_.substr(start, end - start);
        if (!item.empty()) {
            const std::size_t equals = item.find('=');
            components.queryItems_.emplace_back(decodeItem(item.substr(0, equals)),
                                                equals == std::string::npos ? std::string() : decodeItem(item.substr(equals + 1)));
        }
        start = end + 1;
    }
    return components;
}

std::optional<std::string> URLComponents::queryValue(const std::string& name) const {
    // For a repeated name, the first match wins.
    for (const auto& [key, value] : queryItems_) {
        if (key == name) return value;
    }
    return std::nullopt;
}

}  // namespace fnd
