#pragma once

#include <cstddef>
#include <deque>
#include <string>
#include <string_view>

namespace ui {

// The command lines of the shell's input not run yet, in order: bytes come in as they are read and
// are cut at line feeds (a carriage return before one is the command's, which the shell trims).
// Empty lines and comments ("#") are left out. A line longer than kLongest bytes is never held
// whole: its bytes are dropped as they come, and it takes its place in the queue as one line too
// long, to be refused there.
class CommandLines {
public:
    // Longer than any screen's input takes, and short enough to hold.
    static constexpr std::size_t kLongest = 64 * 1024;

    struct Line {
        std::string text;  // empty for a line too long
        bool tooLong = false;
    };

    // Cuts `bytes` into the lines they end.
    void add(std::string_view bytes);
    // At the end of the input: the last line, when it has no line feed of its own, joins the queue.
    void finish();

    bool empty() const { return lines_.empty(); }
    const Line& front() const { return lines_.front(); }
    Line pop();
    // The bytes held: the lines queued and the start of the next one (kLongest at most).
    std::size_t bytesHeld() const { return queuedBytes_ + partial_.size(); }

private:
    void endLine();

    std::deque<Line> lines_;
    std::size_t queuedBytes_ = 0;
    // The start of the next line, unless it is already too long.
    std::string partial_;
    bool partialTooLong_ = false;
};

}  // namespace ui
