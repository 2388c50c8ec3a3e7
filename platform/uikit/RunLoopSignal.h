#pragma once

#include <cstdint>
#include <functional>

namespace fnd {
class RunLoop;
}

namespace ui {

// Hears a signal on the run loop of the thread that made the instance: while it lives, that loop
// calls `heard` once it serves the signal (signals that come before it serves one make one call),
// through a pipe the handler writes to, so that `heard` may do what a signal handler cannot. Used
// for SIGCONT (the process goes on after a stop: Ctrl-Z at the terminal, then `fg` or `bg`, the
// job shell having set the terminal's mode meanwhile) and SIGWINCH (the terminal's window changed
// its size). The disposition found before is back once the instance goes. One instance per signal
// at a time.
class RunLoopSignal {
public:
    // Throws std::system_error when the signal cannot be watched, std::logic_error when another
    // instance hears it.
    RunLoopSignal(int signal, std::function<void()> heard);
    ~RunLoopSignal();
    RunLoopSignal(const RunLoopSignal&) = delete;
    RunLoopSignal& operator=(const RunLoopSignal&) = delete;

private:
    int signal_;
    fnd::RunLoop& loop_;
    int readEnd_ = -1;
    std::uint64_t watch_ = 0;
};

}  // namespace ui
