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
    // What else the terminal shows, below the text: the line a person is typing at the prompt.
    class TypedLine {
    public:
        // Clears the line from the terminal, the cursor left where it began.
        virtual void putAside() = 0;
        // Draws the line again where the cursor is.
        virtual void putBack() = 0;

    protected:
        ~TypedLine() = default;
    };

    explicit ScreenOutput(std::streambuf& target);
    // Hands on what is left (a last line without its line feed).
    ~ScreenOutput() override;
    ScreenOutput(const ScreenOutput&) = delete;
    ScreenOutput& operator=(const ScreenOutput&) = delete;

    // While set, text is handed on with `line` put aside, and `line` is put back below it: the
    // screens printed while a person types show above the typed line. Null: none. `line` stays
    // until it is unset.
    void keepBelow(TypedLine* line) { typedLine_ = line; }
    // Puts the line kept below aside now, when there is one, for a text that reaches the terminal
    // past this buffer (standard error): the line is drawn again below the next text handed on here.
    void putTypedLineAside();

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
    TypedLine* typedLine_ = nullptr;
};

}  // namespace ui
