#pragma once

#include <string_view>

namespace fnd {

// Strict UTF-8, the rule PCRE2 checks subjects by: no overlong forms, no surrogates (U+D800 to
// U+DFFF), nothing above U+10FFFF, no character cut short at the end.
class Utf8 {
public:
    static bool isValid(std::string_view bytes);
};

}  // namespace fnd
