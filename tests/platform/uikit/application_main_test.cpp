#include "ApplicationDelegate.h"
#include "ApplicationMain.h"

#include "DiskFlush.h"
#include "FileManager.h"
#include "FlushGroup.h"
#include "FlushWatch.h"
#include "HomeLock.h"
#include "LoopbackPort.h"
#include "ShellHooks.h"
#include "Task.h"
#include "TerminalPerson.h"
#include "URLConnection.h"
#include "URLRequest.h"
#include "WorkerPool.h"

#include "signalled_program.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <chrono>
#include <filesystem>
#include <initializer_list>
#include <stdexcept>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;

using uikit_test::ApplicationMainTest;
using uikit_test::ProgramRun;
using uikit_test::SignalledProgram;

// Writes a file in a flush group as the application terminates and, when asked, leaves a
// background thread that never ends.
class QuittingDelegate : public ui::ApplicationDelegate {
public:
    QuittingDelegate(std::string path, bool leaveAThreadRunning)
        : path_(std::move(path)), leaveAThreadRunning_(leaveAThreadRunning) {}

    bool applicationDidFinishLaunchingWithOptions(ui::Application&, const fnd::Value&) override {
        if (leaveAThreadRunning_) {
            // A task that never ends, deaf to its cancel: the quit gives up on its worker. The
            // launch goes on once it runs (a task still queued at the quit is only dropped).
            int never[2];
            int running[2];
            if (::pipe(never) != 0 || ::pipe(running) != 0) std::_Exit(90);
            fnd::WorkerPool::shared().submit(std::make_shared<fnd::Task>([never = never[0], running = running[1]] {
                (void)!::write(running, "r", 1);
                char byte = 0;
                (void)::read(never, &byte, 1);
            }));
            char byte = 0;
            if (::read(running[0], &byte, 1) != 1) std::_Exit(93);
        }
        return true;
    }

    void applicationWillTerminate(ui::Application&) override {
        fnd::FlushGroup durable;
        if (!fnd::FileManager::writeAtomically(path_, "saved at quit")) std::_Exit(91);
    }

private:
    std::string path_;
    bool leaveAThreadRunning_;
};


// The last writes reach the disk on every road out of the program: when its background work ends
// in time (the program returns) and when a thread does not (the process ends at once). A folder
// that cannot be flushed is the person's to know: it is printed and the exit status says so.
TEST_F(ApplicationMainTest, TheLastWritesAreFlushedOnEveryRoadOut) {
    struct Case {
        const char* name;
        bool leaveAThreadRunning;
        int folderFlushFailure;
        int status;
    };
    const Case cases[] = {
        {"the background work ends in time", false, 0, 0},
        {"a background thread does not end in time", true, 0, 0},
        {"a thread does not end and the folder cannot be flushed", true, EIO, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string home = root_ + "/home-" + std::to_string(&c - cases);
        // The saved file has a folder of its own: the start flushes the folder holding the home it
        // makes, and only the flushes at quit are counted.
        const std::string savedFolder = root_ + "/saved-" + std::to_string(&c - cases);
        ASSERT_TRUE(fs::create_directory(savedFolder));
        const std::string saved = savedFolder + "/saved";
        const std::string errors = root_ + "/errors-" + std::to_string(&c - cases);
        int flushes[2];
        ASSERT_EQ(::pipe(flushes), 0);
        std::fflush(nullptr);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(flushes[0]);
            const int quiet = ::open("/dev/null", O_WRONLY);
            const int log = ::open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            if (quiet < 0 || log < 0 || ::dup2(quiet, STDOUT_FILENO) < 0 || ::dup2(log, STDERR_FILENO) < 0) ::_exit(92);
            // Each flush of the saved file's folder is told to the test.
            const test_support::FlushWatch watch({}, [&c, saved, told = flushes[1]](fnd::DiskFlush::Kind kind,
                                                                                    const std::string& path) {
                if (kind != fnd::DiskFlush::Kind::Folder || path != fs::path(saved).parent_path()) return 0;
                (void)!::write(told, "f", 1);
                return c.folderFlushFailure;
            });
            // The console shows on standard error too, where the log's word on the quit is read.
            std::string arguments[] = {"tivorowifi", "--home", home, "--script", root_ + "/quit.script", "--console"};
            std::vector<char*> argv;
            for (std::string& argument : arguments) argv.push_back(argument.data());
            argv.push_back(nullptr);
            const int status = ui::ApplicationMain(static_cast<int>(argv.size() - 1), argv.data(), [&] {
                return std::make_unique<QuittingDelegate>(saved, c.leaveAThreadRunning);
            });
            std::exit(status);
        }
        ::close(flushes[1]);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        std::string told;
        char byte = 0;
        while (::read(flushes[0], &byte, 1) == 1) told += byte;
        ::close(flushes[0]);

        ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
        EXPECT_EQ(WEXITSTATUS(status), c.status);
        EXPECT_EQ(told, "f") << "the folder of the file written at quit is flushed once";
        EXPECT_EQ(fnd::FileManager::readFile(saved), "saved at quit");
        const std::string printed = fnd::FileManager::readFile(errors).value_or("");
        if (c.folderFlushFailure != 0) {
            EXPECT_NE(printed.find("tivorowifi: Written but cannot flush the folder \"" + savedFolder + "\": " +
                                   std::strerror(c.folderFlushFailure)),
                      std::string::npos)
                << printed;
        }
        if (c.leaveAThreadRunning) {
            EXPECT_NE(printed.find("did not end in time"), std::string::npos) << printed;
        }
    }
}

