#include "ScreenOutput.h"

#include "TerminalText.h"

namespace ui {

ScreenOutput::ScreenOutput(std::streambuf& target) : target_(target) {}

ScreenOutput::~ScreenOutput() { sync(); }

void ScreenOutput::putTypedLineAside() {
    if (typedLine_ != nullptr) {
        typedLine_->putAside();
    }
}

bool ScreenOutput::pass(std::string_view text) {
    if (failed_ || text.empty()) {
        return !failed_;
    }
    const std::string shown = fnd::TerminalText::printable(text);
    if (typedLine_ != nullptr) {
        typedLine_->putAside();
    }
    failed_ = target_.sputn(shown.data(), static_cast<std::streamsize>(shown.size())) !=
              static_cast<std::streamsize>(shown.size());
    if (typedLine_ != nullptr) {
        typedLine_->putBack();
    }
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
