#include "ApplicationMain.h"

#include "Application.h"
#include "ApplicationDelegate.h"
#include "CommandInput.h"
#include "CrashSignals.h"
#include "DescriptorOutput.h"
#include "Device.h"
#include "LineEditorInitFile.h"
#include "QuitSignals.h"
#include "Screen.h"
#include "ScriptFile.h"
#include "Shell.h"
#include "StandardDescriptors.h"
#include "TerminalCharacters.h"
#include "URLPageLoader.h"

#include "Console.h"
#include "FlushGroup.h"
#include "HomeLock.h"
#include "Json.h"
#include "Log.h"
#include "Paths.h"
#include "RunLoop.h"
#include "Settings.h"
#include "TerminalText.h"
#include "URLConnection.h"
#include "Value.h"
#include "WorkerPool.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <optional>
#include <string>
#include <system_error>
#include <unistd.h>
#include <utility>

namespace ui {

namespace {

constexpr const char* kUsage =
    "usage: tivorowifi [--home DIR] [--deployment FILE] [--script FILE | --first-screen] [--push JSON] [--console]\n"
    "  --home DIR         keep the application's files under DIR\n"
    "  --deployment FILE  lay the deployment settings of FILE over the bundle's\n"
    "  --script FILE      run the shell commands of FILE instead of reading the terminal\n"
    "  --first-screen     print the first screen as soon as it is drawn and leave\n"
    "  --push JSON        launch as a tap on a remote notification with the JSON payload does\n"
    "  --console          show the system console's lines (the program's log, the engine's and the\n"
    "                     roaming library's) on standard error too, not only in the system log\n";

// The exit status of a program whose screen could no longer be written: a broken pipe's, as a
// program ended by SIGPIPE reports it to a shell, so that a script's caller sees that the later
// commands never ran.
constexpr int kScreenLostStatus = 128 + SIGPIPE;
// The exit status of a program whose home another program holds: sysexits.h's EX_TEMPFAIL, a
// failure that passes once the other has ended.
constexpr int kHomeInUseStatus = 75;

struct Options {
    std::optional<std::string> home;
    std::optional<std::string> deployment;
    std::optional<std::string> script;
    std::optional<std::string> push;
    bool firstScreen = false;
    bool console = false;
};

// Says `line` on standard error as the program's: what a text from outside in it (an option, a
// path) holds that a terminal would act on is shown as an escape, as on the screen.
void printError(const std::string& line) {
    std::cerr << "tivorowifi: " << fnd::TerminalText::printable(line) << "\n";
}

// The options, or nothing after printing why they are wrong.
std::optional<Options> parse(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::cout << kUsage;
            return std::nullopt;
        }
        if (arg == "--first-screen") {
            options.firstScreen = true;
            continue;
        }
        if (arg == "--console") {
            options.console = true;
            continue;
        }
        std::optional<std::string>* target = arg == "--home"         ? &options.home
                                             : arg == "--deployment" ? &options.deployment
                                             : arg == "--script"     ? &options.script
                                             : arg == "--push"       ? &options.push
                                                                     : nullptr;
        if (target == nullptr) {
            printError("unknown option " + arg);
            std::cerr << kUsage;
            return std::nullopt;
        }
        if (i + 1 >= argc) {
            printError(arg + " needs a value");
            std::cerr << kUsage;
            return std::nullopt;
        }
        *target = argv[++i];
    }
    if (options.firstScreen && options.script) {
        printError("--first-screen and --script cannot go together");
        std::cerr << kUsage;
        return std::nullopt;
    }
    return options;
}

// Why the first read of `file` fails (a folder opens, but cannot be read), or nothing.
std::optional<std::string> firstReadFailure(std::istream& file) {
    file.exceptions(std::ios::badbit);
    try {
        file.peek();
    } catch (const std::ios_base::failure& error) {
        return error.code().message();
    }
    file.exceptions(std::ios::goodbit);
    return std::nullopt;
}

// The device the deployment describes (system version and screen), when it says.
void configureDevice() {
    const fnd::Settings& settings = fnd::Settings::shared();
    Device::currentDevice().setSystemVersion(settings.stringOr("device.systemVersion", "7.0"));
    Screen::mainScreen().setFourInch(settings.integerOr("device.screenHeight", 568) >= 568);
}

}  // namespace

