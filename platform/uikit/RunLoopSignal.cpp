#include "RunLoopSignal.h"

#include "RunLoop.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <stdexcept>
#include <string>
#include <system_error>
#include <utility>

namespace ui {

namespace {

// What the handler reaches for each signal, set while its one instance lives: the pipe's write end
// and the disposition found before.
std::array<std::atomic<int>, NSIG> pipeWriteEnds{};
std::array<std::atomic<bool>, NSIG> heardSignals{};
std::array<struct sigaction, NSIG> previous;

// Async-signal-safe only: write().
void onSignal(int number) {
    const int savedErrno = errno;
    (void)!::write(pipeWriteEnds[static_cast<std::size_t>(number)].load(), "s", 1);
    errno = savedErrno;
}

}  // namespace

RunLoopSignal::RunLoopSignal(int signal, std::function<void()> heard)
    : signal_(signal), loop_(fnd::RunLoop::current()) {
    if (signal <= 0 || signal >= NSIG) {
        throw std::logic_error("RunLoopSignal: no signal " + std::to_string(signal));
    }
    const auto at = static_cast<std::size_t>(signal);
    if (heardSignals[at].exchange(true)) {
        throw std::logic_error("RunLoopSignal: one instance per signal at a time");
    }
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) {
        heardSignals[at] = false;
        throw std::system_error(errno, std::generic_category(), "RunLoopSignal: pipe");
    }
    readEnd_ = ends[0];
    pipeWriteEnds[at] = ends[1];
    try {
        watch_ = loop_.watchFd(readEnd_, fnd::RunLoop::Readable, [this, heard = std::move(heard)](unsigned) {
            char bytes[16];
            while (::read(readEnd_, bytes, sizeof bytes) > 0) {
            }
            heard();
        });
    } catch (...) {
        ::close(pipeWriteEnds[at].exchange(-1));
        ::close(readEnd_);
        heardSignals[at] = false;
        throw;
    }
    struct sigaction action {};
    action.sa_handler = onSignal;
    action.sa_flags = SA_RESTART;
    ::sigemptyset(&action.sa_mask);
    ::sigaction(signal, &action, &previous[at]);
}

RunLoopSignal::~RunLoopSignal() {
    const auto at = static_cast<std::size_t>(signal_);
    ::sigaction(signal_, &previous[at], nullptr);
    loop_.unwatchFd(watch_);
    ::close(pipeWriteEnds[at].exchange(-1));
    ::close(readEnd_);
    heardSignals[at] = false;
}

}  // namespace ui
