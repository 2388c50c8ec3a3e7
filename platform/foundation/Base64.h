#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace fnd {

// Standard Base64 (RFC 4648 alphabet, "=" padding).
class Base64 {
public:
    static std::string encode(std::string_view bytes);
    static std::string encode(const std::vector<std::uint8_t>& bytes);

    // Decodes text that may be cut into lines (spaces, tabs, CR and LF are skipped) and may leave
    // out the final padding. Any other character, padding in the middle or a dangling single
    // character gives nothing, with the reason in `error`.
    static std::optional<std::string> decode(std::string_view text, std::string* error = nullptr);
    static std::optional<std::vector<std::uint8_t>> decodeBytes(std::string_view text, std::string* error = nullptr);
};

}  // namespace fnd
