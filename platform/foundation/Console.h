#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace fnd {

// The system console, where a program's log lines go as a phone's console lines do: to the system
// log, which a person at the terminal does not see, and to the terminal (standard error) only once
// the program shows them there. The process's log (Log, while it has no file of its own), the
// engine's lines and the roaming library's console output all come here.
//
// The system log gets each line of a text as one message of the private authentication facility
// (LOG_AUTHPRIV: lines may name a login and hold the pages of a login, so they stay out of the
// general system log), the program's name and process id before it, a carriage return at its end
// dropped, empty lines left out and longer lines cut into messages of at most kMessageLength
// bytes. While no system log listens, they go nowhere; one that cannot keep up loses lines (after
// a moment's wait) rather than hold the program up. The terminal gets each text whole. Lines hold
// texts from outside (the pages of a login): both copies show what a terminal would act on as
// visible escapes and damaged UTF-8 as U+FFFD (TerminalText::printable), all but the carriage
// return that ends a line (which the system log's copy drops before the line is cut, and the
// terminal's keeps before its line feed).
// Safe to use from any thread. On the crash road (CrashRoad.h) a text is written even when the
// crash came inside a write, and lost when another thread holds the console past the road's wait.
class Console {
public:
    enum class Priority { Debug, Info, Warning, Error };

    static constexpr std::size_t kMessageLength = 2048;
    static constexpr const char* kSystemLogPath = "/dev/log";

    static void write(std::string_view text, Priority priority = Priority::Info);

    // Whether texts go to standard error as well (not at the start).
    static void showOnTerminal(bool shown);
    static bool showsOnTerminal();

    // The datagram socket the system log listens on (kSystemLogPath at the start).
    static void setSystemLogPath(const std::string& path);
};

}  // namespace fnd
