#include "ContinueSignal.h"

#include "RunLoop.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <stdexcept>
#include <system_error>
#include <utility>

namespace ui {

namespace {

// What the signal handler reaches, set while the one instance lives.
std::atomic<int> pipeWriteEnd{-1};
std::atomic<bool> installed{false};
struct sigaction previous;

// Async-signal-safe only: write().
void onContinue(int) {
    const int savedErrno = errno;
    (void)!::write(pipeWriteEnd.load(), "c", 1);
    errno = savedErrno;
}

}  // namespace

ContinueSignal::ContinueSignal(std::function<void()> continued) : loop_(fnd::RunLoop::current()) {
    if (installed.exchange(true)) {
        throw std::logic_error("ContinueSignal: one instance at a time");
    }
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) {
        installed = false;
        throw std::system_error(errno, std::generic_category(), "ContinueSignal: pipe");
    }
    readEnd_ = ends[0];
    pipeWriteEnd = ends[1];
    try {
        watch_ = loop_.watchFd(readEnd_, fnd::RunLoop::Readable, [this, continued = std::move(continued)](unsigned) {
            char bytes[16];
            while (::read(readEnd_, bytes, sizeof bytes) > 0) {
            }
            continued();
        });
    } catch (...) {
        ::close(pipeWriteEnd.exchange(-1));
        ::close(readEnd_);
        installed = false;
        throw;
    }
    struct sigaction action {};
    action.sa_handler = onContinue;
    action.sa_flags = SA_RESTART;
    ::sigemptyset(&action.sa_mask);
    ::sigaction(SIGCONT, &action, &previous);
}

ContinueSignal::~ContinueSignal() {
    ::sigaction(SIGCONT, &previous, nullptr);
    loop_.unwatchFd(watch_);
    ::close(pipeWriteEnd.exchange(-1));
    ::close(readEnd_);
    installed = false;
}

}  // namespace ui
