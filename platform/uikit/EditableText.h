#pragma once

#include "Unicode.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace ui {

// The text of a text input, edited as Unicode::replace edits a text, with its length in UTF-16
// code units kept from one edit to the next: an edit at the end (a typed character, a deleted last
// character) costs the edit's length, not the text's, so that typing a text takes time in
// proportion to it. Any other edit, and the first edit of a text that is no valid UTF-8 (which
// Unicode::replace makes valid), reads the whole text.
class EditableText {
public:
    const std::string& string() const { return text_; }
    void set(std::string text);

    std::size_t utf16Length() const;
    // The length in UTF-16 code units of the last character as Unicode reads it (0 for an empty
    // text), found from the last few bytes alone.
    std::size_t lastCharacterLength() const;
    // The text becomes Unicode::replace(string(), range, replacement).
    void replace(TextRange range, std::string_view replacement);

private:
    std::string text_;
    // The UTF-16 length of text_ and whether it is valid UTF-8, once worked out (after set(), at
    // the first utf16Length() or replace()).
    mutable std::optional<std::size_t> length_ = 0;
    mutable bool valid_ = true;
};

}  // namespace ui
