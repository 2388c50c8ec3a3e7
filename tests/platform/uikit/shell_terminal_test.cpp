#include "sample_screens.h"
#include "ui_test_support.h"

#include "DescriptorOutput.h"
#include "Label.h"
#include "QuitSignals.h"
#include "Shell.h"

#include "RunLoop.h"
#include "TerminalPerson.h"
#include "TerminalScreen.h"

#include <gmock/gmock.h>

#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/syscall.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <memory>
#include <ostream>
#include <sstream>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

namespace ui::testing {
namespace {

using ::testing::AnyOf;
using ::testing::Contains;
using ::testing::Each;
using ::testing::ElementsAre;
using ::testing::Eq;
using ::testing::IsEmpty;

using Step = test_support::TerminalPerson::Step;

// A feedback screen with a text field and a notice label, on a pseudo-terminal whose far end a
// person holds (TerminalPerson); the shell reads the terminal through its line editor and prints there.
class ShellTerminalTest : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        auto screen = std::make_shared<RecordingScreen>("反馈");
        show(std::make_shared<NavigationController>(screen));
        field = std::make_shared<TextField>(Rect{20, 20, 280, 31});
        field->setPlaceholder("反馈内容");
        screen->view()->addSubview(field);
        notice = std::make_shared<Label>(Rect{20, 60, 280, 24});
        notice->setText("没有新消息");
        screen->view()->addSubview(notice);
        driver.settle();
        ASSERT_EQ(::openpty(&master, &terminal, nullptr, nullptr, nullptr), 0);
        ASSERT_EQ(::tcgetattr(terminal, &before), 0);
    }
    void TearDown() override {
        if (terminal >= 0) ::close(terminal);
        if (person) person->finish();
        UiTest::TearDown();
    }

    // Runs the shell on the terminal, its screen printed there as the program prints to standard
    // output, while the person takes `steps`; the shell's exit status. With `signals`, a quit signal
    // ends the shell and `heard` hears it. The terminal is closed once the shell has ended (with the
    // screen's own descriptor of it), and the person then finishes.
    int run(std::vector<Step> steps, QuitSignals* signals = nullptr, std::function<void(int)> heard = {}) {
        person = std::make_unique<test_support::TerminalPerson>(master, std::move(steps));
        int status = -1;
        {
            DescriptorOutput output(terminal);
            std::ostream screen(&output);
            Shell shell(screen);
            if (signals != nullptr) shell.quitOnSignals(*signals, std::move(heard));
            status = shell.runTerminal(terminal);
        }
        modeKept = test_support::inMode(terminal, before);
        ::close(std::exchange(terminal, -1));
        person->finish();
        return status;
    }

    std::shared_ptr<TextField> field;
    std::shared_ptr<Label> notice;
    int master = -1;
    int terminal = -1;
    termios before{};
    std::unique_ptr<test_support::TerminalPerson> person;
    // Whether the terminal had its line settings back when the shell ended.
    bool modeKept = false;
};

// The first screen, then the prompt below it.
const std::vector<Step> kAtThePrompt{{"没有新消息", ""}, {"> ", ""}};

// The rows of a terminal shown `shown` that show `text`.
std::vector<std::string> rowsShowing(const std::string& shown, const std::string& text) {
    std::vector<std::string> rows;
    for (const std::string& row : test_support::TerminalScreen(shown).rows()) {
        if (row.find(text) != std::string::npos) rows.push_back(row);
    }
    return rows;
}

std::vector<Step> operator+(std::vector<Step> steps, const std::vector<Step>& more) {
    steps.insert(steps.end(), more.begin(), more.end());
    return steps;
}

// A line longer than a terminal's own line limit (4,095 bytes) reaches the command whole, and
// Ctrl-D on an empty line ends the input.
TEST_F(ShellTerminalTest, ALineLongerThanTheTerminalsOwnLimitRunsWhole) {
    std::string text;
    for (int i = 0; i < 2500; ++i) text += i % 50 == 10 ? "。 " : "反馈";

    EXPECT_EQ(run(kAtThePrompt + std::vector<Step>{{"", "type 反馈内容 = " + text + "\r"},
                                                   {"=== 反馈 ===", ""},
                                                   {"> ", "\x04"}}),
              0);

    EXPECT_THAT(person->missed(), IsEmpty()) << person->shown().substr(0, 2000);
    EXPECT_EQ(field->text(), text);
    EXPECT_TRUE(modeKept);
}

// A screen printed while a line is half typed shows above it, the line drawn again below it, and
// the line typed on runs whole.
TEST_F(ShellTerminalTest, AScreenPrintedWhileALineIsTypedShowsAboveIt) {
    const fnd::RunLoop::Handle shell = fnd::RunLoop::current().handle();
    const auto news = [&] { shell.post([this] { notice->setText("有新消息"); }); };

    EXPECT_EQ(run(kAtThePrompt + std::vector<Step>{{"", "type 反馈内容 = 我"},
                                                   {"反馈内容 = 我", "", news},
                                                   {"有新消息", ""},
                                                   {"> type 反馈内容 = 我", "的\r"},
                                                   {"=== 反馈 ===", ""},
                                                   {"> ", "\x04"}}),
              0);

    EXPECT_THAT(person->missed(), IsEmpty()) << person->shown();
    EXPECT_EQ(field->text(), "我的");
    // On the terminal the half-typed line and the screen never share a row: a row that shows the
    // line shows nothing else.
    const std::vector<std::string> typed = rowsShowing(person->shown(), "type 反馈内容");
    EXPECT_THAT(typed, Each(AnyOf(Eq("> type 反馈内容 = 我"), Eq("> type 反馈内容 = 我的")))) << person->shown();
    EXPECT_THAT(typed, Contains(Eq("> type 反馈内容 = 我的")));
}

