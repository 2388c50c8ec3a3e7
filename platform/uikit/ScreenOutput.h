#pragma once

#include <streambuf>
#include <string>
#include <string_view>

namespace ui {

// Where the shell's text goes on its way to the terminal: a stream buffer that hands what is
// written to it on to `target` as printable() makes it, a line at a time (each line as soon as its
// line feed is written, the rest at a flush). Screens print texts that came from outside (a pushed
// message, a reply's labels and rows, a page's title): none of them may make the terminal act
// instead of print. A write or flush of `target` that fails makes the stream writing here fail.
class ScreenOutput : public std::streambuf {
public:
    explicit ScreenOutput(std::streambuf& target);
    // Hands on what is left (a last line without its line feed).
    ~ScreenOutput() override;
    ScreenOutput(const ScreenOutput&) = delete;
    ScreenOutput& operator=(const ScreenOutput&) = delete;

    // `text` with each character a terminal would act on shown as a visible escape "\uXXXX" (four
    // lower-case hex digits): the control characters but tab and line feed (U+0000 to U+001F,
    // U+007F to U+009F) and the bidirectional embeddings, overrides and isolates (U+202A to U+202E,
    // U+2066 to U+2069). Each byte of damaged UTF-8 becomes U+FFFD, so the result is valid UTF-8 and
    // no byte of it outside a character is a control (a lone 0x9B is no CSI).
    static std::string printable(std::string_view text);

protected:
    int_type overflow(int_type c) override;
    std::streamsize xsputn(const char* bytes, std::streamsize count) override;
    int sync() override;

private:
    // Hands on the complete lines held; false once a write failed.
    bool passLines();
    bool pass(std::string_view text);

    std::streambuf& target_;
    // Written but not handed on yet: the start of a line.
    std::string held_;
    bool failed_ = false;
};

}  // namespace ui
