#pragma once

namespace ui {

// Takes SIGINT, SIGTERM and SIGHUP (Ctrl-C at the terminal, a kill, the end of the person's
// session) as a person's "quit": while an instance lives, the first of them is remembered
// (received()) and makes fd() readable, so that a run loop watching it wakes and the shell ends
// as "quit" ends it; the program then takes its quit road. A second one, of any of the three, ends
// the process at once as the signal's default disposition does. A signal that the process was
// started with ignored (under nohup, or a shell's `trap '' HUP`) stays ignored, as the one who
// started it asked. SIGPIPE is ignored while the instance lives: a write to a reader that has gone
// (a pager quit, `| head`) fails with EPIPE instead of ending the process. The dispositions found
// before are back once the instance goes. One instance at a time.
class QuitSignals {
public:
    QuitSignals();
    ~QuitSignals();
    QuitSignals(const QuitSignals&) = delete;
    QuitSignals& operator=(const QuitSignals&) = delete;

    // Readable from the first signal on (the read end of a pipe; reading it changes nothing else).
    int fd() const;
    // The number of the first signal that came, 0 while none did. Any thread.
    int received() const;

private:
    int readEnd_ = -1;
};

}  // namespace ui
