#pragma once

#include "ScreenOutput.h"

#include <cstdio>
#include <streambuf>

namespace ui {

class CommandLines;
class QuitSignals;

// The lines a person types at a terminal, read through GNU Readline's callback interface from the
// caller's run loop: the line being typed shows after the prompt "> " and can be edited there (the
// lines typed before come back with the arrow keys, kept in memory only; Tab is a character as any
// other), and a line of up to CommandLines::kLongest bytes reaches the commands whole, however far
// past the terminal's own line limit (a longer one is refused, as CommandLines refuses it). While
// the editor lives the terminal is in the editor's own mode, and it is as it was found once the
// editor has gone, or once the input has ended. The screens printed meanwhile through `screen` show
// above the typed line, which is drawn again below them. A text written to the terminal past
// `screen` (standard error) shows on a row of its own when the line was put aside for it first
// (ScreenOutput::putTypedLineAside), the line coming back below the next screen; other such text is
// not put aside for: the program's console lines (fnd::Console, shown on standard error under
// --console, from any thread) may show after the typed line, which then shows out of place until
// the next screen draws it again. The library's own signal handlers stay off, its handling of a
// window's change of size too: the quit signals are the program's (QuitSignals), which put the
// terminal back before a second one ends the process at once; Ctrl-\ (SIGQUIT, which the editor's
// mode keeps as the terminal's key) and a crash end the process at once as their signals do, the
// terminal put back first (CrashSignals); and the shell hears a window's change of size (SIGWINCH)
// on its run loop and tells the editor (followWindowSize), which draws the line again at the new
// width. The person's settings are read from their init file as the first editor starts, where the
// program let them be read (LineEditorInitFile). One editor at a time.
class LineEditor : public ScreenOutput::TypedLine {
public:
    // Takes the terminal `fd` over and shows the prompt. The editor writes to `terminal`, the
    // buffer `screen` hands its text on to; `signals` may be null. All of them outlive the editor.
    // Throws std::system_error when the terminal cannot be taken over.
    LineEditor(int fd, ScreenOutput& screen, std::streambuf& terminal, QuitSignals* signals);
    // Clears the prompt and the line being typed, and gives the terminal its mode back.
    ~LineEditor();
    LineEditor(const LineEditor&) = delete;
    LineEditor& operator=(const LineEditor&) = delete;

    // Takes what the terminal has ready (call it when `fd` is readable): a line ended (Return)
    // joins `lines`. At the end of the input (Ctrl-D on an empty line, a terminal gone) `lines` is
    // finished, the terminal has its mode back, what follows starts on a line of its own, and
    // ended() is true.
    void read(CommandLines& lines);
    bool ended() const { return ended_; }

    // For a process that goes on after a stop (RunLoopSignal, SIGCONT), the job shell having set
    // the terminal's mode meanwhile: puts the terminal into the editor's mode again, and draws the
    // prompt and the line being typed again, unless the input has ended.
    void takeTerminalAgain();
    // For a terminal whose window changed its size (RunLoopSignal, SIGWINCH): the editor takes the
    // window's new width and height, and draws the prompt and the line being typed again at them,
    // so that the line is edited in place from then on; a line put aside is drawn at them when it
    // comes back. Nothing once the input has ended.
    void followWindowSize();

    void putAside() override;
    void putBack() override;

private:
    static void onLine(char* line);

    ScreenOutput& screen_;
    QuitSignals* signals_;
    std::FILE* input_ = nullptr;
    std::FILE* output_ = nullptr;
    CommandLines* lines_ = nullptr;
    bool ended_ = false;
    bool aside_ = false;
};

}  // namespace ui
