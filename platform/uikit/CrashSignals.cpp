#include "CrashSignals.h"

#include "QuitSignals.h"

#include <signal.h>

#include <atomic>
#include <cerrno>
#include <iterator>
#include <stdexcept>

namespace ui {

namespace {

constexpr int kSignals[] = {SIGQUIT, SIGILL, SIGABRT, SIGBUS, SIGFPE, SIGSEGV};

// A signal handler reaches nothing but what lives at namespace scope; these belong to the one
// instance and are only set while it lives.
std::atomic<bool> installed{false};
struct sigaction previous[std::size(kSignals)];

// The size of the handler's stack given to the thread that makes the instance.
constexpr std::size_t kHandlerStackSize = 64 * 1024;

// Whether the processor raises `number` at an instruction that cannot be carried out.
bool isFault(int number) { return number == SIGILL || number == SIGBUS || number == SIGFPE || number == SIGSEGV; }

// Async-signal-safe only: tcsetattr() (through restoreTerminalNow), sigaction() and raise().
void onCrashSignal(int number, siginfo_t* info, void*) {
    const int savedErrno = errno;
    QuitSignals::restoreTerminalNow();
    for (std::size_t i = 0; i < std::size(kSignals); ++i) {
        if (kSignals[i] == number) {
            ::sigaction(number, &previous[i], nullptr);
        }
    }
    // A fault the processor raised comes again from the instruction that raised it once this
    // returns; any other signal (sent by a process, or by the terminal's driver) comes no more and
    // is raised again. The signal is blocked while this runs: the one raised here comes as it
    // returns, to the disposition set again.
    if (!isFault(number) || info == nullptr || info->si_code <= 0) {
        ::raise(number);
    }
    errno = savedErrno;
}

}  // namespace

CrashSignals::CrashSignals() {
    if (installed.exchange(true)) {
        throw std::logic_error("CrashSignals: one instance at a time");
    }
    stack_t current{};
    if (::sigaltstack(nullptr, &current) == 0 && (current.ss_flags & SS_DISABLE) != 0) {
        handlerStack_ = std::make_unique<char[]>(kHandlerStackSize);
        stack_t given{};
        given.ss_sp = handlerStack_.get();
        given.ss_size = kHandlerStackSize;
        if (::sigaltstack(&given, nullptr) != 0) {
            handlerStack_.reset();
        }
    }
    struct sigaction action {};
    action.sa_sigaction = onCrashSignal;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESETHAND;
    ::sigemptyset(&action.sa_mask);
    for (std::size_t i = 0; i < std::size(kSignals); ++i) {
        ::sigaction(kSignals[i], nullptr, &previous[i]);
        // Ignored by whoever started the process: it means the program to live on through it.
        if (previous[i].sa_handler != SIG_IGN) {
            ::sigaction(kSignals[i], &action, nullptr);
        }
    }
}

CrashSignals::~CrashSignals() {
    for (std::size_t i = 0; i < std::size(kSignals); ++i) {
        ::sigaction(kSignals[i], &previous[i], nullptr);
    }
    if (handlerStack_) {
        stack_t none{};
        none.ss_flags = SS_DISABLE;
        ::sigaltstack(&none, nullptr);
    }
    installed = false;
}

}  // namespace ui