// Ctrl-C, a kill and the end of the person's session each quit as "quit" does, whether the shell
// waits for the person's commands or a script waits out its time: the quit work runs, its file is
// written and its folder flushed, and the exit status says which signal ended the program.
TEST_F(ApplicationMainTest, AQuitSignalTakesTheQuitRoad) {
    struct Case {
        const char* name;
        int signal;
        const char* script;  // empty: the shell reads the person's commands
    };
    const Case cases[] = {
        {"Ctrl-C at the prompt", SIGINT, ""},
        {"a kill at the prompt", SIGTERM, ""},
        {"the end of the session at the prompt", SIGHUP, ""},
        {"a kill during a script's long wait", SIGTERM, "wait 3600\nwait for a text that never shows\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SignalledProgram program(root_, std::to_string(&c - cases), ProgramRun{c.script});
        ASSERT_TRUE(program.tells('l')) << "the launch ends";
        program.signal(c.signal);
        const auto [told, status] = program.end();

        ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
        EXPECT_EQ(WEXITSTATUS(status), 128 + c.signal);
        ASSERT_NE(told.find('t'), std::string::npos) << "the quit work ran";
        EXPECT_NE(told.find('f', told.find('t')), std::string::npos) << "the folder of its file was flushed";
        EXPECT_EQ(fnd::FileManager::readFile(program.saved()), "saved at quit");
        EXPECT_NE(program.errors().find(std::string(::strsignal(c.signal)) + ": quitting"), std::string::npos)
            << program.errors();
    }
}

// A quit signal that comes while a command waits for an exchange with a peer that never answers
// ends that wait at once (the exchange fails as cancelled), is told, and the program takes the quit
// road, instead of waiting out the exchange's own limit (an hour here).
TEST_F(ApplicationMainTest, AQuitSignalEndsTheExchangeACommandWaitsFor) {
    // A peer that takes the connection (into its backlog) and never answers.
    test_support::LoopbackPort silent;
    ASSERT_TRUE(silent.listen());
    ProgramRun run{"ssid frozen\nwait 3600\n"};
    run.silentPeerPort = silent.port();

    SignalledProgram program(root_, "frozen", run);
    ASSERT_TRUE(program.tells('w')) << "the exchange begins";
    program.signal(SIGTERM);
    const auto [told, status] = program.end();

    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 128 + SIGTERM);
    EXPECT_EQ(told.substr(0, 2), "ce") << "the exchange ended as cancelled";
    ASSERT_NE(told.find('t'), std::string::npos) << "the quit work ran";
    EXPECT_NE(told.find('f', told.find('t')), std::string::npos) << "the folder of its file was flushed";
    EXPECT_NE(program.errors().find(std::string(::strsignal(SIGTERM)) + ": quitting"), std::string::npos)
        << program.errors();
}

