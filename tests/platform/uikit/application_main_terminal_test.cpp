#include "signalled_program.h"

#include "FileManager.h"
#include "TerminalPerson.h"
#include "TerminalScreen.h"
#include "URLHeaders.h"

#include <gmock/gmock.h>

#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// The program at a person's terminal, started as a login starts it: the terminal is its controlling
// one, so that its driver signals the program for the keys and the window's changes.
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using uikit_test::ApplicationMainTest;
using uikit_test::ProgramRun;
using uikit_test::SignalledProgram;
using Step = test_support::TerminalPerson::Step;

// The shell's "ssid" command tells the test "s", the network's name and ";".
void tellTheName(const std::optional<std::string>& name, int told) {
    const std::string heard = "s" + name.value_or("") + ";";
    (void)!::write(told, heard.data(), heard.size());
}

// A program at a terminal of an xterm's kind whose window is `columns` wide, the person's own
// line-editing settings left out unless a test names them.
ProgramRun atATerminal(unsigned short columns = 80) {
    ProgramRun run;
    run.terminal = true;
    run.controllingTerminal = true;
    run.window = {columns, 30};
    run.environment = {{"TERM", "xterm"}, {"COLUMNS", std::nullopt}, {"LINES", std::nullopt}, {"INPUTRC", "/dev/null"}};
    run.ssid = tellTheName;
    return run;
}

// What a person at the program's terminal saw, and what the program told, once it has ended.
struct Session {
    std::string told;
    int status = 0;
    std::string shown;
    std::vector<std::string> missed;
    std::vector<test_support::TerminalScreen::Window> resizes;
    // The terminal had the mode the program found it in once the program had gone.
    bool modeKept = false;
};

// A person at the terminal of `program` takes `steps` until the program has ended.
Session session(SignalledProgram& program, std::vector<Step> steps) {
    test_support::TerminalPerson person(program.takeTerminalFarEnd(), std::move(steps), program.ended());
    auto [told, status] = program.end();
    person.finish();
    // Asked while the person still holds the terminal's far end: a terminal hung up has no mode.
    const bool modeKept = test_support::inMode(program.terminal(), program.startMode());
    return {std::move(told), status, person.shown(), person.missed(), person.resizes(), modeKept};
}

// Whether the program quit as "quit" quits (status 0), every step taken.
::testing::AssertionResult quitAsAsked(const Session& session, const SignalledProgram& program) {
    if (!WIFEXITED(session.status) || WEXITSTATUS(session.status) != 0) {
        return ::testing::AssertionFailure() << "wait status " << session.status << "\n" << program.errors();
    }
    if (!session.missed.empty()) {
        return ::testing::AssertionFailure() << "missed \"" << session.missed.front() << "\" in:\n" << session.shown;
    }
    return ::testing::AssertionSuccess();
}

// A line typed at a window 100 columns wide, which the person then makes 60 columns wide, is drawn
// again at the new width: a character typed at its start after that shows there, and the line's
// rows are those of the new width, the line whole.
TEST_F(ApplicationMainTest, ALineTypedBeforeTheWindowWasNarrowedIsEditedInPlace) {
    SignalledProgram program(root_, "narrowed", atATerminal(100));
    const std::string letters(130, 'a');
    // Ctrl-A: the line's start; Ctrl-F: a character on.
    const std::string toTheName = "\x01" + std::string(5, '\x06');
    const Session typed = session(program, {{"> ", "ssid " + letters + "z"},
                                            {"z", "", {}, {}, test_support::TerminalPerson::Window{60, 30}},
                                            {"> ssid", toTheName + "Q"},
                                            {"Q", "\rquit\r"}});

    ASSERT_TRUE(quitAsAsked(typed, program));
    EXPECT_THAT(typed.told, HasSubstr("sQ" + letters + "z;"));
    std::vector<test_support::TerminalScreen::Window> windows{{0, 100}};
    windows.insert(windows.end(), typed.resizes.begin(), typed.resizes.end());
    ASSERT_EQ(windows.size(), 2u);
    const std::vector<std::string> rows = test_support::TerminalScreen(typed.shown, windows).rows();
    const std::string line = "> ssid Q" + letters + "z";
    std::size_t first = rows.size();
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (rows[i].rfind("> ssid Q", 0) == 0) first = i;
    }
    ASSERT_LT(first + 2, rows.size()) << typed.shown;
    EXPECT_EQ(rows[first], line.substr(0, 60));
    EXPECT_EQ(rows[first + 1], line.substr(60, 60));
    EXPECT_EQ(rows[first + 2], line.substr(120));
}

// Goes deeper for as long as the stack lasts.
volatile bool goDeeper = true;
int overflowTheStack(int depth) {
    volatile char frame[1024];
    frame[0] = static_cast<char>(depth);
    return goDeeper ? overflowTheStack(depth + 1) + frame[0] : 0;
}

