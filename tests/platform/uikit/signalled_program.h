#pragma once

// A program run as a person or a service manager runs it: ApplicationMain in a child process of
// the test, with its own home, standard descriptors, terminal and environment.

#include "ApplicationDelegate.h"
#include "ApplicationMain.h"

#include "DiskFlush.h"
#include "FileManager.h"
#include "FlushGroup.h"
#include "FlushWatch.h"
#include "ShellHooks.h"
#include "TerminalPerson.h"
#include "URLConnection.h"
#include "URLRequest.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

namespace uikit_test {

// A folder of its own for each test (root_), removed with what the test left there.
class ApplicationMainTest : public testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (std::filesystem::temp_directory_path() / "tivoro-main-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
        std::ofstream(root_ + "/quit.script") << "quit\n";
    }
    void TearDown() override { std::filesystem::remove_all(root_); }

    std::string root_;
};
// Tells the test on `told` when the launch is done ("l") and when the quit road begins ("t"),
// writes a file in a flush group at the quit and, when asked, holds the quit road for ever.
class SignalledDelegate : public ui::ApplicationDelegate {
public:
    SignalledDelegate(std::string path, int told, bool holdTheQuit)
        : path_(std::move(path)), told_(told), holdTheQuit_(holdTheQuit) {}

    bool applicationDidFinishLaunchingWithOptions(ui::Application&, const fnd::Value&) override {
        (void)!::write(told_, "l", 1);
        return true;
    }

    void applicationWillTerminate(ui::Application&) override {
        (void)!::write(told_, "t", 1);
        {
            fnd::FlushGroup durable;
            if (!fnd::FileManager::writeAtomically(path_, "saved at quit")) std::_Exit(91);
        }
        while (holdTheQuit_) ::pause();
    }

private:
    std::string path_;
    int told_;
    bool holdTheQuit_;
};

// How a SignalledProgram runs.
struct ProgramRun {
    // The commands: empty, the shell reads the person's commands from its standard input.
    std::string script;
    bool holdTheQuit = false;
    // Started as nohup starts a program: hangups ignored.
    bool hangupsIgnored = false;
    // Standard output a pipe whose reader has gone, instead of /dev/null.
    bool screenGone = false;
    // Standard output a pipe in blocking mode whose reader never reads, instead of /dev/null.
    bool screenFull = false;
    // When set, run in the child to give the program another standard input than the pipe the
    // test types into.
    std::function<void()> input{};
    // Options given after --home.
    std::vector<std::string> options{};
    // When not 0, the shell's "ssid" command runs a blocking exchange with a peer on this loopback
    // port that never answers, telling "w" as it begins and "e" as it ends ("c" first when it
    // ended as cancelled).
    int silentPeerPort = 0;
    // The home's name under the test's folder; empty, the program's own name's ("home-NAME").
    std::string home = {};
    // Standard input and output a terminal (a pseudo-terminal whose far end the test holds), in
    // non-blocking mode when asked, as a login terminal's shared file can be left.
    bool terminal = false;
    bool nonBlocking = false;
    // When set, the shell's "ssid" command runs it with the network's name and the descriptor the
    // program tells the test on.
    std::function<void(const std::optional<std::string>& name, int told)> ssid{};
    // Environment variables set (to a value) or unset (none) for the program.
    std::vector<std::pair<std::string, std::optional<std::string>>> environment{};
    // With a terminal: the program's controlling terminal, as a login's is, so that its driver
    // signals the program for keys (Ctrl-C, Ctrl-\) and window changes; and the window's size.
    bool controllingTerminal = false;
    test_support::TerminalPerson::Window window{80, 24};
};