// A "quit" typed at the prompt while a command waits for an exchange with a peer that never answers,
// and no command typed before it waits to run, ends that wait as a quit signal does: the exchange
// fails as cancelled, no command typed after the quit runs, and the program takes the quit road with
// status 0.
TEST_F(ApplicationMainTest, AQuitTypedWhileACommandWaitsEndsTheExchange) {
    test_support::LoopbackPort silent;
    ASSERT_TRUE(silent.listen());
    ProgramRun run;
    run.silentPeerPort = silent.port();

    SignalledProgram program(root_, "typed", run);
    program.type("ssid frozen\n");
    ASSERT_TRUE(program.tells('w')) << "the exchange begins";
    program.type("quit\nssid again\n");
    const auto [told, status] = program.end();

    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(told.substr(0, 2), "ce") << "the exchange ended as cancelled";
    EXPECT_EQ(told.find('w'), std::string::npos) << "the command typed after the quit did not run";
    ASSERT_NE(told.find('t'), std::string::npos) << "the quit work ran";
    EXPECT_NE(told.find('f', told.find('t')), std::string::npos) << "the folder of its file was flushed";
    EXPECT_EQ(fnd::FileManager::readFile(program.saved()), "saved at quit");
}

// The program started with a standard input that can be read, of any kind a service manager, cron
// or a shell's redirection gives it, takes the quit road at the end of that input, nothing lost.
TEST_F(ApplicationMainTest, AReadableStandardInputOfAnyKindEndsOnTheQuitRoad) {
    struct Case {
        const char* name;
        std::string input;
    };
    const Case cases[] = {{"/dev/null", "/dev/null"}, {"a file of commands", root_ + "/quit.script"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ProgramRun run;
        run.input = [&] {
            const int fd = ::open(c.input.c_str(), O_RDONLY);
            if (fd < 0 || ::dup2(fd, STDIN_FILENO) < 0) ::_exit(94);
            ::close(fd);
        };
        SignalledProgram program(root_, "input-" + std::to_string(&c - cases), run);
        const auto [told, status] = program.end();

        ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status) << "\n" << program.errors();
        EXPECT_EQ(WEXITSTATUS(status), 0) << program.errors();
        ASSERT_NE(told.find('t'), std::string::npos) << "the quit work ran";
        EXPECT_NE(told.find('f', told.find('t')), std::string::npos) << "the folder of its file was flushed";
        EXPECT_EQ(fnd::FileManager::readFile(program.saved()), "saved at quit");
        EXPECT_EQ(program.screen().find("\n! "), std::string::npos) << program.screen();
    }
}

