#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace fnd {

// The Content-Range field of a partial answer: "bytes FIRST-LAST/TOTAL", TOTAL possibly "*".
struct ContentRange {
    std::int64_t first = -1;
    std::int64_t total = -1;  // -1 when the server writes "*"

    // Nothing when the field is malformed.
    static std::optional<ContentRange> parse(std::string_view field);
};

}  // namespace fnd
