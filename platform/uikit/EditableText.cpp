#include "EditableText.h"

#include "Utf8.h"

#include <utility>

namespace ui {

namespace {

bool isContinuation(char byte) { return (static_cast<unsigned char>(byte) & 0xC0) == 0x80; }

}  // namespace

void EditableText::set(std::string text) {
    text_ = std::move(text);
    length_.reset();
}

std::size_t EditableText::utf16Length() const {
    if (!length_) {
        length_ = Unicode::utf16Length(text_);
        valid_ = fnd::Utf8::isValid(text_);
    }
    return *length_;
}

std::size_t EditableText::lastCharacterLength() const {
    if (text_.empty()) {
        return 0;
    }
    // The last character starts at the last byte that is no continuation byte, four bytes back at
    // most; unless those bytes are one valid character, the last byte is one on its own (a U+FFFD).
    std::size_t start = text_.size() - 1;
    while (start > 0 && text_.size() - start < 4 && isContinuation(text_[start])) {
        --start;
    }
    const std::string_view tail = std::string_view(text_).substr(start);
    std::size_t end = 0;
    const char32_t last = fnd::Utf8::next(tail, end);
    return end == tail.size() && last >= 0x10000 ? 2 : 1;
}

void EditableText::replace(TextRange range, std::string_view replacement) {
    const std::size_t length = utf16Length();
    const bool reachesTheEnd = range.location >= length || range.length >= length - range.location;
    if (!valid_ || !reachesTheEnd) {
        set(Unicode::replace(text_, range, replacement));
        return;
    }
    // The range reaches the end: the characters from the one holding `range.location` on go, from
    // the end back (a valid text's characters start at every byte that is no continuation byte).
    std::size_t kept = text_.size();
    std::size_t keptLength = length;
    while (keptLength > range.location) {
        const std::size_t end = kept;
        do {
            --kept;
        } while (kept > 0 && isContinuation(text_[kept]));
        keptLength -= end - kept == 4 ? 2 : 1;
    }
    text_.erase(kept);
    text_.append(replacement);
    // What is kept ends with a whole character: the length of the text is the sum of the two.
    length_ = keptLength + Unicode::utf16Length(replacement);
    valid_ = fnd::Utf8::isValid(replacement);
}

}  // namespace ui
