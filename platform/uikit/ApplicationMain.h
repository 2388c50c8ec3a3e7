#pragma once

#include "ShellHooks.h"

#include <functional>
#include <memory>

namespace ui {

class ApplicationDelegate;

using ApplicationDelegateFactory = std::function<std::unique_ptr<ApplicationDelegate>()>;

// Runs the application under the shell (the phone's UIApplicationMain): reads the options
// --home DIR (the container root), --deployment FILE (the deployment settings), --script FILE
// (commands to run instead of reading the terminal) and --push JSON (a remote notification's
// payload, handed to the launch as its launch options, as when a person starts the application by
// tapping the notification) and --console (the system console's lines, fnd::Console, shown on
// standard error too; else they go to the system log alone), makes the application delegate, launches the application, runs the
// shell on the main run loop and terminates the application when the shell ends. Before it
// returns, or ends the process when background work did not end in time, every write made durable
// by a FlushGroup is on disk. SIGINT, SIGTERM and SIGHUP end the shell as "quit" does and the
// program takes the same road out: the signal is told on standard error as soon as the main loop
// serves it (at once also while a command under way spins the loop waiting for an exchange), and
// the exchanges of the main thread fail from then on (URLConnection::stopLoading), so that a
// command waiting for one ends at once; a second one ends the process at once (QuitSignals). A
// "quit" typed while a command waits (Shell::runInteractive, Shell::runTerminal) ends it the same
// way, unless commands typed before it still wait to run. A screen that can no longer be written
// (standard output's reader has gone) ends the shell and takes the same road; a screen that is full
// for a while (a terminal or pipe whose reader pauses, in whatever mode) is waited for, a quit
// signal ending the wait (DescriptorOutput). Standard input may be of any kind (a terminal, a pipe,
// a regular file, /dev/null): its end takes the same road; one that can never be read (closed, a
// folder or open for writing only) is refused, when the shell is to read it, before anything is
// made in the home. A person at a terminal (standard input and output) types and edits the lines
// there (Shell::runTerminal), in UTF-8 whatever locale the environment names (TerminalCharacters).
// A script waiting for its next line (a named pipe's writer keeps it open) ends at a quit signal at
// once (ScriptFile). A standard descriptor the program was started
// without stays closed in effect (StandardDescriptors), never taken by a file the program opens.
// Returns the exit status: 0; 128 + the signal's number after a quit signal; 141 (128 + SIGPIPE, as
// a broken pipe gives) once the screen could no longer be written, the commands after it not run;
// 1 when such a write could not be made durable (the cause is printed on standard error); 2 for
// bad options, a payload that is not a JSON object, unreadable settings, scripts (one that cannot
// be read, a folder, is refused before the launch) or standard input, or a home that cannot be
// used (its lock cannot be taken, a folder of its own is a link: fnd::Paths::prepareForLaunch);
// 75 when another program holds the home (fnd::HomeLock, taken before the launch reads, writes or
// sweeps anything there, and held until the program ends), and nothing in the home is touched.
// Each refusal is one line "tivorowifi: ..." on standard error (the usage follows a wrong
// option's), where what a terminal would act on in the option, path or payload it names is shown
// as an escape (fnd::TerminalText), as on the screen.
int ApplicationMain(int argc, char** argv, const ApplicationDelegateFactory& delegateFactory,
                    ShellHooks hooks = {});

}  // namespace ui