int ApplicationMain(int argc, char** argv, const ApplicationDelegateFactory& delegateFactory, ShellHooks hooks) {
    try {
        StandardDescriptors::holdClosedOnes();
    } catch (const std::system_error& error) {
        printError(error.what());
        return 2;
    }
    bool askedForHelp = false;
    for (int i = 1; i < argc; ++i) {
        askedForHelp |= std::string(argv[i]) == "--help" || std::string(argv[i]) == "-h";
    }
    std::optional<Options> options = parse(argc, argv);
    if (!options) {
        return askedForHelp ? 0 : 2;
    }
    // A person at a terminal (standard input and output) types and edits the lines there, as
    // UTF-8, with their own line-editing settings where those can be read safely: the locale and
    // the environment are set before any other thread starts.
    bool person = !options->firstScreen && !options->script && ::isatty(STDIN_FILENO) == 1 &&
                  ::isatty(STDOUT_FILENO) == 1;
    if (person) {
        try {
            TerminalCharacters::useUtf8();
        } catch (const std::exception& error) {
            printError(std::string(error.what()) + ": the lines typed are edited byte by byte");
        }
        try {
            if (const std::optional<std::string> why = LineEditorInitFile::leaveOutUnsafe()) {
                printError(*why);
            }
        } catch (const std::system_error& error) {
            // The editor would read the file it must not.
            printError(std::string(error.what()) + ": the lines typed are read without the line editor");
            person = false;
        }
    }
    fnd::Console::showOnTerminal(options->console);
    ScriptFile script;
    fnd::Value launchOptions;
    if (options->push) {
        std::string error;
        std::optional<fnd::Value> payload = fnd::Json::parse(*options->push, &error);
        if (!payload || !payload->isDictionary()) {
            printError("--push needs a JSON object" + (error.empty() ? "" : ": " + error));
            return 2;
        }
        launchOptions = fnd::Value::dictionary({{Application::kLaunchOptionsRemoteNotificationKey, *payload}});
    }
    // Commands that could never be read are refused before anything is made in the home.
    if (!options->firstScreen && !options->script) {
        if (const std::optional<int> error = CommandInput::readError(STDIN_FILENO)) {
            printError("cannot read commands: " + CommandInput::whyUnreadable(*error));
            return Shell::kUnreadableInputStatus;
        }
    }
    // Held for as long as the program runs: no other program works in the home meanwhile.
    std::optional<fnd::HomeLock> homeLock;
    try {
        if (options->home) {
            fnd::Paths::setHome(*options->home);
        }
        std::string whyNot;
        fnd::HomeLock::Failure failure{};
        homeLock = fnd::Paths::prepareForLaunch(&whyNot, &failure);
        if (!homeLock) {
            printError(whyNot);
            return failure == fnd::HomeLock::Failure::InUse ? kHomeInUseStatus : 2;
        }
        if (options->deployment) {
            fnd::Settings::overlay(*options->deployment);
        }
        if (options->script) {
            script.open(*options->script);
            if (!script) {
                printError("cannot read the script " + *options->script);
                return 2;
            }
            if (const std::optional<std::string> why = firstReadFailure(script)) {
                printError("cannot read the script " + *options->script + ": " + *why);
                return 2;
            }
        }
        configureDevice();
    } catch (const std::exception& error) {
        printError(error.what());
        return 2;
    }

    // Ctrl-C, a kill or the end of the person's session quits as "quit" does, from the launch on.
    QuitSignals quitSignals;
    // Ctrl-\ and a crash end the program at once, the terminal's mode put back first.
    const CrashSignals crashSignals;
    fnd::RunLoop::main();
    Application& application = Application::sharedApplication();
    application.setWebPageLoader(URLPageLoader::make());
    std::unique_ptr<ApplicationDelegate> delegate = delegateFactory ? delegateFactory() : nullptr;
    application.setDelegate(delegate.get());
    application.launch(launchOptions);

    // A quit signal is told the moment the main loop hears it, and ends the exchanges the command
    // under way waits for: the shell ends once that command is done, which is at once then.
    bool told = false;
    const auto tell = [&told](int signal) {
        if (std::exchange(told, true)) return;
        std::cerr << "tivorowifi: " << ::strsignal(signal) << ": quitting (a second one ends the program at once)"
                  << std::endl;
        fnd::URLConnection::stopLoading(std::string("the program is quitting (") + ::strsignal(signal) + ")");
    };
    // The screen is standard output, written past the stream of std::cout: a terminal or pipe that
    // is full for a while is waited for, a quit signal ending the wait.
    DescriptorOutput screenOutput(STDOUT_FILENO);
    screenOutput.endWaitsOnQuitSignals(quitSignals);
    std::ostream screen(&screenOutput);
    Shell shell(screen, std::move(hooks));
    shell.quitOnSignals(quitSignals, tell);
    script.endWaitsOnQuitSignals(quitSignals);
    // A "quit" typed while a command waits ends the exchanges it waits for, as a quit signal does.
    const auto quitTyped = [] { fnd::URLConnection::stopLoading("the program is quitting (quit)"); };
    // A person at a terminal types and edits the lines there, the screen on the same terminal.
    int status = options->firstScreen ? shell.showFirstScreen()
                 : options->script        ? shell.runScript(script)
                 : person                 ? shell.runTerminal(STDIN_FILENO, quitTyped)
                                          : shell.runInteractive(STDIN_FILENO, quitTyped);
    if (const int signal = quitSignals.received()) {
        tell(signal);
        status = 128 + signal;
    } else if (shell.screenLost()) {
        // The person has gone with the screen's reader: quitting is all there is left to do.
        std::cerr << "tivorowifi: the screen cannot be written any more: quitting" << std::endl;
        status = kScreenLostStatus;
    }

    // Background work ends before anything it uses goes away; what it had not delivered yet is
    // dropped.
    const bool joined = fnd::WorkerPool::quitAll();
    application.terminate();
    application.setDelegate(nullptr);
    delegate.reset();
    // What the program wrote is on disk before it ends, whichever way it ends; a write that may
    // not survive a power loss is the person's to know.
    std::string flushFailure;
    if (!fnd::FlushGroup::waitForFlushes(&flushFailure)) {
        printError(flushFailure);
        status = 1;
    }
    if (!joined) {
        // A thread that did not end in time must not meet the process's statics being destroyed.
        fnd::Log::error("quit: background work did not end in time");
        std::cout.flush();
        std::fflush(nullptr);
        std::_Exit(status);
    }
    return status;
}

}  // namespace ui
