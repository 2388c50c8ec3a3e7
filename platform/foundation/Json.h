#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "Value.h"

namespace fnd {

// JSON text to and from Value (nlohmann-json underneath).
// - Reading: objects become dictionaries (a repeated key keeps its last value), whole numbers
//   within int64 become integers, other numbers reals; any JSON value may stand at the top.
//   Bad text, invalid UTF-8 or nesting deeper than 512 gives nothing and a message in `error`.
// - Writing: data is written as a Base64 string (standard alphabet, padded), a date as its number
//   of seconds since 1970, a non-finite real as null; invalid UTF-8 in strings is replaced by
//   U+FFFD. Dictionaries come out ordered by key.
// Nothing here throws.
class Json {
public:
    static std::optional<Value> parse(std::string_view text, std::string* error = nullptr);
    // Compact text, or indented by two spaces per level with `pretty`.
    static std::string write(const Value& value, bool pretty = false);
};

}  // namespace fnd
