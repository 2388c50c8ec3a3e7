#include "URLResponse.h"

#include <charconv>

namespace fnd {

URLResponse::URLResponse(std::string url, int statusCode, URLHeaders headers)
    : url_(std::move(url)), statusCode_(statusCode), headers_(std::move(headers)) {}

std::optional<std::string> URLResponse::valueForHTTPHeaderField(const std::string& name) const {
    return headers_.value(name);
}

std::int64_t URLResponse::expectedContentLength() const {
    auto text = headers_.value("Content-Length");
    if (!text) return -1;
    std::int64_t length = -1;
    auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), length);
    if (error != std::errc() || end != text->data() + text->size() || length < 0) return -1;
    return length;
}

}  // namespace fnd
