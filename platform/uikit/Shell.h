#pragma once

#include "Driver.h"
#include "ScreenOutput.h"
#include "ShellHooks.h"

#include <cstdint>
#include <functional>
#include <ostream>
#include <optional>
#include <string>

namespace ui {

class LineEditor;
class QuitSignals;

// The command shell of the application: a person (or a script) drives the screens through the
// driver, one command per line, and sees the screen as text after each command.
//
//   tap TEXT | #id | @tag     tap outside            type TEXT              type FIELD = TEXT
//   return                    row N [SECTION] [(i)]  delete N [SECTION]     alert BUTTON
//   back                      tab N | NAME           scroll N [VIEW]        pull [VIEW]
//   swipe [F1 F2 ...]         wait SECONDS           wait for TEXT          ssid NAME | none
//   position LAT LON | none   open URL               push JSON              resign
//   activate                  screen                 help                   quit
//
// The TEXT of `type` is all that follows "type " or "= " up to the line's end (a line feed, a
// carriage return before it), blanks included; `type FIELD =` with nothing after it empties FIELD.
// The other commands leave out the blanks around their words.
//
// Rows, sections and tabs count from 0. Empty lines and lines starting with "#" are skipped. A
// command that cannot be done says why on a line starting with "! " and changes nothing. The screen
// printed after a command is the one at rest: the view animations the command started (a page
// sliding in) end first, for a second at most; `wait` moves time on by its own amount only, and
// `wait for` until the screen shows its text, which waits out an exchange or background work of
// unknown length (a line "! ..." when the text did not show within 30 seconds). Whatever the
// application opens outside itself (Application::openedOutside) is printed as its own line the
// moment it opens, while the shell lives. Everything the shell prints reaches `out` through a
// ScreenOutput: what a text from outside holds that a terminal would act on shows as an escape.
class Shell {
public:
    // Prints into `out`'s buffer, which outlives the shell.
    explicit Shell(std::ostream& out, ShellHooks hooks = {});
    ~Shell();
    Shell(const Shell&) = delete;
    Shell& operator=(const Shell&) = delete;

    // From now on a quit signal (QuitSignals) ends the shell as "quit" does: a wait under way stops
    // at once, a command under way finishes (a long action, a text typed or pages scrolled, stops
    // between two of its steps: Driver::stopWhen), and no further command runs. The shell's run loop
    // watches the signals: `heard` (may be empty) runs on it with the signal's number, once, the
    // first time it serves one, also while a command under way spins the loop in a wait of its
    // own, so that the program can end that wait. At a terminal (runTerminal) the line being typed
    // is put aside first: what `heard` writes to the terminal shows on a row of its own. `signals`
    // outlives the shell.
    void quitOnSignals(QuitSignals& signals, std::function<void(int signal)> heard = {});

    // Runs one command line; false once "quit" was given, a quit signal came or the screen was lost.
    bool execute(const std::string& line);
    // The exit status of a shell whose commands could not be read (its script or its input).
    static constexpr int kUnreadableInputStatus = 2;

    // Runs the commands of `in` in order, echoing each ("> command") and printing the screen after
    // it; stops at "quit", a quit signal, a lost screen or the end. A line longer than
    // CommandLines::kLongest is refused with a line "! ..." and the next one runs. Returns the exit
    // status: 0, or kUnreadableInputStatus when a read of `in` failed (told on a line "! ...").
    // A last line without a line feed runs at the end of `in`, but not after a failed read, which
    // may have cut it short. A read of `in` that waits (a named pipe's) ends at a quit signal when
    // `in` ends it so (ScriptFile).
    int runScript(std::istream& in);
    // Reads commands from the file descriptor as they come while the main run loop goes on, the
    // screen drawn after every pass of it; prints the screen after each command and whenever it
    // changes, and on a terminal a prompt "> " while it waits for a command. Ends at "quit", a quit
    // signal, a lost screen or the end of input; what the quit itself changes on the screen (an
    // exchange it ends, which a screen may take for a failure) is not printed. The descriptor is
    // read also while a command is under way (an exchange it waits for spins the loop): the
    // commands read then run after it, in order, and so does a "quit" read after them; but a "quit"
    // read while no command waits ends the shell as a quit signal does: `quitting` (may be empty)
    // runs on the loop at once, so that the program can end the exchanges the command waits for, a
    // wait of the shell's own stops, the command finishes and no further command runs. While the
    // commands waiting hold more than CommandLines::kLongest bytes the descriptor is not read. A
    // file the run loop cannot watch (a regular file, /dev/null) is read between commands as a
    // script is. A line longer than CommandLines::kLongest is refused as runScript refuses it. A
    // descriptor that cannot be read (closed, open for writing only, a folder) ends the input with
    // a line "! cannot read commands: ...", as does a read that fails later, leaving out a last
    // line it may have cut short. Returns the exit status: 0, or kUnreadableInputStatus after such
    // a line.
    int runInteractive(int fd, std::function<void()> quitting = {});
    // As runInteractive, for a person at the terminal `fd` whose screen `out` is: the lines are
    // typed and edited after the prompt through a LineEditor, the terminal's own line limit cutting
    // none of them (one longer than CommandLines::kLongest is refused as runInteractive refuses
    // it), and the screens printed while a line is typed show above it, the line drawn again below
    // them. Ctrl-D on an empty line ends the input. After a stop (Ctrl-Z, then `fg`) the editor
    // takes the terminal again from the job shell and draws the line again, and when the window
    // changes its size the editor takes the new width and draws the line again at it (RunLoopSignal
    // hears SIGCONT and SIGWINCH on the run loop). The terminal has its mode back when this returns. Throws std::system_error when `fd` is no
    // terminal.
    int runTerminal(int fd, std::function<void()> quitting = {});
    // Prints the first screen the moment it is drawn, its animations still under way, and returns
    // the exit status (0): where a launch ends for the person.
    int showFirstScreen();

    void printScreen();
    // Whether a write of the screen failed (its reader has gone); the shell has ended then.
    bool screenLost() const { return screenLost_; }

private:
    // runInteractive's and runTerminal's reading; `editor` reads a terminal's lines, null: the
    // plain reads of runInteractive.
    int readCommands(int fd, std::function<void()> quitting, LineEditor* editor);
    void dispatch(const std::string& command, const std::string& rest);
    void help();
    void refuseTooLong();
    bool quitSignalled() const;
    // Whether a quit signal came, or a "quit" was read while a command was under way and no command
    // read before it waited.
    bool quitHeard() const;
    // Whether the shell is to end without another command: a quit was heard or the screen was lost.
    bool ending() const;

    // Where the screen goes, below the escaping of screenOutput_.
    std::streambuf& terminal_;
    ScreenOutput screenOutput_;
    std::ostream out_;
    ShellHooks hooks_;
    Driver driver_;
    std::string lastScreen_;
    bool screenLost_ = false;
    bool quitReadDuringCommand_ = false;
    QuitSignals* quitSignals_ = nullptr;
    std::optional<std::uint64_t> quitSignalWatch_;
};

}  // namespace ui