// Ctrl-\ and the signals of a crash end the program at once, half a line typed: the terminal has
// its mode back (echo, its line mode) when the program has gone, and the program ends as the signal
// ends it. A build under AddressSanitizer reports the faults it takes and exits with a status.
TEST_F(ApplicationMainTest, TheTerminalHasItsModeBackWhenTheProgramEndsAtOnce) {
    // How the signal comes: typed at the terminal, sent by another process, or raised by a command.
    enum class Comes { Typed, Sent, InACommand, Overflow };
    struct Case {
        const char* name;
        int signal;
        Comes comes;
    };
    const Case cases[] = {
        {"Ctrl-\\ typed", SIGQUIT, Comes::Typed},
        {"a fault in a command", SIGSEGV, Comes::InACommand},
        {"an abort in a command", SIGABRT, Comes::InACommand},
        {"a stack overflow in a command", SIGSEGV, Comes::Overflow},
        {"a segmentation fault sent", SIGSEGV, Comes::Sent},
        {"a bus error sent", SIGBUS, Comes::Sent},
        {"an arithmetic error sent", SIGFPE, Comes::Sent},
        {"an illegal instruction sent", SIGILL, Comes::Sent},
        {"an abort sent", SIGABRT, Comes::Sent},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ProgramRun run = atATerminal();
        run.ssid = [signal = c.signal, overflow = c.comes == Comes::Overflow](const std::optional<std::string>&, int) {
            if (overflow) overflowTheStack(0);
            if (signal == SIGABRT) std::abort();
            // A read of a page no one may read: the processor faults.
            void* page = ::mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
            (void)*static_cast<volatile char*>(page);
        };
        SignalledProgram program(root_, "ending-" + std::to_string(c.signal) + "-" + std::to_string(static_cast<int>(c.comes)), run);
        const pid_t pid = program.pid();
        // Half a line typed, then the signal; or a command that crashes.
        std::vector<Step> steps{{"> ", c.comes == Comes::InACommand || c.comes == Comes::Overflow ? "ssid crash\r" : "tap 开"}};
        if (c.comes == Comes::Typed) steps.push_back({"tap 开", "\x1c"});
        if (c.comes == Comes::Sent) steps.push_back({"tap 开", "", [pid, signal = c.signal] { ::kill(pid, signal); }});
        const Session ended = session(program, steps);
        const int status = ended.status;

        EXPECT_TRUE(ended.modeKept);
#if defined(__SANITIZE_ADDRESS__)
        const bool sanitizerTakesIt = c.signal == SIGSEGV || c.signal == SIGBUS || c.signal == SIGFPE;
#else
        const bool sanitizerTakesIt = false;
#endif
        if (sanitizerTakesIt) {
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) != 0) << status;
        } else {
            ASSERT_TRUE(WIFSIGNALED(status)) << "exited with " << WEXITSTATUS(status) << "\n" << program.errors();
            EXPECT_EQ(WTERMSIG(status), c.signal);
        }
    }
}

// Started with Ctrl-\'s signal ignored, as the one who started it asked, the program lives on
// through the key.
TEST_F(ApplicationMainTest, AProgramStartedWithCtrlBackslashIgnoredLivesThroughIt) {
    ProgramRun run = atATerminal();
    run.input = [] { ::signal(SIGQUIT, SIG_IGN); };
    SignalledProgram program(root_, "quit-key-ignored", run);
    const Session typed = session(program, {{"> ", "tap 开"}, {"tap 开", "\x1c\x15ssid on\r"}, {"> ", "quit\r"}});

    ASSERT_TRUE(quitAsAsked(typed, program));
    EXPECT_THAT(typed.told, HasSubstr("son;"));
}

// A locale whose case rules for ASCII letters differ from ASCII's own (Turkish: "I" and "i" are no
// pair), made from the system's sources in `folder`; the value for LOCPATH that finds it and the
// system's own locales.
std::string turkishLocales(const std::string& folder) {
    const std::string command = "localedef -i tr_TR -f UTF-8 '" + folder + "/tr_TR.UTF-8' >/dev/null 2>&1";
    (void)std::system(command.c_str());
    return folder + ":/usr/lib/locale";
}