// Whether the thread `thread` of this process waits in its run loop (for the next event) within 20
// seconds.
bool waitsInItsLoop(pid_t thread) {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    do {
        // The number of the system call it waits in, first on the line ("running" while it runs).
        std::ifstream file("/proc/self/task/" + std::to_string(thread) + "/syscall");
        long number = -1;
        if (file >> number) {
            for (const long call : {
#ifdef SYS_epoll_wait
                     static_cast<long>(SYS_epoll_wait),
#endif
                     static_cast<long>(SYS_epoll_pwait)}) {
                if (number == call) return true;
            }
        }
        ::poll(nullptr, 0, 10);
    } while (std::chrono::steady_clock::now() < limit);
    return false;
}

// A quit signal's notice, which the program writes past the shell to the same terminal (standard
// error), shows on a row of its own, not after the half-typed line.
TEST_F(ShellTerminalTest, AQuitSignalsNoticeShowsOnARowOfItsOwn) {
    QuitSignals signals;
    bool told = false;
    const auto notice = [this, &told](int) {
        told = true;
        (void)!::write(terminal, "quitting\n", 9);
    };
    // The signal comes while the shell waits for the rest of the line, so that the shell serves it
    // (one that comes while the shell is busy can end it before its loop serves the signal).
    const pid_t shell = ::gettid();
    const auto quit = [shell] {
        EXPECT_TRUE(waitsInItsLoop(shell));
        ::kill(::getpid(), SIGTERM);
    };

    EXPECT_EQ(run(kAtThePrompt + std::vector<Step>{{"", "tap 反馈"}, {"tap 反馈", "", quit}}, &signals, notice), 0);

    EXPECT_THAT(person->missed(), IsEmpty()) << person->shown();
    ASSERT_TRUE(told);
    EXPECT_THAT(rowsShowing(person->shown(), "quitting"), ElementsAre("quitting")) << person->shown();
}

// The lines typed before come back with the up arrow, to be run again or typed on; Tab is a
// character of the line as any other.
TEST_F(ShellTerminalTest, LinesTypedBeforeComeBackAndTabIsTyped) {
    const std::string upArrow = "\x1b[A";

    EXPECT_EQ(run(kAtThePrompt + std::vector<Step>{{"", "type 反馈内容 = 一\r"},
                                                   {"{一|}", upArrow + "二\r"},
                                                   {"{一二|}", "type 反馈内容 = 甲\t乙\r"},
                                                   {"{甲", "\x04"}}),
              0);

    EXPECT_THAT(person->missed(), IsEmpty()) << person->shown();
    EXPECT_EQ(field->text(), "甲\t乙");
}

// After a stop (Ctrl-Z) the job shell gives the terminal its own mode back before the shell goes on
// (`fg`): the editor takes the terminal again and draws the half-typed line again, and a Backspace
// typed then is the editor's, not the terminal's.
TEST_F(ShellTerminalTest, AfterAStopTheEditorTakesTheTerminalAgain) {
    const auto goOnInTheJobShellsMode = [this] {
        ::tcsetattr(terminal, TCSANOW, &before);
        ::kill(::getpid(), SIGCONT);
    };

    EXPECT_EQ(run(kAtThePrompt + std::vector<Step>{{"", "type 反馈内容 = 我们"},
                                                   {"= 我们", "", goOnInTheJobShellsMode},
                                                   {"> type 反馈内容 = 我们", "\x7f的\r"},
                                                   {"=== 反馈 ===", ""},
                                                   {"> ", "\x04"}}),
              0);

    EXPECT_THAT(person->missed(), IsEmpty()) << person->shown();
    EXPECT_EQ(field->text(), "我的");
    EXPECT_TRUE(modeKept);
}

// A descriptor that is no terminal has no line editor.
TEST_F(ShellTerminalTest, OnlyATerminalIsRead) {
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    std::ostringstream printed;
    Shell shell(printed);

    EXPECT_THROW(shell.runTerminal(ends[0]), std::system_error);

    ::close(ends[0]);
    ::close(ends[1]);
}

struct EndCase {
    const char* name;
    std::vector<Step> steps;
    bool signalled;
};

void PrintTo(const EndCase& c, std::ostream* os) { *os << c.name; }

class ShellTerminalEndTest : public ShellTerminalTest, public ::testing::WithParamInterface<EndCase> {};

// However the shell ends, the terminal has its line settings back.
TEST_P(ShellTerminalEndTest, TheTerminalHasItsModeBackAtTheEnd) {
    const EndCase& c = GetParam();
    QuitSignals signals;

    EXPECT_EQ(run(kAtThePrompt + c.steps, &signals), 0);

    EXPECT_TRUE(modeKept);
    EXPECT_EQ(signals.received(), c.signalled ? SIGTERM : 0);
}

INSTANTIATE_TEST_SUITE_P(
    Ends, ShellTerminalEndTest,
    ::testing::Values(EndCase{"Quit", {{"", "quit\r"}}, false},
                      EndCase{"EndOfInput", {{"", "\x04"}}, false},
                      EndCase{"QuitSignalWhileTyping", {{"", "tap 反"}, {"tap 反", "", [] { ::kill(::getpid(), SIGTERM); }}}, true}),
    [](const ::testing::TestParamInfo<EndCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace ui::testing