// A standard input that cannot be read at all (closed, open for writing only as nohup leaves it, a
// folder) is refused before the launch, as an unreadable script is: one line on standard error says
// why, the exit status says the commands could not be read, and the home is not made.
TEST_F(ApplicationMainTest, AStandardInputThatCannotBeReadIsRefusedBeforeTheLaunch) {
    struct Case {
        const char* name;
        std::function<void(const std::string& root)> input;
        const char* why;
    };
    const auto from = [](const std::string& path, int flags) {
        const int fd = ::open(path.c_str(), flags);
        if (fd < 0 || ::dup2(fd, STDIN_FILENO) < 0) ::_exit(94);
        ::close(fd);
    };
    const Case cases[] = {
        {"closed", [](const std::string&) { ::close(STDIN_FILENO); }, "the input is not open for reading"},
        {"nohup's /dev/null, open for writing only", [&](const std::string&) { from("/dev/null", O_WRONLY); },
         "the input is not open for reading"},
        {"a folder", [&](const std::string& root) { from(root, O_RDONLY); }, "the input is a folder"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ProgramRun run;
        run.input = [&] { c.input(root_); };
        run.home = "home-unread-" + std::to_string(&c - cases);
        SignalledProgram program(root_, "unread-" + std::to_string(&c - cases), run);
        const auto [told, status] = program.end();

        ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status) << "\n" << program.errors();
        EXPECT_EQ(WEXITSTATUS(status), 2);
        EXPECT_EQ(told, "") << "nothing was launched";
        EXPECT_EQ(program.errors(), std::string("tivorowifi: cannot read commands: ") + c.why + "\n");
        EXPECT_EQ(program.screen(), "");
        EXPECT_FALSE(fs::exists(root_ + "/" + run.home)) << "the home was made";
    }
}

// The start's refusals name what they refuse (an option, a path, a payload) as the screen shows a
// text from outside: what a terminal would act on (an escape, a bidirectional override) is shown as
// an escape, never written raw to the terminal. Each keeps its words and its exit status.
TEST_F(ApplicationMainTest, TheStartsRefusalsShowWhatATerminalWouldActOnAsEscapes) {
    const std::string hostile = "\x1b[31m\u202e";
    const std::string shown = "\\u001b[31m\\u202e";
    std::ofstream(root_ + "/file" + hostile) << "no folder";
    const std::string homeInUse = root_ + "/home" + hostile;
    fs::create_directory(homeInUse);
    const std::optional<fnd::HomeLock> otherProgram = fnd::HomeLock::take(homeInUse);
    ASSERT_TRUE(otherProgram);
    struct Case {
        const char* name;
        std::string home;
        std::vector<std::string> options;
        int status;
        std::string said;
    };
    const Case cases[] = {
        {"an unknown option", "", {"--x" + hostile}, 2, "tivorowifi: unknown option --x" + shown + "\n"},
        {"settings that cannot be read",
         "",
         {"--deployment", root_ + "/settings" + hostile + ".json"},
         2,
         "tivorowifi: cannot read deployment settings: "},
        {"a script that cannot be read",
         "",
         {"--script", root_ + "/script" + hostile},
         2,
         "tivorowifi: cannot read the script " + root_ + "/script" + shown + "\n"},
        {"a home that cannot be used",
         "file" + hostile + "/home",
         {},
         2,
         "tivorowifi: cannot lock the home: \"" + root_ + "/file" + shown + "/home/.lock\": " + std::strerror(ENOTDIR)},
        {"a home in use",
         "home" + hostile,
         {},
         75,
         "tivorowifi: the home \"" + root_ + "/home" + shown + "\" is in use by another program (it holds \"" + root_ +
             "/home" + shown + "/.lock\")\n"},
        {"a payload that is no JSON", "", {"--push", "\"\u202e"}, 2, "tivorowifi: --push needs a JSON object: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ProgramRun run;
        run.home = c.home;
        run.options = c.options;
        SignalledProgram program(root_, "refused-" + std::to_string(&c - cases), run);
        const auto [told, status] = program.end();

        ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
        EXPECT_EQ(WEXITSTATUS(status), c.status);
        EXPECT_EQ(told.find('l'), std::string::npos) << "nothing was launched";
        const std::string errors = program.errors();
        EXPECT_EQ(errors.find(c.said), 0u) << errors;
        EXPECT_EQ(errors.find('\x1b'), std::string::npos) << errors;
        EXPECT_EQ(errors.find("\u202e"), std::string::npos) << errors;
    }
    EXPECT_TRUE(fs::is_regular_file(root_ + "/file" + hostile));
}

// A script that cannot be read as a file (a folder opens, but cannot be read) is refused before the
// launch, with the reason and the status of unreadable settings or scripts.
TEST_F(ApplicationMainTest, AScriptThatCannotBeReadIsRefusedBeforeTheLaunch) {
    ProgramRun run;
    run.options = {"--script", root_};
    SignalledProgram program(root_, "folder-script", run);
    const auto [told, status] = program.end();

    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 2);
    EXPECT_EQ(told.find('l'), std::string::npos) << "nothing was launched";
    EXPECT_NE(program.errors().find("tivorowifi: cannot read the script " + root_ + ": " + std::strerror(EISDIR)),
              std::string::npos)
        << program.errors();
}

