#pragma once

#include <memory>

namespace ui {

// SIGQUIT (Ctrl-\ at the terminal) and the signals of a crash (SIGILL, SIGABRT, SIGBUS, SIGFPE,
// SIGSEGV) end the process without its quit road. While an instance lives, each of them first puts
// the terminal that QuitSignals names back into the mode it was found in
// (QuitSignals::restoreTerminalNow), so that a line editor's mode never outlives the process, and
// then does what it would have done without the instance: the disposition found before is set again
// and the signal takes it (the default one ends the process with the signal's status, and a core
// where the person allows one). A fault the processor raised comes again as the faulting
// instruction runs again; any other (sent by a process: kill, raise, abort; or by the terminal's
// driver: Ctrl-\) is raised again. Each signal is handled so once.
// A signal that the process was started with ignored stays ignored. The thread that makes the
// instance is given a stack for the handler of its own when it has none, so that a stack that
// overflowed still has its terminal put back. The dispositions found before are back once the
// instance goes. One instance at a time.
class CrashSignals {
public:
    CrashSignals();
    ~CrashSignals();
    CrashSignals(const CrashSignals&) = delete;
    CrashSignals& operator=(const CrashSignals&) = delete;

private:
    // The handler's stack, when this instance gave the thread one.
    std::unique_ptr<char[]> handlerStack_;
};

}  // namespace ui
