#include "QuitSignals.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <termios.h>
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
// The terminal to put back into its mode before the process ends at once: the mode is written
// while the descriptor is -1, and read by the handler only once the descriptor is set.
std::atomic<int> terminalFd{-1};
struct termios terminalMode;

// Async-signal-safe only: an atomic exchange, write(), tcsetattr(), signal() and raise().
void onQuitSignal(int number) {
    const int savedErrno = errno;
    int none = 0;
    if (firstSignal.compare_exchange_strong(none, number)) {
        (void)!::write(pipeWriteEnd.load(), "q", 1);
    } else {
        // The second one: the person means it. The default disposition of all three ends the
        // process, which leaves the terminal as the person had it.
        QuitSignals::restoreTerminalNow();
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
    forgetTerminal();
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

bool QuitSignals::waitFor(int fd, short events) const {
    // A signal that comes after this look writes to the pipe, which the poll then finds.
    while (received() == 0) {
        pollfd watched[] = {{fd, events, 0}, {readEnd_, POLLIN, 0}};
        const int ready = ::poll(watched, std::size(watched), -1);
        if (ready < 0 && errno != EINTR) {
            throw std::system_error(errno, std::generic_category(), "QuitSignals: poll");
        }
        if (ready > 0 && watched[0].revents != 0) {
            return true;
        }
    }
    return false;
}

void QuitSignals::restoreTerminalAtEnd(int fd, const termios& mode) {
    terminalFd = -1;
    terminalMode = mode;
    terminalFd = fd;
}

void QuitSignals::forgetTerminal() { terminalFd = -1; }

bool QuitSignals::restoreTerminalNow() {
    const int terminal = terminalFd.load();
    return terminal < 0 || ::tcsetattr(terminal, TCSANOW, &terminalMode) == 0;
}

}  // namespace ui