// Started as nohup starts it, the program lives through a hangup; a kill still quits it.
TEST_F(ApplicationMainTest, AProgramStartedWithHangupsIgnoredLivesThroughOne) {
    ProgramRun run;
    run.hangupsIgnored = true;
    SignalledProgram program(root_, "nohup", run);
    ASSERT_TRUE(program.tells('l'));
    program.signal(SIGHUP);
    program.signal(SIGTERM);
    const auto [told, status] = program.end();

    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 128 + SIGTERM);
    EXPECT_NE(told.find('t'), std::string::npos) << "the quit work ran";
    EXPECT_EQ(program.errors().find(::strsignal(SIGHUP)), std::string::npos) << program.errors();
}

// Once the screen's reader has gone (a pager quit, `| head`), the next screen the shell prints
// fails instead of ending the process; the person has gone with it, so the program takes the quit
// road, whether it reads the person's commands or runs a script, and its exit status is a broken
// pipe's: the commands after that screen never ran.
TEST_F(ApplicationMainTest, AScreenWhoseReaderHasGoneTakesTheQuitRoad) {
    for (const char* script : {"", "wait 3600\n"}) {
        SCOPED_TRACE(*script ? "a script" : "the person's commands");
        ProgramRun run{script};
        run.screenGone = true;
        SignalledProgram program(root_, std::string("gone-") + (*script ? "script" : "prompt"), run);
        const auto [told, status] = program.end();

        ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
        EXPECT_EQ(WEXITSTATUS(status), 128 + SIGPIPE);
        ASSERT_NE(told.find('t'), std::string::npos) << "the quit work ran";
        EXPECT_NE(told.find('f', told.find('t')), std::string::npos) << "the folder of its file was flushed";
        EXPECT_EQ(fnd::FileManager::readFile(program.saved()), "saved at quit");
        EXPECT_NE(program.errors().find("the screen cannot be written"), std::string::npos) << program.errors();
    }
}

// The names of the files and folders under `folder` with each file's content, in one text.
std::string tree(const std::string& folder) {
    std::string listed;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        listed += entry.path().string() + "\n";
        if (entry.is_regular_file()) listed += fnd::FileManager::readFile(entry.path().string()).value_or("?") + "\n";
    }
    return listed;
}

// One program per home: a second program on the home of a running one says so in one line and
// exits with 75 before it reads, writes or sweeps anything there (the first one's write in flight
// stays); once the first has gone, also by a kill -9, the next one starts and sweeps.
TEST_F(ApplicationMainTest, ASecondProgramOnAHomeInUseTouchesNothing) {
    ProgramRun run;
    run.home = "home-shared";
    const std::string home = root_ + "/" + run.home;
    auto first = std::make_unique<SignalledProgram>(root_, "first", run);
    ASSERT_TRUE(first->tells('l')) << "the first one launches";
    const std::string inFlight = home + "/Documents/.Config.data.tmp-0123456789abcdef";
    fs::create_directories(fs::path(inFlight).parent_path());
    std::ofstream(inFlight) << "the first one's write in flight";
    const std::string before = tree(home);

    SignalledProgram second(root_, "second", run);
    const auto [told, status] = second.end();
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 75);
    EXPECT_EQ(told, "") << "the second one did not launch";
    EXPECT_EQ(second.errors(), "tivorowifi: the home \"" + home + "\" is in use by another program (it holds \"" +
                                   home + "/.lock\")\n");
    EXPECT_EQ(tree(home), before);

    first->signal(SIGKILL);
    const int killed = first->end().second;
    EXPECT_TRUE(WIFSIGNALED(killed) && WTERMSIG(killed) == SIGKILL);
    first.reset();
    SignalledProgram next(root_, "next", run);
    ASSERT_TRUE(next.tells('l')) << "the next one launches: " << next.errors();
    EXPECT_FALSE(fs::exists(inFlight)) << "and sweeps";
    next.signal(SIGTERM);
    EXPECT_EQ(WEXITSTATUS(next.end().second), 128 + SIGTERM);
}

