#include "sample_screens.h"
#include "ui_test_support.h"

#include "CommandLines.h"
#include "QuitSignals.h"
#include "Shell.h"

#include "RunLoop.h"
#include "TemporaryHome.h"
#include "Timer.h"

#include <gmock/gmock.h>

#include <fcntl.h>
#include <pty.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <functional>
#include <ios>
#include <sstream>
#include <streambuf>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace ui::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::StartsWith;

// The lines of `output` that start with `prefix`, in order.
std::vector<std::string> linesStarting(const std::string& output, const std::string& prefix) {
    std::vector<std::string> found;
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind(prefix, 0) == 0) {
            found.push_back(line);
        }
    }
    return found;
}

std::vector<std::string> titles(const std::string& output) { return linesStarting(output, "=== "); }

const std::string kAccounts = "=== 我的时长卡 ===";
const std::string kFirstAccount = "=== [< 我的时长卡] 13800000001 ===";
const std::string kSecondAccount = "=== [< 我的时长卡] 13800000002 ===";

// Where the shell reads its commands from.
enum class Input { Script, Pipe, File, DevNull, WriteOnly, Folder, Closed, ResetSocket };

const char* nameOf(Input input) {
    switch (input) {
        case Input::Script: return "Script";
        case Input::Pipe: return "Pipe";
        case Input::File: return "RegularFile";
        case Input::DevNull: return "DevNull";
        case Input::WriteOnly: return "WriteOnly";
        case Input::Folder: return "Folder";
        case Input::Closed: return "Closed";
        case Input::ResetSocket: return "ResetSocket";
    }
    return "?";
}

void PrintTo(Input input, std::ostream* os) { *os << nameOf(input); }

// A list of two accounts in a navigation stack, driven by the shell from an input of any kind.
class ShellInputTest : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        show(std::make_shared<NavigationController>(
            std::make_shared<AccountsScreen>(std::vector<std::string>{"13800000001", "13800000002"}, nullptr)));
    }
    void TearDown() override {
        // A writer the shell stopped reading from fails once the read end is closed.
        for (int fd : open_) ::close(fd);
        if (writer_.joinable()) writer_.join();
        UiTest::TearDown();
    }

    // Runs the shell on `text` read from `input` (nothing is read from /dev/null, a folder and the
    // rest); the exit status.
    int run(Input input, const std::string& text) {
        if (input == Input::Script) {
            std::istringstream script(text);
            return shell.runScript(script);
        }
        return shell.runInteractive(open(input, text), [this] { ++quittings; });
    }

    // A descriptor of the kind `input` names, holding `text` where it holds anything.
    int open(Input input, const std::string& text) {
        switch (input) {
            case Input::Pipe: {
                int ends[2];
                EXPECT_EQ(::pipe(ends), 0);
                keep(ends[0]);
                // Written from a thread of its own: the text may be more than a pipe holds.
                writer_ = std::thread([text, to = ends[1]] {
                    sigset_t brokenPipe;
                    ::sigemptyset(&brokenPipe);
                    ::sigaddset(&brokenPipe, SIGPIPE);
                    ::pthread_sigmask(SIG_BLOCK, &brokenPipe, nullptr);
                    for (std::size_t at = 0; at < text.size();) {
                        const ssize_t count = ::write(to, text.data() + at, text.size() - at);
                        if (count <= 0) break;
                        at += static_cast<std::size_t>(count);
                    }
                    ::close(to);
                });
                return ends[0];
            }
            case Input::File:
                std::ofstream(home.path("commands")) << text;
                return keep(::open(home.path("commands").c_str(), O_RDONLY));
            case Input::DevNull:
                return keep(::open("/dev/null", O_RDONLY));
            case Input::WriteOnly:
                // As nohup leaves standard input when it was a terminal.
                return keep(::open("/dev/null", O_WRONLY));
            case Input::Folder:
                return keep(::open(home.root().c_str(), O_RDONLY | O_DIRECTORY));
            case Input::ResetSocket: {
                // Its peer went away leaving unread what it was sent: the text comes, then the
                // next read fails.
                int ends[2];
                EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, ends), 0);
                EXPECT_EQ(::write(ends[1], text.data(), text.size()), static_cast<ssize_t>(text.size()));
                EXPECT_EQ(::write(ends[0], "?", 1), 1);
                ::close(ends[1]);
                return keep(ends[0]);
            }
            case Input::Closed: {
                // A number no file holds: one made free again, high above what the test uses.
                const int fd = ::fcntl(keep(::open("/dev/null", O_RDONLY)), F_DUPFD, 900);
                ::close(fd);
                return fd;
            }
            case Input::Script:
                break;
        }
        ADD_FAILURE() << "no descriptor for a script";
        return -1;
    }
    int keep(int fd) {
        EXPECT_GE(fd, 0);
        open_.push_back(fd);
        return fd;
    }
    // Closes `fd`, one of those kept, before the end of the test.
    void closeKept(int fd) {
        std::erase(open_, fd);
        ::close(fd);
    }

    test_support::TemporaryHome home;
    std::ostringstream out;
    Shell shell{out};
    int quittings = 0;

