#pragma once

#include <cstdint>
#include <functional>

namespace fnd {
class RunLoop;
}

namespace ui {

// Hears SIGCONT, which the process gets when it goes on after a stop (Ctrl-Z at the terminal, then
// `fg` or `bg`; the job shell may have set the terminal's mode meanwhile): while an instance lives,
// the run loop of the thread that made it calls `continued` once it serves the signal (signals that
// come before it serves one make one call). The disposition found before is back once the instance
// goes. One instance at a time.
class ContinueSignal {
public:
    // Throws std::system_error when the signal cannot be watched.
    explicit ContinueSignal(std::function<void()> continued);
    ~ContinueSignal();
    ContinueSignal(const ContinueSignal&) = delete;
    ContinueSignal& operator=(const ContinueSignal&) = delete;

private:
    fnd::RunLoop& loop_;
    int readEnd_ = -1;
    std::uint64_t watch_ = 0;
};

}  // namespace ui
