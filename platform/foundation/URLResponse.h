#pragma once

#include "URLHeaders.h"

#include <cstdint>
#include <optional>
#include <string>

namespace fnd {

// The head of an HTTP answer: status code, header fields and the address that answered (the last
// one of a followed redirect chain).
class URLResponse {
public:
    URLResponse() = default;
    URLResponse(std::string url, int statusCode, URLHeaders headers);

    const std::string& url() const { return url_; }
    int statusCode() const { return statusCode_; }
    const URLHeaders& allHeaderFields() const { return headers_; }
    std::optional<std::string> valueForHTTPHeaderField(const std::string& name) const;

    // The "Content-Length" of the answer (the bytes on the wire, before any content decoding), or
    // -1 when the answer does not say.
    std::int64_t expectedContentLength() const;

private:
    std::string url_;
    int statusCode_ = 0;
    URLHeaders headers_;
};

}  // namespace fnd