// A second quit signal ends the program at once, also while the quit road is held up.
TEST_F(ApplicationMainTest, ASecondQuitSignalEndsTheProgramAtOnce) {
    SignalledProgram program(root_, "held", ProgramRun{"", true});
    ASSERT_TRUE(program.tells('l'));
    program.signal(SIGTERM);
    ASSERT_TRUE(program.tells('t')) << "the quit road begins";
    program.signal(SIGINT);
    const auto [told, status] = program.end();

    ASSERT_TRUE(WIFSIGNALED(status)) << "exited with " << WEXITSTATUS(status);
    EXPECT_EQ(WTERMSIG(status), SIGINT);
}

// Whether the process `pid` has ended (`ended`: its pidfd) or its main thread waits in one of the
// system calls `calls`, within 20 seconds.
bool endsOrWaitsIn(pid_t pid, int ended, std::initializer_list<long> calls) {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    do {
        pollfd gone{ended, POLLIN, 0};
        if (::poll(&gone, 1, 10) == 1) return true;
        // The number of the system call it waits in, first on the line ("running" while it runs).
        std::ifstream file("/proc/" + std::to_string(pid) + "/syscall");
        long number = -1;
        if (file >> number) {
            for (const long call : calls) {
                if (number == call) return true;
            }
        }
    } while (std::chrono::steady_clock::now() < limit);
    return false;
}

// The system calls of a wait for a descriptor.
const std::initializer_list<long> kPolls = {
#ifdef SYS_poll
    SYS_poll,
#endif
    SYS_ppoll};

// A screen written to a pipe in blocking mode that nobody reads for a while (a pager paused) is full:
// a quit signal that comes while the program waits for it takes the quit road, where it was not
// heard in the write that blocked (only a second one ended the program).
TEST_F(ApplicationMainTest, AQuitSignalEndsTheWaitForAFullPipe) {
    std::string script;
    for (int i = 0; i < 200; ++i) script += "help\n";
    ProgramRun run{script};
    run.screenFull = true;
    SignalledProgram program(root_, "full-pipe", run);
    ASSERT_TRUE(program.tells('l')) << "the launch ends";
    const std::initializer_list<long> waits = {SYS_write,
#ifdef SYS_poll
                                               SYS_poll,
#endif
                                               SYS_ppoll};
    ASSERT_TRUE(endsOrWaitsIn(program.pid(), program.ended(), waits)) << "the program waits for the screen";
    program.signal(SIGINT);
    const auto [told, status] = program.end();

    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 128 + SIGINT);
    ASSERT_NE(told.find('t'), std::string::npos) << "the quit work ran";
    EXPECT_NE(told.find('f', told.find('t')), std::string::npos) << "the folder of its file was flushed";
    EXPECT_NE(program.errors().find(std::string(::strsignal(SIGINT)) + ": quitting"), std::string::npos)
        << program.errors();
}