private:
    std::vector<int> open_;
    std::thread writer_;
};

constexpr const char* kNotForReading = "! cannot read commands: the input is not open for reading";

// The screens printed as the commands of EveryKindOfInputEndsTheShellInItsOwnWay run: all of them,
// all but its last line (which has no line feed), or none.
const std::vector<std::string> kAllRan{kAccounts, kSecondAccount, kAccounts, kFirstAccount};
const std::vector<std::string> kAllButTheLastRan{kAccounts, kSecondAccount, kAccounts};
const std::vector<std::string> kNoneRan{kAccounts};

struct InputCase {
    Input input;
    int status;
    std::string refusal;  // the line that says the input cannot be read; empty: none
    std::vector<std::string> titles;
};

void PrintTo(const InputCase& c, std::ostream* os) { *os << nameOf(c.input); }

class ShellInputKindTest : public ShellInputTest, public ::testing::WithParamInterface<InputCase> {};

// Every kind of input the program may be started with ends in the shell's own way: the commands of
// a pipe or a regular file run in order as a script's do (its last line too, without a line feed);
// /dev/null is an input that ends at once; one that cannot be read (closed, open for writing only as
// nohup leaves it, a folder) says so in one line and ends with the status of unreadable commands,
// and so does one whose read fails after some commands came: those run, but not a last line the
// failure may have cut short. Off a terminal no prompt is shown.
TEST_P(ShellInputKindTest, EveryKindOfInputEndsTheShellInItsOwnWay) {
    const InputCase& c = GetParam();
    EXPECT_EQ(run(c.input, "row 1\nback\n# a comment\n\nrow 0"), c.status);
    const std::string output = out.str();

    EXPECT_THAT(titles(output), ElementsAreArray(c.titles)) << output;
    std::vector<std::string> refusals;
    if (!c.refusal.empty()) refusals.push_back(c.refusal);
    EXPECT_THAT(linesStarting(output, "! "), ElementsAreArray(refusals)) << output;
    if (c.input != Input::Script) {
        EXPECT_THAT(linesStarting(output, "> "), IsEmpty()) << output;
    }
    EXPECT_EQ(quittings, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, ShellInputKindTest,
    ::testing::Values(InputCase{Input::Script, 0, "", kAllRan}, InputCase{Input::Pipe, 0, "", kAllRan},
                      InputCase{Input::File, 0, "", kAllRan}, InputCase{Input::DevNull, 0, "", kNoneRan},
                      InputCase{Input::WriteOnly, 2, kNotForReading, kNoneRan},
                      InputCase{Input::Folder, 2, "! cannot read commands: the input is a folder", kNoneRan},
                      InputCase{Input::Closed, 2, kNotForReading, kNoneRan},
                      InputCase{Input::ResetSocket, 2,
                                std::string("! cannot read commands: ") + std::strerror(ECONNRESET), kAllButTheLastRan}),
    [](const ::testing::TestParamInfo<InputCase>& info) { return std::string(nameOf(info.param.input)); });

struct QuitCase {
    const char* name;
    // What comes on the input while "wait 8" runs, and when (seconds into the wait).
    std::vector<std::pair<double, const char*>> typed;
    bool waitEndedAtOnce;
    std::vector<std::string> titles;
};

void PrintTo(const QuitCase& c, std::ostream* os) { *os << c.name; }

class ShellQuitTest : public ShellInputTest, public ::testing::WithParamInterface<QuitCase> {};

// A quit that comes while a command runs ends that command's wait at once only when no command
// read before it still waits to run; otherwise it takes its place after them, and nothing after it
// runs.
TEST_P(ShellQuitTest, AQuitReadDuringACommandKeepsTheCommandsReadBeforeIt) {
    const QuitCase& c = GetParam();
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    keep(ends[0]);
    keep(ends[1]);
    ASSERT_EQ(::write(ends[1], "wait 8\n", 7), 7);
    // A person at the keyboard, looking at the clock once a second, who ends the input a second
    // after the last entry, while the wait still runs: a shell that missed the quit then ends at
    // the end of its input and the test fails, where it would wait for more input for ever (virtual
    // time stands still while the shell waits for input).
    std::size_t next = 0;
    const auto typist = fnd::Timer::schedule(1, true, [&, to = ends[1]](fnd::Timer& timer) {
        if (next == c.typed.size()) {
            closeKept(to);
            timer.invalidate();
            return;
        }
        for (; next < c.typed.size() && kStart + c.typed[next].first <= fnd::Clock::now(); ++next) {
            const std::string text = c.typed[next].second;
            ASSERT_EQ(::write(to, text.data(), text.size()), static_cast<ssize_t>(text.size()));
        }
    });

    EXPECT_EQ(shell.runInteractive(ends[0], [this] { ++quittings; }), 0);

    typist->invalidate();
    if (c.waitEndedAtOnce) {
        EXPECT_LT(fnd::Clock::now(), kStart + 8);
        EXPECT_EQ(quittings, 1);
    } else {
        EXPECT_GE(fnd::Clock::now(), kStart + 8);
        EXPECT_EQ(quittings, 0);
    }
    EXPECT_THAT(titles(out.str()), ElementsAreArray(c.titles)) << out.str();
}

INSTANTIATE_TEST_SUITE_P(
    Quits, ShellQuitTest,
    ::testing::Values(
        QuitCase{"AQuitAloneEndsTheWaitAtOnce", {{2, "quit\n"}}, true, {kAccounts}},
        QuitCase{"ACommandReadBeforeTheQuitRunsFirst",
                 {{2, "row 1\n"}, {3, "quit\n"}},
                 false,
                 {kAccounts, kAccounts, kSecondAccount}},
        QuitCase{"APastedBlockRunsInOrder",
                 {{2, "row 1\nback\nrow 0\nquit\n"}},
                 false,
                 {kAccounts, kAccounts, kSecondAccount, kAccounts, kFirstAccount}},
        QuitCase{"NothingAfterAWaitingQuitRuns",
                 {{2, "row 1\nquit\nback\n"}},
                 false,
                 {kAccounts, kAccounts, kSecondAccount}}),
    [](const ::testing::TestParamInfo<QuitCase>& info) { return std::string(info.param.name); });

// A screen's output that tells when the first screen has been printed.
class FirstScreenWatch : public std::stringbuf {
public:
    bool printed() const { return printed_; }

protected:
    int sync() override {
        if (str().find("===\n") != std::string::npos) printed_ = true;
        return std::stringbuf::sync();
    }

private:
    std::atomic<bool> printed_ = false;
};

// Whether `holds` comes to hold within 20 seconds, asked again and again (from a thread of the
// test's own, whose loop serves nothing).
bool soon(const std::function<bool()>& holds) {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    do {
        if (holds()) return true;
    } while (std::chrono::steady_clock::now() < limit);
    return false;
}

// Whether the thread `thread` of this process waits in an epoll wait now: its run loop waits for
// something to serve.
bool waitsInEpoll(pid_t thread) {
    std::ifstream file("/proc/self/task/" + std::to_string(thread) + "/syscall");
    long number = -1;
    return file >> number && (number == SYS_epoll_wait || number == SYS_epoll_pwait || number == SYS_epoll_pwait2);
}

// What the quit itself changes on the screen (an exchange it cancels, which a screen may take for a
// failure) is not shown: once a quit signal is heard at the prompt, no further screen is printed.
TEST_F(ShellInputTest, NothingTheQuitChangesIsPrintedAfterIt) {
    auto accounts = std::make_shared<NavigationController>(
        std::make_shared<AccountsScreen>(std::vector<std::string>{"13800000001"}, nullptr));
    show(accounts);
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    keep(ends[0]);
    keep(ends[1]);
    FirstScreenWatch printed;
    std::ostream screen(&printed);
    Shell signalled(screen);
    QuitSignals signals;
    signalled.quitOnSignals(signals, [&accounts](int) {
        accounts->pushViewController(std::make_shared<RecordingScreen>("页面加载失败"), false);
    });
    // The signal comes while the shell waits at its prompt, its first screen printed.
    bool waited = false;
    std::thread person([&waited, &printed, shell = static_cast<pid_t>(::syscall(SYS_gettid))] {
        waited = soon([&] { return printed.printed() && waitsInEpoll(shell); });
        ::kill(::getpid(), SIGTERM);
    });

    EXPECT_EQ(signalled.runInteractive(ends[0]), 0);
    person.join();
    EXPECT_TRUE(waited);
    EXPECT_EQ(signals.received(), SIGTERM);
    EXPECT_THAT(titles(printed.str()), ElementsAre(kAccounts)) << printed.str();
}

class ShellLongLineTest : public ShellInputTest, public ::testing::WithParamInterface<Input> {};

// A line longer than any screen's input is refused in one line and the next one runs, whatever the
// shell reads from; a line of the longest length still runs (here an unknown command), and so does
// a line longer than a read takes at once.
TEST_P(ShellLongLineTest, ALineTooLongIsRefusedAndTheNextOneRuns) {
    const std::size_t longest = CommandLines::kLongest;
    const std::string unknown = std::string(longest - 2, 'y') + " y";
    const std::string text = "row 1\n" + std::string(longest + 1, 'x') + "\nback\n" + unknown + "\n" +
                             std::string(3 * longest, 'z') + "\nrow 0\n" + std::string(longest + 5, 'w');

    EXPECT_EQ(run(GetParam(), text), 0);

    const std::string output = out.str();
    const std::string refusal = "! a command line of more than 65536 bytes is not run";
    EXPECT_THAT(linesStarting(output, "! "),
                ElementsAre(refusal, StartsWith("! unknown command \"" + std::string(longest - 2, 'y') + "\""), refusal,
                            refusal));
    EXPECT_THAT(titles(output), ElementsAre(kAccounts, kSecondAccount, kAccounts, kAccounts, kFirstAccount));
}

INSTANTIATE_TEST_SUITE_P(Inputs, ShellLongLineTest, ::testing::Values(Input::Script, Input::Pipe, Input::File),
                         [](const ::testing::TestParamInfo<Input>& info) { return std::string(nameOf(info.param)); });

// On a terminal the shell shows that it waits for a command with a prompt.
TEST_F(ShellInputTest, OnATerminalAPromptShowsThatTheShellWaits) {
    int terminal = -1;
    int person = -1;
    ASSERT_EQ(::openpty(&person, &terminal, nullptr, nullptr, nullptr), 0);
    keep(person);
    keep(terminal);
    // A command, then the end of input (Ctrl-D).
    const std::string typed = "row 1\n\x04";
    ASSERT_EQ(::write(person, typed.data(), typed.size()), static_cast<ssize_t>(typed.size()));

    EXPECT_EQ(shell.runInteractive(terminal), 0);

    EXPECT_THAT(out.str(), HasSubstr("\n> " + kSecondAccount + "\n")) << out.str();
}

// Gives its text, then fails as a file whose read fails does.
class FailingRead : public std::streambuf {
public:
    explicit FailingRead(std::string text) : text_(std::move(text)) {
        setg(text_.data(), text_.data(), text_.data() + text_.size());
    }

protected:
    int_type underflow() override { throw std::ios_base::failure("the disk failed"); }

private:
    std::string text_;
};

// A script whose read fails on the way is not taken for one that ended: the shell says so and the
// exit status is that of unreadable commands. The last line read, without its line feed, may have
// been cut short by the failure and does not run.
TEST_F(ShellInputTest, AScriptWhoseReadFailsEndsWithItsStatus) {
    FailingRead buffer("row 1\nback");
    std::istream script(&buffer);

    EXPECT_EQ(shell.runScript(script), Shell::kUnreadableInputStatus);

    EXPECT_THAT(titles(out.str()), ElementsAre(kAccounts, kSecondAccount));
    EXPECT_THAT(linesStarting(out.str(), "! "), ElementsAre("! cannot read the script to its end"));
}

}  // namespace
}  // namespace ui::testing
