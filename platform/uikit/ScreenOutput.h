#pragma once

#include <streambuf>
#include <string>
#include <string_view>

namespace ui {

// Where the shell's text goes on its way to the terminal: a stream buffer that hands what is
// written to it on to `target` as fnd::TerminalText::printable() makes it, a line at a time (each
// line as soon as its line feed is written, the rest at a flush). Screens print texts that came from outside (a pushed
// message, a reply's labels and rows, a page's title): none of them may make the terminal act
// instead of print. A write or flush of `target` that fails makes the stream writing here fail.
class ScreenOutput : public std::streambuf {
public:
    explicit ScreenOutput(std::streambuf& target);
    // Hands on what is left (a last line without its line feed).
    ~ScreenOutput() override;
    ScreenOutput(const ScreenOutput&) = delete;
    ScreenOutput& operator=(const ScreenOutput&) = delete;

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