// A person at a terminal types a line longer than the terminal's own line limit (4,095 bytes): it
// reaches the command whole, and the terminal has its mode back when the program ends.
TEST_F(ApplicationMainTest, ALineTypedAtATerminalReachesTheCommandWhole) {
    ProgramRun run;
    run.terminal = true;
    run.ssid = [](const std::optional<std::string>& name, int told) {
        const std::string heard = "s" + std::to_string(name ? name->size() : 0) + ";";
        (void)!::write(told, heard.data(), heard.size());
    };
    SignalledProgram program(root_, "typed-line", run);
    test_support::TerminalPerson person(program.takeTerminalFarEnd(),
                                        {{"> ", "ssid " + std::string(5000, 'n') + "\rquit\r"}}, program.ended());
    const auto [told, status] = program.end();
    person.finish();

    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0) << program.errors();
    EXPECT_NE(told.find("s5000;"), std::string::npos) << told;
    EXPECT_TRUE(test_support::inMode(program.terminal(), program.startMode()));
}

// A person's terminal is read as UTF-8 whatever the environment names as its character set: none
// (as under cron or in a bare container) or the C locale's: a Backspace after a CJK character takes
// the whole character away.
TEST_F(ApplicationMainTest, ALineTypedAtATerminalIsEditedAsUtf8WhateverTheLocale) {
    const std::optional<std::string> cases[] = {std::nullopt, "C"};
    for (const std::optional<std::string>& lang : cases) {
        SCOPED_TRACE(lang ? "LANG=" + *lang : "no locale named");
        ProgramRun run;
        run.terminal = true;
        run.environment = {{"LC_ALL", std::nullopt}, {"LC_CTYPE", std::nullopt}, {"LANG", lang}};
        run.ssid = [](const std::optional<std::string>& name, int told) {
            const std::string heard = "s" + name.value_or("") + ";";
            (void)!::write(told, heard.data(), heard.size());
        };
        SignalledProgram program(root_, "utf8-" + lang.value_or("none"), run);
        test_support::TerminalPerson person(program.takeTerminalFarEnd(), {{"> ", "ssid 反馈\x7fx\rquit\r"}},
                                            program.ended());
        const auto [told, status] = program.end();
        person.finish();

        ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
        EXPECT_EQ(WEXITSTATUS(status), 0) << program.errors();
        EXPECT_NE(told.find("s反x;"), std::string::npos) << told;
    }
}

// A terminal in non-blocking mode (a login terminal's shared file can be left so) whose reader
// pauses is full for a while: the program waits until it takes more, and every command pasted runs.
TEST_F(ApplicationMainTest, AFullTerminalInNonBlockingModeIsWaitedFor) {
    ProgramRun run;
    run.terminal = true;
    run.nonBlocking = true;
    SignalledProgram program(root_, "non-blocking", run);
    std::string pasted;
    for (int i = 0; i < 60; ++i) pasted += "help\r";
    pasted += "quit\r";
    // The person pastes, and reads nothing until the program waits for the terminal (or has ended).
    const pid_t pid = program.pid();
    const int ended = program.ended();
    test_support::TerminalPerson person(
        program.takeTerminalFarEnd(), {{"> ", pasted, {}, [pid, ended] { return endsOrWaitsIn(pid, ended, kPolls); }}},
        ended);
    const auto [told, status] = program.end();
    person.finish();

    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0) << program.errors();
    const std::string& shown = person.shown();
    std::size_t helps = 0;
    for (std::size_t at = shown.find("  quit                      leave"); at != std::string::npos;
         at = shown.find("  quit                      leave", at + 1)) {
        ++helps;
    }
    EXPECT_EQ(helps, 60u);
}

