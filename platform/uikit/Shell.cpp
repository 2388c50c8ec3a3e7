#include "Shell.h"

#include "Application.h"
#include "CommandInput.h"
#include "CommandLines.h"
#include "DriverError.h"
#include "LineEditor.h"
#include "QuitSignals.h"
#include "RunLoopSignal.h"

#include "Clock.h"
#include "Json.h"
#include "RunLoop.h"

#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <istream>
#include <limits>
#include <ostream>
#include <stdexcept>
#include <string_view>
#include <system_error>
#include <unistd.h>
#include <utility>
#include <vector>

namespace ui {

namespace {

std::string trim(const std::string& text) {
    auto begin = text.find_first_not_of(" \t\r\n");
    if (begin == std::string::npos) {
        return {};
    }
    auto end = text.find_last_not_of(" \t\r\n");
    return text.substr(begin, end - begin + 1);
}

std::optional<long> integer(const std::string& text) {
    if (text.empty()) {
        return std::nullopt;
    }
    char* end = nullptr;
    errno = 0;
    long value = std::strtol(text.c_str(), &end, 10);
    if (*end != '\0' || errno != 0) {
        return std::nullopt;
    }
    return value;
}

// A number that counts rows, sections or tabs: an int, never one cut down to fit.
std::optional<int> index(const std::string& text) {
    const std::optional<long> value = integer(text);
    if (!value || *value < std::numeric_limits<int>::min() || *value > std::numeric_limits<int>::max()) {
        return std::nullopt;
    }
    return static_cast<int>(*value);
}

std::optional<double> real(const std::string& text) {
    if (text.empty()) {
        return std::nullopt;
    }
    char* end = nullptr;
    double value = std::strtod(text.c_str(), &end);
    if (*end != '\0' || !(value >= 0) || !std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

// A number of degrees from -limit to limit.
std::optional<double> degrees(const std::string& text, double limit) {
    if (text.empty()) {
        return std::nullopt;
    }
    char* end = nullptr;
    double value = std::strtod(text.c_str(), &end);
    if (*end != '\0' || !(value >= -limit && value <= limit)) {
        return std::nullopt;
    }
    return value;
}

// Splits "a b c" into the first word and the rest.
std::pair<std::string, std::string> firstWord(const std::string& text) {
    auto space = text.find_first_of(" \t");
    if (space == std::string::npos) {
        return {text, {}};
    }
    return {text.substr(0, space), trim(text.substr(space + 1))};
}

// The line without its end: a line feed, and a carriage return before it.
std::string withoutLineEnd(std::string line) {
    if (!line.empty() && line.back() == '\n') {
        line.pop_back();
    }
    if (!line.empty() && line.back() == '\r') {
        line.pop_back();
    }
    return line;
}

// A command line as it runs: without the blanks around it, but for "type", whose text runs as
// typed, its blanks included, up to the line's end.
std::string commandLine(const std::string& line) {
    const std::string trimmed = trim(line);
    if (firstWord(trimmed).first != "type") {
        return trimmed;
    }
    const std::string whole = withoutLineEnd(line);
    return whole.substr(whole.find_first_not_of(" \t\r\n"));
}

// Splits a command line (commandLine) into its first word and the rest: for "type" all that follows
// the blank after the word, as typed; for any other command the rest without the blanks around it.
std::pair<std::string, std::string> commandAndRest(const std::string& text) {
    auto split = firstWord(text);
    if (split.first == "type") {
        split.second = text.size() > split.first.size() ? text.substr(split.first.size() + 1) : std::string();
    }
    return split;
}

// The field and the text of "type FIELD = TEXT" (the text as typed, empty after "FIELD =" or
// "FIELD = "); none where `rest` names no field, a text to type into the focus.
std::optional<std::pair<std::string, std::string>> fieldAndText(const std::string& rest) {
    std::size_t equals = rest.find(" = ");
    std::string text;
    if (equals != std::string::npos) {
        text = rest.substr(equals + 3);
    } else if (rest.ends_with(" =")) {
        equals = rest.size() - 2;
    } else {
        return std::nullopt;
    }
    std::string field = trim(rest.substr(0, equals));
    if (field.empty()) {
        return std::nullopt;
    }
    return std::pair{std::move(field), std::move(text)};
}

constexpr const char* kCommands =
    "tap, type, return, row, delete, alert, back, tab, scroll, pull, swipe, wait, ssid, position, open, push, resign, "
    "activate, screen, help, quit";

// Whether a command line says "quit" (or "exit").
bool isQuit(const std::string& line) {
    const std::string command = firstWord(trim(line)).first;
    return command == "quit" || command == "exit";
}

// Reads what `in` has ready into `lines`, waiting for one byte at least; false at its end (or once
// it cannot be read).
bool readSome(std::istream& in, CommandLines& lines) {
    char buffer[4096];
    std::streamsize count = in.readsome(buffer, sizeof buffer);
    if (count <= 0 && in) {
        in.read(buffer, 1);
        count = in.gcount();
    }
    if (count <= 0) {
        return false;
    }
    lines.add(std::string_view(buffer, static_cast<std::size_t>(count)));
    return true;
}

// A left-edge swipe without fractions goes from the edge to beyond half the width, which ends the
// screen it pans.
const std::vector<double> kDefaultSwipe{0.05, 0.4, 0.7};

// The longest a command waits for the animations it started before the screen is printed.
constexpr double kRestLimit = 1.0;

// The longest "wait for TEXT" waits: generous, as an exchange on a loaded machine can take seconds.
constexpr double kShowLimit = 30.0;

}  // namespace

Shell::Shell(std::ostream& out, ShellHooks hooks)
    : terminal_(*out.rdbuf()), screenOutput_(terminal_), out_(&screenOutput_), hooks_(std::move(hooks)) {
    Application::sharedApplication().setOutsideOpeningObserver([this](const std::string& line) { out_ << line << "\n"; });
    // A long text typed, many pages scrolled or a long swipe stop once a quit was heard.
    driver_.stopWhen([this] { return quitHeard(); });
}

Shell::~Shell() {
    if (quitSignalWatch_) {
        fnd::RunLoop::current().unwatchFd(*quitSignalWatch_);
    }
    Application::sharedApplication().setOutsideOpeningObserver(nullptr);
    out_.flush();
}

void Shell::printScreen() {
    lastScreen_ = driver_.screen();
    out_ << lastScreen_ << std::flush;
    // The lines written since the last screen went out with it: a failure is any of theirs.
    if (!out_) {
        screenLost_ = true;
    }
}

void Shell::help() {
    out_ << "commands:\n"
            "  tap TEXT | #id | @tag     tap what shows TEXT (a word or what the screen prints for a\n"
            "                            control: <ON>, [编辑], {()}; of controls printed alike and\n"
            "                            numbered, 编辑#2 is the second), the view with that identifier\n"
            "                            or tag\n"
            "  tap outside               tap the dimmed screen beside a pop-up (closes one that a tap\n"
            "                            outside closes), or else the screen beside its controls\n"
            "                            (puts the keyboard away where the screen does)\n"
            "  type TEXT                 type into the focused text input\n"
            "  type FIELD = TEXT         type TEXT over the contents of FIELD (named as for tap, or by\n"
            "                            the label printed beside it, before or after)\n"
            "  type FIELD =              empty FIELD\n"
            "  return                    the return key\n"
            "  row N [SECTION]           select row N (from 0) of the front table\n"
            "  row N [SECTION] (i)       tap the detail button (i) of that row\n"
            "  delete N [SECTION]        swipe row N and press the delete button it shows\n"
            "  alert BUTTON              press a button of the alert, sheet or pop-up on top\n"
            "  back                      the back button (the bar's, else the screen's own)\n"
            "  tab N | NAME              switch to a tab (from 0) or by its title\n"
            "  scroll N [VIEW]           swipe N pages (negative: back), as far as the content goes\n"
            "  pull [VIEW]               pull the front table (or VIEW) down to refresh it\n"
            "  swipe [F1 F2 ...]         swipe from the left screen edge through those fractions of\n"
            "                            the width (default 0.05 0.4 0.7)\n"
            "  wait SECONDS              let the time pass\n"
            "  wait for TEXT             let the time pass until the screen shows TEXT (30 seconds\n"
            "                            at most)\n"
            "  ssid NAME | none          join a Wi-Fi network, or none\n"
            "  position LAT LON | none   move the device to that latitude and longitude (degrees), or\n"
            "                            take its position away (as when location access is refused)\n"
            "  open URL [FROM]           the application FROM (an identifier; an unknown one when\n"
            "                            absent) opens URL in this one\n"
            "  push JSON                 a remote notification with the JSON payload arrives\n"
            "  resign                    the application resigns active (a call, the home button)\n"
            "  activate                  the application becomes active again\n"
            "  screen                    show the screen\n"
            "  quit                      leave\n"
            "TEXT is all that follows \"type \" or \"= \" up to the end of the line, spaces included;\n"
            "the other commands leave out the spaces around their words.\n";
}

void Shell::quitOnSignals(QuitSignals& signals, std::function<void(int signal)> heard) {
    quitSignals_ = &signals;
    // Whether a signal came is read from `signals` itself, so one that came before the watch
    // counts as well; the watch wakes the loop and tells `heard`.
    quitSignalWatch_ = fnd::RunLoop::current().watchFd(
        signals.fd(), fnd::RunLoop::Readable, [this, &signals, heard = std::move(heard)](unsigned) mutable {
            char bytes[16];
            while (::read(signals.fd(), bytes, sizeof bytes) > 0) {
            }
            if (const auto tell = std::exchange(heard, nullptr)) {
                // What `heard` writes to the terminal (standard error) shows on a row of its own,
                // not after the line being typed.
                screenOutput_.putTypedLineAside();
                tell(signals.received());
            }
        });
}

bool Shell::quitSignalled() const { return quitSignals_ != nullptr && quitSignals_->received() != 0; }

bool Shell::quitHeard() const { return quitReadDuringCommand_ || quitSignalled(); }

bool Shell::ending() const { return screenLost_ || quitHeard(); }

bool Shell::execute(const std::string& line) {
    if (ending()) {
        return false;
    }
    const std::string text = commandLine(line);
    if (text.empty() || text[0] == '#') {
        return true;
    }
    if (isQuit(text)) {
        return false;
    }
    const auto [command, rest] = commandAndRest(text);
    try {
        dispatch(command, rest);
        // The screen is read once it is at rest, as a person reads it after a tap; a wait moves
        // time on by itself.
        if (command != "wait") {
            driver_.finishAnimations(kRestLimit);
        }
    } catch (const DriverError& error) {
        out_ << "! " << error.what() << "\n";
    } catch (const std::exception& error) {
        out_ << "! " << command << " failed: " << error.what() << "\n";
    }
    return !ending();
}

void Shell::dispatch(const std::string& command, const std::string& rest) {
    auto needs = [&](const char* what) {
        if (rest.empty()) {
            throw DriverError(command + " needs " + what);
        }
    };
    if (command == "tap" && rest == "outside") {
        driver_.tapOutside();
    } else if (command == "tap") {
        needs("TEXT, #id or @tag");
        driver_.tap(rest);
    } else if (command == "type") {
        needs("TEXT");
        if (const auto typedInto = fieldAndText(rest)) {
            driver_.typeInto(typedInto->first, typedInto->second);
        } else {
            driver_.type(rest);
        }
    } else if (command == "return") {
        driver_.pressReturn();
    } else if (command == "row" || command == "delete") {
        needs("a row number");
        std::string numbers = rest;
        // "row N [SECTION] (i)": the row's detail button.
        const bool detail = command == "row" && numbers.size() > 3 && numbers.compare(numbers.size() - 3, 3, "(i)") == 0;
        if (detail) {
            numbers = trim(numbers.substr(0, numbers.size() - 3));
        }
        auto [first, second] = firstWord(numbers);
        std::optional<int> row = index(first);
        std::optional<int> section = second.empty() ? std::optional<int>(0) : index(second);
        if (!row || !section) {
            throw DriverError(command + " needs N [SECTION] as numbers, not " + "\"" + rest + "\"");
        }
        if (detail) {
            driver_.tapRowDetail(*row, *section);
        } else if (command == "row") {
            driver_.selectRow(*row, *section);
        } else {
            // What the screen does then (takes the row away, asks first) shows on it.
            std::string title = driver_.deleteRow(*row, *section);
            out_ << "(swiped row " << *row << " and pressed \"" << title << "\")\n";
        }
    } else if (command == "alert") {
        needs("a button title");
        driver_.pressAlertButton(rest);
    } else if (command == "back") {
        driver_.goBack();
    } else if (command == "tab") {
        needs("a tab number or title");
        if (std::optional<int> tab = index(rest)) {
            driver_.switchTab(*tab);
        } else {
            driver_.switchTab(rest);
        }
    } else if (command == "scroll") {
        needs("a number of pages");
        auto [first, target] = firstWord(rest);
        std::optional<long> pages = integer(first);
        if (!pages) {
            throw DriverError("scroll needs a number of pages, not \"" + first + "\"");
        }
        driver_.scroll(*pages, target);
    } else if (command == "wait" && firstWord(rest).first == "for") {
        const std::string text = firstWord(rest).second;
        if (text.empty()) {
            throw DriverError("wait for needs a text to wait for");
        }
        bool shown = false;
        driver_.advanceUntil(kShowLimit, [&] {
            shown = driver_.screen().find(text) != std::string::npos;
            return shown || quitHeard();
        });
        if (!shown && !quitHeard()) {
            throw DriverError("\"" + text + "\" did not show within " + std::to_string(static_cast<int>(kShowLimit)) +
                              " seconds");
        }
    } else if (command == "wait") {
        std::optional<double> seconds = real(rest);
        if (!seconds) {
            throw DriverError("wait needs a number of seconds");
        }
        driver_.advanceUntil(*seconds, [this] { return quitHeard(); });
    } else if (command == "ssid") {
        needs("a network name or none");
        if (!hooks_.ssid) {
            throw DriverError("this program has no Wi-Fi layer to set the network of");
        }
        hooks_.ssid(rest == "none" ? std::nullopt : std::optional<std::string>(rest));
        driver_.settle();
    } else if (command == "position") {
        needs("a latitude and a longitude, or none");
        if (!hooks_.position) {
            throw DriverError("this program has no location layer to set the position of");
        }
        if (rest == "none") {
            hooks_.position(std::nullopt);
        } else {
            auto [first, second] = firstWord(rest);
            std::optional<double> latitude = degrees(first, 90);
            std::optional<double> longitude = degrees(second, 180);
            if (!latitude || !longitude) {
                throw DriverError("position needs a latitude (-90 to 90) and a longitude (-180 to 180) in degrees, or "
                                  "none, not \"" + rest + "\"");
            }
            hooks_.position(ShellHooks::Position{*latitude, *longitude});
        }
        driver_.settle();
    } else if (command == "pull") {
        driver_.pullToRefresh(rest);
    } else if (command == "swipe") {
        std::vector<double> fractions;
        for (std::string remaining = rest; !remaining.empty();) {
            auto [first, others] = firstWord(remaining);
            std::optional<double> fraction = real(first);
            if (!fraction || *fraction > 1) {
                throw DriverError("swipe needs fractions of the width from 0 to 1, not \"" + first + "\"");
            }
            fractions.push_back(*fraction);
            remaining = others;
        }
        driver_.swipeFromLeftEdge(fractions.empty() ? kDefaultSwipe : fractions);
    } else if (command == "open") {
        needs("a URL");
        auto [url, opener] = firstWord(rest);
        Application& application = Application::sharedApplication();
        bool taken = application.handleOpenURL(url, opener);
        std::string reading = application.openedURLReading();
        driver_.settle();
        if (taken) {
            out_ << "(the application took the address)\n";
        } else if (!reading.empty()) {
            out_ << "(the application read the address as " << reading << ")\n";
        } else {
            out_ << "(the application did not take the address)\n";
        }
    } else if (command == "push") {
        needs("a JSON payload");
        std::string error;
        std::optional<fnd::Value> payload = fnd::Json::parse(rest, &error);
        if (!payload) {
            throw DriverError("push needs a JSON payload: " + error);
        }
        Application::sharedApplication().receiveRemoteNotification(*payload);
        driver_.settle();
    } else if (command == "resign") {
        Application::sharedApplication().resignActive();
        driver_.settle();
    } else if (command == "activate") {
        Application::sharedApplication().becomeActive();
        driver_.settle();
    } else if (command == "screen") {
        // The screen is printed after every command.
    } else if (command == "help") {
        help();
    } else {
        throw DriverError("unknown command \"" + command + "\" (commands: " + kCommands + ")");
    }
}

int Shell::runScript(std::istream& in) {
    driver_.finishAnimations(kRestLimit);
    printScreen();
    CommandLines lines;
    bool inputEnded = false;
    while (!ending()) {
        if (lines.empty()) {
            if (inputEnded) {
                break;
            }
            inputEnded = !readSome(in, lines);
            // A last line without its line feed runs at the end of the script, never after a
            // failed read, which may have cut it short.
            if (inputEnded && !in.bad()) {
                lines.finish();
            }
            continue;
        }
        const CommandLines::Line line = lines.pop();
        if (line.tooLong) {
            refuseTooLong();
            continue;
        }
        out_ << "> " << commandLine(line.text) << "\n";
        if (!execute(line.text)) {
            break;
        }
        printScreen();
    }
    if (in.bad()) {
        out_ << "! cannot read the script to its end\n" << std::flush;
        return kUnreadableInputStatus;
    }
    return 0;
}

int Shell::showFirstScreen() {
    driver_.settle();
    printScreen();
    return 0;
}

int Shell::runInteractive(int fd, std::function<void()> quitting) { return readCommands(fd, std::move(quitting), nullptr); }

int Shell::runTerminal(int fd, std::function<void()> quitting) {
    LineEditor editor(fd, screenOutput_, terminal_, quitSignals_);
    // After a stop (Ctrl-Z, then `fg`) the terminal is in the job shell's mode.
    const RunLoopSignal continued(SIGCONT, [&editor] { editor.takeTerminalAgain(); });
    // A window made narrower or wider: the line is drawn again at its new width.
    const RunLoopSignal resized(SIGWINCH, [&editor] { editor.followWindowSize(); });
    return readCommands(fd, std::move(quitting), &editor);
}

int Shell::readCommands(int fd, std::function<void()> quitting, LineEditor* editor) {
    fnd::RunLoop& loop = fnd::RunLoop::current();
    constexpr unsigned kInput = fnd::RunLoop::Readable | fnd::RunLoop::Hangup | fnd::RunLoop::Error;
    // The commands read and not run yet, in order. They run from this loop, not from the watch's
    // callback, so that the watch is served while a command spins the loop.
    CommandLines lines;
    bool commandUnderWay = false;
    bool inputEnded = false;
    int status = 0;
    const auto cannotRead = [&](int error) {
        out_ << "! cannot read commands: " << CommandInput::whyUnreadable(error) << "\n";
        status = kUnreadableInputStatus;
        inputEnded = true;
    };
    const auto readPlain = [&] {
        char buffer[4096];
        const ssize_t count = ::read(fd, buffer, sizeof buffer);
        if (count < 0 && (errno == EINTR || errno == EAGAIN)) {
            return;
        }
        if (count < 0) {
            // What came of a last line may be cut short: it is left out.
            cannotRead(errno);
        } else if (count == 0) {
            inputEnded = true;
            lines.finish();
        } else {
            lines.add(std::string_view(buffer, static_cast<std::size_t>(count)));
        }
    };
    // One read of what the input holds. A quit read while a command is under way, with no command
    // before it still to run, ends the shell as a quit signal does; one read after commands that
    // still wait takes its place after them.
    const auto readInput = [&] {
        const bool nothingWaits = lines.empty();
        if (editor != nullptr) {
            editor->read(lines);
            inputEnded = editor->ended();
        } else {
            readPlain();
        }
        if (commandUnderWay && nothingWaits && !lines.empty() && isQuit(lines.front().text)) {
            quitReadDuringCommand_ = true;
            if (quitting) {
                quitting();
            }
        }
    };
    driver_.finishAnimations(kRestLimit);
    printScreen();
    // The input is read while it goes on, no quit was read, and the commands waiting hold little,
    // so that a fast writer never fills the memory: it waits while they run.
    std::optional<fnd::RunLoop::WatchId> watch;
    const auto listen = [&] {
        if (watch) {
            const bool more = !inputEnded && !quitReadDuringCommand_ && lines.bytesHeld() <= CommandLines::kLongest;
            loop.updateFd(*watch, more ? kInput : 0);
        }
    };
    try {
        watch = loop.watchFd(fd, kInput, [&](unsigned) {
            readInput();
            listen();
        });
    } catch (const std::system_error& error) {
        // A file the run loop cannot watch (a regular file, a folder, /dev/null) is always ready,
        // and is read between commands, as a script is; any other refusal is the input's end.
        if (error.code() != std::errc::operation_not_permitted) {
            cannotRead(error.code().value());
        }
    }
    // The editor shows a prompt of its own.
    const bool terminal = editor == nullptr && ::isatty(fd) == 1;
    bool prompted = false;
    while (!ending()) {
        if (!lines.empty()) {
            const CommandLines::Line line = lines.pop();
            listen();
            prompted = false;
            if (line.tooLong) {
                refuseTooLong();
                continue;
            }
            commandUnderWay = true;
            const bool goOn = execute(line.text);
            commandUnderWay = false;
            if (!goOn) {
                break;
            }
            printScreen();
            continue;
        }
        if (inputEnded) {
            break;
        }
        if (!watch) {
            readInput();
            continue;
        }
        // On a terminal the person is shown that the shell waits for a command.
        if (terminal && !prompted) {
            out_ << "> " << std::flush;
            prompted = true;
        }
        loop.runOnce(fnd::RunLoop::kForever);
        // What the quit itself changes (an exchange it cancels, which a screen may take for a
        // failure) is not shown: the screen stays as the person last saw it.
        if (ending()) {
            break;
        }
        if (!lines.empty()) {
            continue;
        }
        // The screen is drawn after every pass, also while no command comes, so that work waiting
        // for the drawing goes on.
        driver_.settle();
        if (driver_.screen() != lastScreen_) {
            if (std::exchange(prompted, false)) {
                out_ << "\n";
            }
            printScreen();
        }
    }
    if (watch) {
        loop.unwatchFd(*watch);
    }
    // The input ended at the prompt (Ctrl-D): what follows starts on a line of its own.
    if (prompted) {
        out_ << "\n" << std::flush;
    }
    return status;
}

void Shell::refuseTooLong() {
    out_ << "! a command line of more than " << CommandLines::kLongest << " bytes is not run\n";
}

}  // namespace ui
