#pragma once

#include <cstddef>
#include <string_view>

namespace fnd {

// Strict UTF-8, the rule PCRE2 checks subjects by: no overlong forms, no surrogates (U+D800 to
// U+DFFF), nothing above U+10FFFF, no character cut short at the end.
class Utf8 {
public:
    static constexpr char32_t kReplacementCharacter = 0xFFFD;

    static bool isValid(std::string_view bytes);

    // The code point of the character at `at` (which must lie within `bytes`), moving `at` past
    // it. A byte that does not start a character valid by the rule above gives U+FFFD and moves
    // `at` by that one byte: each byte of a damaged sequence is replaced on its own.
    static char32_t next(std::string_view bytes, std::size_t& at);
};

}  // namespace fnd
