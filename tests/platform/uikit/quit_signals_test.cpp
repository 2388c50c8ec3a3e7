#include "QuitSignals.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <string>

namespace {

// Runs `check` in a child process, which ends with the status it returns (or dies of a signal);
// signal dispositions belong to the whole process, so each case has one of its own.
int inChild(const std::function<int()>& check) {
    const pid_t child = ::fork();
    if (child == 0) ::_exit(check());
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child) return -1;
    return status;
}

bool ignored(int number) {
    struct sigaction now {};
    ::sigaction(number, nullptr, &now);
    return now.sa_handler == SIG_IGN;
}

// A quit signal the process was started with ignored (nohup, a shell's `trap '' HUP`) stays
// ignored while the quit signals are taken, and after; the other quit signals are still taken.
TEST(QuitSignalsTest, ASignalStartedIgnoredStaysIgnored) {
    struct Case {
        const char* name;
        int ignoredSignal;
        int takenSignal;
    };
    const Case cases[] = {
        {"a hangup under nohup", SIGHUP, SIGTERM},
        {"Ctrl-C ignored by the starting shell", SIGINT, SIGHUP},
        {"a kill ignored by the starting shell", SIGTERM, SIGINT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int status = inChild([&c] {
            ::signal(c.ignoredSignal, SIG_IGN);
            {
                ui::QuitSignals signals;
                ::raise(c.ignoredSignal);
                if (signals.received() != 0) return 1;
                ::raise(c.takenSignal);
                if (signals.received() != c.takenSignal) return 2;
            }
            return ignored(c.ignoredSignal) ? 0 : 3;
        });
        ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
        EXPECT_EQ(WEXITSTATUS(status), 0) << "1: the ignored signal was taken, 2: the other one was not, "
                                             "3: the ignored one is not ignored afterwards";
    }
}

// A write to a reader that has gone fails with EPIPE instead of ending the process, while the quit
// signals are taken; SIGPIPE has its former disposition (the default: the end of the process) back
// afterwards.
TEST(QuitSignalsTest, AWriteToAReaderThatHasGoneFailsInsteadOfEndingTheProcess) {
    const int status = inChild([] {
        ::signal(SIGPIPE, SIG_DFL);
        int ends[2];
        if (::pipe(ends) != 0) return 1;
        ::close(ends[0]);
        {
            ui::QuitSignals signals;
            if (::write(ends[1], "screen", 6) != -1 || errno != EPIPE) return 2;
        }
        struct sigaction now {};
        ::sigaction(SIGPIPE, nullptr, &now);
        return now.sa_handler == SIG_DFL ? 0 : 3;
    });
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
