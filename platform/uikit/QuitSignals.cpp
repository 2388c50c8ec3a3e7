#include "QuitSignals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>
#include <system_error>

namespace ui {

namespace {

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};

// A signal handler reaches nothing but what lives at namespace scope; these belong to the one
// QuitSignals instance and are only set while it lives.
std::atomic<int> firstSignal{0};
std::atomic<int> pipeWriteEnd{-1};
std::atomic<bool> installed{false};
struct sigaction previous[std::size(kSignals)];
struct sigaction previousPipe;

// Async-signal-safe only: an atomic exchange, write(), signal() and raise().
void onQuitSignal(int number) {
    const int savedErrno = errno;
    int none = 0;
    if (firstSignal.compare_exchange_strong(none, number)) {
        (void)!::write(pipeWriteEnd.load(), "q", 1);
    } else {
        // The second one: the person means it. The default disposition of all three ends the
        // process.
        ::signal(number, SIG_DFL);
        ::raise(number);
    }
    errno = savedErrno;
}

}  // namespace

QuitSignals::QuitSignals() {
    if (installed.exchange(true)) {
        throw std::logic_error("QuitSignals: one instance at a time");
    }
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) {
        installed = false;
        throw std::system_error(errno, std::generic_category(), "QuitSignals: pipe");
    }
    readEnd_ = ends[0];
    firstSignal = 0;
    pipeWriteEnd = ends[1];
    struct sigaction action {};
    action.sa_handler = onQuitSignal;
    action.sa_flags = SA_RESTART;
    ::sigemptyset(&action.sa_mask);
    for (std::size_t i = 0; i < std::size(kSignals); ++i) {
        ::sigaction(kSignals[i], nullptr, &previous[i]);
        // Ignored by whoever started the process: it means the program to live on through it.
        if (previous[i].sa_handler != SIG_IGN) {
            ::sigaction(kSignals[i], &action, nullptr);
        }
    }
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    ::sigemptyset(&ignore.sa_mask);
    ::sigaction(SIGPIPE, &ignore, &previousPipe);
}

QuitSignals::~QuitSignals() {
    ::sigaction(SIGPIPE, &previousPipe, nullptr);
    for (std::size_t i = 0; i < std::size(kSignals); ++i) {
        ::sigaction(kSignals[i], &previous[i], nullptr);
    }
    ::close(pipeWriteEnd.exchange(-1));
    ::close(readEnd_);
    installed = false;
}

int QuitSignals::fd() const { return readEnd_; }

int QuitSignals::received() const { return firstSignal.load(); }

}  // namespace ui