// The person's terminal is read as UTF-8 whatever the environment names as its character set, and
// the program compares ASCII words with ASCII's rules of case whatever the person's locale: a
// Backspace after a CJK character takes the whole character away, and a header named "WIFI" is the
// one named "wifi".
TEST_F(ApplicationMainTest, ATerminalIsReadAsUtf8WithAsciisCaseRulesWhateverTheLocale) {
    const std::string locales = turkishLocales(root_);
    ASSERT_TRUE(std::filesystem::exists(root_ + "/tr_TR.UTF-8")) << "localedef made no Turkish locale";
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, std::optional<std::string>>> environment;
    };
    const Case cases[] = {
        {"no locale named", {{"LANG", std::nullopt}}},
        {"the C locale", {{"LANG", "C"}}},
        {"a Turkish LANG", {{"LANG", "tr_TR.UTF-8"}, {"LOCPATH", locales}}},
        {"a Turkish LC_ALL", {{"LC_ALL", "tr_TR.UTF-8"}, {"LOCPATH", locales}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ProgramRun run = atATerminal();
        run.environment.insert(run.environment.end(), {{"LC_ALL", std::nullopt}, {"LC_CTYPE", std::nullopt}});
        run.environment.insert(run.environment.end(), c.environment.begin(), c.environment.end());
        run.ssid = [](const std::optional<std::string>& name, int told) {
            const std::string heard =
                "s" + name.value_or("") + (fnd::URLHeaders::sameName(name.value_or(""), "反WIFI") ? "=" : "!=") + ";";
            (void)!::write(told, heard.data(), heard.size());
        };
        SignalledProgram program(root_, std::string("locale-") + c.name, run);
        const Session typed = session(program, {{"> ", "ssid 反馈\x7fwifi\rquit\r"}});

        ASSERT_TRUE(quitAsAsked(typed, program));
        EXPECT_THAT(typed.told, HasSubstr("s反wifi=;"));
    }
}

void settings(const std::string& path) { std::ofstream(path) << "\"\\C-o\": \"ssid bound\"\n"; }
void namedPipe(const std::string& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); }
void folder(const std::string& path) { std::filesystem::create_directory(path); }
void device(const std::string& path) { std::filesystem::create_symlink("/dev/zero", path); }
// A gigabyte, written as a hole.
void hugeFile(const std::string& path) {
    std::ofstream(path).close();
    std::filesystem::resize_file(path, 1ull << 30);
}

// The person's line-editing settings are read from a regular file of a sane size (or the null
// device, the usual way to name none); any other file there is left unread, said in one line, and
// the first screen shows as ever: a named pipe no one writes to does not hold the start.
TEST_F(ApplicationMainTest, OnlyASaneLineEditingInitFileIsRead) {
    // What becomes of the file.
    enum class Read { Settings, Nothing, Refused };
    struct Case {
        const char* name;
        // INPUTRC's value: a file in the person's home folder, named by its path or, after "~/", as
        // under the home, or any other absolute path; nothing: $HOME/.inputrc is read.
        std::optional<std::string> named;
        // Makes the file at the path, where there is one to make.
        void (*make)(const std::string& path);
        Read read;
        // Why it is refused, on standard error.
        std::string refusal = {};
    };
    const Case cases[] = {
        {"settings named", "settings", settings, Read::Settings},
        {"settings at home", std::nullopt, settings, Read::Settings},
        {"the null device named", "/dev/null", nullptr, Read::Nothing},
        {"a named pipe named", "named.fifo", namedPipe, Read::Refused, "it is a named pipe"},
        {"a named pipe at home", std::nullopt, namedPipe, Read::Refused, "it is a named pipe"},
        {"a named pipe under the tilde", "~/named.fifo", namedPipe, Read::Refused, "it is a named pipe"},
        {"a folder named", "folder", folder, Read::Refused, "it is a folder"},
        {"a device through a link at home", std::nullopt, device, Read::Refused, "it is not a regular file"},
        {"a huge file at home", std::nullopt, hugeFile, Read::Refused, "it is larger than 256 KiB"},
    };
    int made = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string home = root_ + "/person-" + std::to_string(++made);
        std::filesystem::create_directory(home);
        const bool underTheTilde = c.named && c.named->rfind("~/", 0) == 0;
        const std::string file = !c.named                  ? home + "/.inputrc"
                                 : underTheTilde           ? home + "/" + c.named->substr(2)
                                 : c.named->front() == '/' ? *c.named
                                                           : home + "/" + *c.named;
        if (c.make != nullptr) c.make(file);
        ProgramRun run = atATerminal();
        run.environment.push_back({"HOME", home});
        run.environment.push_back(
            {"INPUTRC", !c.named ? std::nullopt : std::optional<std::string>(underTheTilde ? *c.named : file)});
        SignalledProgram program(root_, "init-file-" + std::to_string(made), run);
        // Ctrl-O, then a command.
        const Session typed = session(program, {{"> ", "\x0fssid typed\rquit\r"}});

        ASSERT_TRUE(quitAsAsked(typed, program));
        // The settings bind Ctrl-O to a text: the line reads "ssid boundssid typed".
        EXPECT_THAT(typed.told, HasSubstr(c.read == Read::Settings ? "sboundssid typed;" : "styped;"));
        if (c.read == Read::Refused) {
            EXPECT_THAT(program.errors(), HasSubstr("tivorowifi: the line-editing init file \"" + file +
                                                    "\" is not read: " + c.refusal + "\n"));
        } else {
            EXPECT_THAT(program.errors(), Not(HasSubstr("init file")));
        }
    }
}

}  // namespace
