#pragma once

#include <string>
#include <string_view>

namespace fnd {

// Text on its way to a terminal: the screen the shell prints and the console lines shown on
// standard error and sent to the system log carry texts from outside (a pushed message, a reply's
// labels, the pages of a login), none of which may make a terminal act instead of print.
class TerminalText {
public:
    // `text` with each character a terminal would act on shown as a visible escape "\uXXXX" (four
    // lower-case hex digits): the control characters but tab and line feed (U+0000 to U+001F,
    // U+007F to U+009F) and the bidirectional embeddings, overrides and isolates (U+202A to U+202E,
    // U+2066 to U+2069). Each byte of damaged UTF-8 becomes U+FFFD, so the result is valid UTF-8 and
    // no byte of it outside a character is a control (a lone 0x9B is no CSI).
    static std::string printable(std::string_view text);
};

}  // namespace fnd