// A program run in a child process as `run` says, with a SignalledDelegate; each flush of the
// saved file's folder is told as "f".
class SignalledProgram {
public:
    SignalledProgram(const std::string& root, const std::string& name, const ProgramRun& run)
        : saved_(root + "/saved-" + name), errors_(root + "/errors-" + name), screen_(root + "/screen-" + name) {
        int told[2];
        int commands[2];
        int screen[2];
        if (::pipe(told) != 0 || ::pipe(commands) != 0 || ::pipe(screen) != 0) throw std::runtime_error("pipe");
        const winsize window{run.window.rows, run.window.columns, 0, 0};
        if (run.terminal && (::openpty(&master_, &terminal_, nullptr, nullptr, &window) != 0 ||
                             ::tcgetattr(terminal_, &startMode_) != 0)) {
            throw std::runtime_error("openpty");
        }
        // What the test binary's own output holds unwritten would reach the child's screen.
        std::fflush(nullptr);
        child_ = ::fork();
        if (child_ < 0) throw std::runtime_error("fork");
        if (child_ == 0) {
            ::close(told[0]);
            ::close(commands[1]);
            ::close(screen[0]);
            const int out = run.screenGone || run.screenFull ? screen[1] : ::open(screen_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            const int log = ::open(errors_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            if (out < 0 || log < 0 || ::dup2(out, STDOUT_FILENO) < 0 || ::dup2(log, STDERR_FILENO) < 0 ||
                ::dup2(commands[0], STDIN_FILENO) < 0)
                ::_exit(92);
            // A signal that dumps a core ends the program without one.
            const rlimit noCore{0, 0};
            if (::setrlimit(RLIMIT_CORE, &noCore) != 0) ::_exit(98);
            if (run.terminal) {
                ::close(master_);
                if (run.controllingTerminal && (::setsid() < 0 || ::ioctl(terminal_, TIOCSCTTY, 0) != 0)) ::_exit(99);
                if (::dup2(terminal_, STDIN_FILENO) < 0 || ::dup2(terminal_, STDOUT_FILENO) < 0) ::_exit(95);
                ::close(terminal_);
                // Input and output share the terminal's one open file, and so its mode.
                if (run.nonBlocking && ::fcntl(STDOUT_FILENO, F_SETFL, ::fcntl(STDOUT_FILENO, F_GETFL) | O_NONBLOCK) != 0)
                    ::_exit(96);
            }
            if (run.input) run.input();
            for (const auto& [variable, value] : run.environment) {
                if (value ? ::setenv(variable.c_str(), value->c_str(), 1) != 0 : ::unsetenv(variable.c_str()) != 0)
                    ::_exit(97);
            }
            // The program's own disposition of a broken pipe is tried, not the test binary's.
            ::signal(SIGPIPE, SIG_DFL);
            if (run.hangupsIgnored) ::signal(SIGHUP, SIG_IGN);
            const test_support::FlushWatch watch({}, [saved = saved_, to = told[1]](fnd::DiskFlush::Kind kind,
                                                                                   const std::string& path) {
                if (kind == fnd::DiskFlush::Kind::Folder && path == std::filesystem::path(saved).parent_path()) (void)!::write(to, "f", 1);
                return 0;
            });
            std::vector<std::string> arguments = {"tivorowifi", "--home",
                                                  root + "/" + (run.home.empty() ? "home-" + name : run.home)};
            arguments.insert(arguments.end(), run.options.begin(), run.options.end());
            if (!run.script.empty()) {
                std::ofstream(root + "/" + name + ".script") << run.script;
                arguments.insert(arguments.end(), {"--script", root + "/" + name + ".script"});
            }
            std::vector<char*> argv;
            for (std::string& argument : arguments) argv.push_back(argument.data());
            argv.push_back(nullptr);
            ui::ShellHooks hooks;
            if (run.ssid) {
                hooks.ssid = [&run, to = told[1]](const std::optional<std::string>& name) { run.ssid(name, to); };
            }
            if (run.silentPeerPort != 0) {
                hooks.ssid = [port = run.silentPeerPort, to = told[1]](const std::optional<std::string>&) {
                    fnd::URLRequest request("http://127.0.0.1:" + std::to_string(port) + "/never",
                                            fnd::URLRequest::CachePolicy::UseProtocolCachePolicy, 3600);
                    (void)!::write(to, "w", 1);
                    const auto result = fnd::URLConnection::sendSynchronousRequest(request);
                    if (result.error && result.error->code() == fnd::URLError::Cancelled) (void)!::write(to, "c", 1);
                    (void)!::write(to, "e", 1);
                };
            }
            ::close(screen[1]);
            const int status = ui::ApplicationMain(
                static_cast<int>(argv.size() - 1), argv.data(),
                [&] { return std::make_unique<SignalledDelegate>(saved_, told[1], run.holdTheQuit); }, hooks);
            std::exit(status);
        }
        if (run.screenFull) {
            screenReader_ = screen[0];
        } else {
            ::close(screen[0]);
        }
        ::close(screen[1]);
        ::close(told[1]);
        ::close(commands[0]);
        told_ = told[0];
        commands_ = commands[1];
    }
    ~SignalledProgram() {
        if (child_ > 0 && !reaped_) {
            ::kill(child_, SIGKILL);
            ::waitpid(child_, &status_, 0);
        }
        ::close(told_);
        ::close(commands_);
        for (const int fd : {master_, terminal_, ended_, screenReader_}) {
            if (fd >= 0) ::close(fd);
        }
    }

    // The next thing the program tells, or 0 once it ended or told nothing within 60 seconds.
    char next() {
        pollfd ready{told_, POLLIN, 0};
        char byte = 0;
        if (::poll(&ready, 1, 60'000) != 1 || ::read(told_, &byte, 1) != 1) return 0;
        return byte;
    }
    // Whether it tells `wanted` before it ends, whatever else it tells meanwhile.
    bool tells(char wanted) {
        for (char byte = next(); byte != 0; byte = next())
            if (byte == wanted) return true;
        return false;
    }
    void signal(int number) const { ::kill(child_, number); }
    pid_t pid() const { return child_; }
    // With a terminal: its far end, which the test reads and types into (the person at it takes it
    // over and closes it), and its near end, the program's standard input and output.
    int takeTerminalFarEnd() { return std::exchange(master_, -1); }
    int terminal() const { return terminal_; }
    // The terminal's mode as the program found it.
    const termios& startMode() const { return startMode_; }
    // A descriptor readable once the program has ended (it is not reaped).
    int ended() {
        if (ended_ < 0) ended_ = static_cast<int>(::syscall(SYS_pidfd_open, child_, 0));
        if (ended_ < 0) throw std::system_error(errno, std::generic_category(), "pidfd_open");
        return ended_;
    }
    // Types `text` at the program's prompt (its standard input).
    void type(const std::string& text) const {
        if (::write(commands_, text.data(), text.size()) != static_cast<ssize_t>(text.size())) {
            throw std::runtime_error("cannot type at the prompt");
        }
    }
    // Everything it still tells until it ends, then its wait status. A program that has not ended
    // 60 seconds after its telling did (or after it told nothing for 60 seconds) is killed.
    std::pair<std::string, int> end() {
        std::string told;
        for (char byte = next(); byte != 0; byte = next()) told += byte;
        // An ending process closes its descriptors before it can be reaped: the end of what it
        // tells comes a little before its end.
        if (!endsWithin(60'000)) ::kill(child_, SIGKILL);
        ::waitpid(child_, &status_, 0);
        reaped_ = true;
        return {told, status_};
    }
    const std::string& saved() const { return saved_; }
    std::string errors() const { return fnd::FileManager::readFile(errors_).value_or(""); }
    std::string screen() const { return fnd::FileManager::readFile(screen_).value_or(""); }

private:
    // Whether the child ends within `limit` milliseconds (it is not reaped).
    bool endsWithin(int limit) const {
        const int process = static_cast<int>(::syscall(SYS_pidfd_open, child_, 0));
        if (process < 0) throw std::system_error(errno, std::generic_category(), "pidfd_open");
        pollfd ended{process, POLLIN, 0};
        int ready = 0;
        while ((ready = ::poll(&ended, 1, limit)) < 0 && errno == EINTR) {
        }
        ::close(process);
        return ready == 1;
    }

    std::string saved_;
    std::string errors_;
    std::string screen_;
    pid_t child_ = -1;
    int told_ = -1;
    int commands_ = -1;
    int master_ = -1;
    int terminal_ = -1;
    // With a full screen: the read end of its pipe, kept open and never read.
    int screenReader_ = -1;
    termios startMode_{};
    int ended_ = -1;
    int status_ = 0;
    bool reaped_ = false;
};

}  // namespace uikit_test
