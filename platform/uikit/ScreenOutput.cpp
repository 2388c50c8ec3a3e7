#include "ScreenOutput.h"

#include "Unicode.h"

#include "Utf8.h"

#include <cstdio>

namespace ui {

namespace {

// Whether a terminal acts on the character instead of printing it: a control character (a line's
// own tab and line feed aside) or one that reorders the text shown after it.
bool actsOnTerminal(char32_t c) {
    if (c == U'\t' || c == U'\n') {
        return false;
    }
    return c < 0x20 || (c >= 0x7F && c <= 0x9F) || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

}  // namespace

ScreenOutput::ScreenOutput(std::streambuf& target) : target_(target) {}

ScreenOutput::~ScreenOutput() { sync(); }

std::string ScreenOutput::printable(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        const char32_t c = fnd::Utf8::next(text, at);
        if (actsOnTerminal(c)) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(c));
            out += escape;
        } else {
            out += Unicode::encode(c);
        }
    }
    return out;
}

bool ScreenOutput::pass(std::string_view text) {
    if (failed_ || text.empty()) {
        return !failed_;
    }
    const std::string shown = printable(text);
    failed_ = target_.sputn(shown.data(), static_cast<std::streamsize>(shown.size())) !=
              static_cast<std::streamsize>(shown.size());
    return !failed_;
}

bool ScreenOutput::passLines() {
    // A line feed is never part of a longer UTF-8 sequence: a line holds whole characters.
    const std::size_t end = held_.rfind('\n');
    if (end == std::string::npos) {
        return !failed_;
    }
    const bool passed = pass(std::string_view(held_).substr(0, end + 1));
    held_.erase(0, end + 1);
    return passed;
}

ScreenOutput::int_type ScreenOutput::overflow(int_type c) {
    if (traits_type::eq_int_type(c, traits_type::eof())) {
        return failed_ ? traits_type::eof() : traits_type::not_eof(c);
    }
    held_ += traits_type::to_char_type(c);
    return passLines() ? c : traits_type::eof();
}

std::streamsize ScreenOutput::xsputn(const char* bytes, std::streamsize count) {
    held_.append(bytes, static_cast<std::size_t>(count));
    return passLines() ? count : 0;
}

int ScreenOutput::sync() {
    const bool passed = pass(held_);
    held_.clear();
    return passed && target_.pubsync() == 0 ? 0 : -1;
}

}  // namespace ui