// A quit signal that comes while the program waits for a full terminal in non-blocking mode ends
// the wait: the program takes the quit road, though the person never reads on.
TEST_F(ApplicationMainTest, AQuitSignalEndsTheWaitForAFullTerminal) {
    ProgramRun run;
    run.terminal = true;
    run.nonBlocking = true;
    SignalledProgram program(root_, "non-blocking-quit", run);
    std::string pasted;
    for (int i = 0; i < 60; ++i) pasted += "help\r";
    // The person pastes and reads nothing.
    const int person = program.takeTerminalFarEnd();
    ASSERT_EQ(::write(person, pasted.data(), pasted.size()), static_cast<ssize_t>(pasted.size()));
    ASSERT_TRUE(endsOrWaitsIn(program.pid(), program.ended(), kPolls)) << "the program waits for the terminal";
    program.signal(SIGTERM);
    const auto [told, status] = program.end();

    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 128 + SIGTERM);
    ASSERT_NE(told.find('t'), std::string::npos) << "the quit work ran";
    EXPECT_NE(told.find('f', told.find('t')), std::string::npos) << "the folder of its file was flushed";
    EXPECT_TRUE(test_support::inMode(program.terminal(), program.startMode()));
    ::close(person);
}

// A script read from a named pipe whose writer keeps it open ends at a quit signal while it waits
// for its next line, and the program takes the quit road.
TEST_F(ApplicationMainTest, AQuitSignalEndsAScriptWaitingOnANamedPipe) {
    const std::string pipe = root_ + "/commands.fifo";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    // The writer, which stays (open for reading too, so that opening it never waits).
    const int writer = ::open(pipe.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(writer, 0);
    ASSERT_EQ(::write(writer, "ssid first\n", 11), 11);
    ProgramRun run;
    run.options = {"--script", pipe};
    run.ssid = [](const std::optional<std::string>&, int told) { (void)!::write(told, "s", 1); };
    SignalledProgram program(root_, "named-pipe", run);
    ASSERT_TRUE(program.tells('s')) << "the first line ran";
    // It waits for the next line: in a read, or in a wait for the pipe.
    std::initializer_list<long> waits = {SYS_read,
#ifdef SYS_poll
                                         SYS_poll,
#endif
                                         SYS_ppoll};
    ASSERT_TRUE(endsOrWaitsIn(program.pid(), program.ended(), waits));
    program.signal(SIGTERM);
    const auto [told, status] = program.end();
    ::close(writer);

    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 128 + SIGTERM);
    ASSERT_NE(told.find('t'), std::string::npos) << "the quit work ran";
    EXPECT_NE(told.find('f', told.find('t')), std::string::npos) << "the folder of its file was flushed";
}

// A second quit signal that ends the program at once while the person's line editor has the
// terminal (the first one waits for a command that does not end) leaves the terminal in the mode it
// was found in.
TEST_F(ApplicationMainTest, ASecondQuitSignalLeavesTheTerminalInItsMode) {
    ProgramRun run;
    run.terminal = true;
    // A command that never ends, telling each quit signal that interrupts it (one that comes before
    // its wait interrupts the wait).
    run.ssid = [](const std::optional<std::string>&, int told) {
        sigset_t quits;
        sigset_t others;
        ::sigemptyset(&quits);
        ::sigaddset(&quits, SIGTERM);
        ::sigaddset(&quits, SIGINT);
        ::pthread_sigmask(SIG_BLOCK, &quits, &others);
        (void)!::write(told, "h", 1);
        for (;;) {
            ::sigsuspend(&others);
            (void)!::write(told, "p", 1);
        }
    };
    SignalledProgram program(root_, "held-terminal", run);
    test_support::TerminalPerson person(program.takeTerminalFarEnd(), {{"> ", "ssid held\r"}}, program.ended());
    ASSERT_TRUE(program.tells('h')) << "the command runs";
    program.signal(SIGTERM);
    ASSERT_TRUE(program.tells('p')) << "the first signal came";
    program.signal(SIGINT);
    const auto [told, status] = program.end();
    person.finish();

    ASSERT_TRUE(WIFSIGNALED(status)) << "exited with " << WEXITSTATUS(status);
    EXPECT_EQ(WTERMSIG(status), SIGINT);
    EXPECT_TRUE(test_support::inMode(program.terminal(), program.startMode()));
}

}  // namespace
