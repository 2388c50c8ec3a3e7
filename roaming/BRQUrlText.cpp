#include "BRQUrlText.h"

#include "PercentEncoding.h"

#include <curl/curl.h>

#include <memory>

namespace {

struct UrlHandleDeleter {
    void operator()(CURLU* handle) const { curl_url_cleanup(handle); }
};
using UrlHandle = std::unique_ptr<CURLU, UrlHandleDeleter>;

std::string wholeUrl(CURLU* handle) {
    char* text = nullptr;
    if (curl_url_get(handle, CURLUPART_URL, &text, 0) != CURLUE_OK || text == nullptr) return {};
    std::string result(text);
    curl_free(text);
    return result;
}

bool isKeptInAddress(unsigned char c) {
    if (c >= 0x80 || c <= 0x20 || c == 0x7F) return false;
    return std::string_view("\"<>\\^`{|}").find(static_cast<char>(c)) == std::string_view::npos;
}

}  // namespace

std::string BRQUrlText::absolute(const std::string& reference, const std::string& base) {
    if (reference.empty()) return {};
    UrlHandle handle(curl_url());
    if (!handle) return reference;
    constexpr unsigned flags = CURLU_NON_SUPPORT_SCHEME;
    if (curl_url_set(handle.get(), CURLUPART_URL, base.c_str(), flags) != CURLUE_OK) {
        // Without a usable base only an absolute reference can be written out.
        if (curl_url_set(handle.get(), CURLUPART_URL, reference.c_str(), flags) != CURLUE_OK) return reference;
        return wholeUrl(handle.get());
    }
    if (curl_url_set(handle.get(), CURLUPART_URL, reference.c_str(), flags) != CURLUE_OK) return reference;
    std::string resolved = wholeUrl(handle.get());
    return resolved.empty() ? reference : resolved;
}

bool BRQUrlText::parses(const std::string& address) {
    if (address.empty()) return false;
    UrlHandle handle(curl_url());
    return handle && curl_url_set(handle.get(), CURLUPART_URL, address.c_str(), CURLU_NON_SUPPORT_SCHEME) == CURLUE_OK;
}

std::string BRQUrlText::percentEscaped(std::string_view address) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string escaped;
    escaped.reserve(address.size());
    for (char c : address) {
        const auto byte = static_cast<unsigned char>(c);
        if (isKeptInAddress(byte)) {
            escaped += c;
        } else {
            escaped += '%';
            escaped += kHex[byte >> 4];
            escaped += kHex[byte & 0x0F];
        }
    }
    return escaped;
}

std::string BRQUrlText::query(std::string_view address) {
    const std::size_t mark = address.find('?');
    if (mark == std::string_view::npos || mark + 1 == address.size()) return {};
    return std::string(address.substr(mark + 1));
}

std::string BRQUrlText::parameterString(std::string_view address) {
    std::string_view beforeQuery = address.substr(0, address.find_first_of("?#"));
    // The path begins after the authority ("scheme://host"), or at the start for a bare path.
    std::size_t pathStart = 0;
    if (const std::size_t scheme = beforeQuery.find("://"); scheme != std::string_view::npos) {
        pathStart = beforeQuery.find('/', scheme + 3);
        if (pathStart == std::string_view::npos) return {};
    }
    const std::size_t semicolon = beforeQuery.find(';', pathStart);
    if (semicolon == std::string_view::npos) return {};
    return std::string(beforeQuery.substr(semicolon + 1));
}

std::vector<std::pair<std::string, std::string>> BRQUrlText::parameters(std::string_view text) {
    std::vector<std::pair<std::string, std::string>> result;
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t end = std::min(text.find('&', start), text.size());
        const std::string_view piece = text.substr(start, end - start);
        if (const std::size_t equals = piece.find('='); equals != std::string_view::npos) {
            const std::string_view rest = piece.substr(equals + 1);
            result.emplace_back(std::string(piece.substr(0, equals)), std::string(rest.substr(0, rest.find('='))));
        }
        start = end + 1;
    }
    return result;
}

std::string BRQUrlText::formDecoded(std::string_view value) {
    std::string spaced(value);
    for (char& c : spaced) {
        if (c == '+') c = ' ';
    }
    return fnd::PercentEncoding::decode(spaced).value_or(std::string(value));
}
