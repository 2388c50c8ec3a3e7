#pragma once

#include <streambuf>

namespace ui {

class QuitSignals;

// The screen's way out to a terminal or pipe through its descriptor, unbuffered: each write is on
// its way when it returns. A pipe, named pipe or terminal is written through a descriptor of its
// own, the same file opened again (/proc/self/fd) in non-blocking mode, so that the mode of the
// file the descriptor shares with others stays as it is; where it cannot be opened again (a pipe
// whose reader has gone, a terminal another user owns, no /proc) the descriptor itself is written,
// in the mode it has (a blocking one that is full hears no quit signal). All that is written here
// goes out through the one chosen, in order. A pipe or terminal whose reader pauses (a pager
// paused, Ctrl-S) is full for a while: a write then waits until it takes more, and fails only once
// its reader has gone (EPIPE, or any other error), or, when quit signals end waits
// (endWaitsOnQuitSignals), once a quit signal comes while it waits, so that the program can take
// its quit road. A write that fails makes the stream writing here fail.
class DescriptorOutput : public std::streambuf {
public:
    // Writes to `fd`, which outlives this.
    explicit DescriptorOutput(int fd);
    ~DescriptorOutput() override;
    DescriptorOutput(const DescriptorOutput&) = delete;
    DescriptorOutput& operator=(const DescriptorOutput&) = delete;

    // From now on a wait for a full descriptor ends at a quit signal; `signals` outlives this.
    void endWaitsOnQuitSignals(const QuitSignals& signals);

protected:
    int_type overflow(int_type c) override;
    std::streamsize xsputn(const char* bytes, std::streamsize count) override;

private:
    // Waits until the full descriptor takes more; false when the wait ended otherwise.
    bool waitUntilWritable() const;

    // The descriptor of its own, -1 when there is none.
    const int own_;
    // The descriptor written to: the own one, or the one given.
    const int fd_;
    const QuitSignals* signals_ = nullptr;
};

}  // namespace ui
