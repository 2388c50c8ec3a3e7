#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace fnd {

// Percent-encoding of URL query parts (UTF-8 bytes).
class PercentEncoding {
public:
    // Escapes "!*'();:@&=+$,/?%#[]", every character that may not appear in a URL (space, quotes,
    // "<", ">", controls, ...) and every non-ASCII byte as "%XX" with upper-case hex digits; only
    // ASCII letters, digits and "-._~" stay as they are.
    static std::string encode(std::string_view text);
    // Replaces every "%XX" by its byte; "+" stays "+". Nothing when a "%" is not followed by two
    // hex digits.
    static std::optional<std::string> decode(std::string_view text);
};

}  // namespace fnd
