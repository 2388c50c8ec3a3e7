#pragma once

#include <streambuf>

namespace ui {

class QuitSignals;

// The screen's way out to a terminal or pipe through its descriptor, unbuffered: each write is on
// its way when it returns. A descriptor in non-blocking mode (a login terminal's file can be left so)
// whose reader pauses is full for a while: a write then waits until it takes more, and fails only
// once its reader has gone (EPIPE, or any other error), or, when quit signals end waits
// (endWaitsOnQuitSignals), once a quit signal comes while it waits, so that the program can take its
// quit road. A write that fails makes the stream writing here fail.
class DescriptorOutput : public std::streambuf {
public:
    // Writes to `fd`, which outlives this.
    explicit DescriptorOutput(int fd);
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

    const int fd_;
    const QuitSignals* signals_ = nullptr;
};

}  // namespace ui
