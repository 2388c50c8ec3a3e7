#include "TerminalText.h"

#include "Utf8.h"

#include <cstdio>

namespace fnd {

namespace {

// Whether a terminal acts on the character instead of printing it: a control character (a line's
// own tab and line feed aside) or one that reorders the text shown after it.
bool actsOnTerminal(char32_t c) {
    if (c == U'\t' || c == U'\n') {
        return false;
    }
    return c < 0x20 || (c >= 0x7F && c <= 0x9F) || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

constexpr std::string_view kReplacementCharacter = "\xef\xbf\xbd";

}  // namespace

std::string TerminalText::printable(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t start = at;
        const char32_t c = Utf8::next(text, at);
        if (actsOnTerminal(c)) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(c));
            out += escape;
        } else if (c == Utf8::kReplacementCharacter && at - start == 1) {
            // A byte of damaged UTF-8, which Utf8::next passes one at a time.
            out += kReplacementCharacter;
        } else {
            out.append(text, start, at - start);
        }
    }
    return out;
}

}  // namespace fnd
