#pragma once

struct termios;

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

    // Waits until `fd` is ready for `events` (poll's POLLIN, POLLOUT) or has an error or a hang-up
    // to tell, or until a quit signal comes, at once when one came before; true when `fd` is ready
    // (a descriptor that is not open is: the read or write that follows says why), false for a
    // quit signal. Another signal's interruption does not end the wait; a poll that fails throws
    // std::system_error.
    bool waitFor(int fd, short events) const;

    // From now on, a signal that ends the process at once puts the terminal `fd` back into `mode`
    // first (a line editor that has the terminal in its own mode leaves it as it found it), until
    // forgetTerminal(). One terminal at a time; `fd` stays open until then.
    void restoreTerminalAtEnd(int fd, const termios& mode);
    void forgetTerminal();
    // Puts the terminal named by restoreTerminalAtEnd back into its mode now, when one is named, for
    // a road that ends the process without unwinding (a crash); false when its mode could not be
    // set. Async-signal-safe, on any thread.
    static bool restoreTerminalNow();

private:
    int readEnd_ = -1;
};

}  // namespace ui
