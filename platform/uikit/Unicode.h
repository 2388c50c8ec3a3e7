#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace ui {

// A range of text in UTF-16 code units, as text inputs report edits (the phone's NSRange).
struct TextRange {
    std::size_t location = 0;
    std::size_t length = 0;
    friend bool operator==(const TextRange&, const TextRange&) = default;
};

// UTF-8 text seen as code points and as UTF-16 code units, read as fnd::Utf8 reads it: each byte
// of an invalid sequence (an overlong form, a surrogate, a value past U+10FFFF, a character cut
// short) counts as one U+FFFD. A surrogate or a value past U+10FFFF is encoded as U+FFFD.
class Unicode {
public:
    static std::vector<char32_t> codePoints(std::string_view utf8);
    static std::string encode(char32_t codePoint);
    static std::string encode(const std::vector<char32_t>& codePoints);

    // Length in UTF-16 code units (characters outside the basic plane count 2).
    static std::size_t utf16Length(std::string_view utf8);
    // `text` with the UTF-16 range replaced by `replacement`. A range past the end is clipped; a
    // range that splits a surrogate pair takes the whole character.
    static std::string replace(std::string_view text, TextRange range, std::string_view replacement);
    // The code points of `text` split into single characters (each as UTF-8).
    static std::vector<std::string> characters(std::string_view utf8);

    // Whether a code point is drawn two columns wide (CJK ideographs, kana, hangul, full-width forms).
    static bool isWide(char32_t codePoint);
};

}  // namespace ui
