#pragma once

#include <string>
#include <string_view>

namespace fnd {

// The process's diagnostic log: one line per message, "yyyy-MM-dd HH:mm:ss.SSS LEVEL message",
// written to the system console (Console: the system log, and standard error once the program
// shows the console there) or appended to a file. Messages below the level are dropped. Never
// pass secrets (passwords, keys, tokens) to it. Safe to use from any thread. On the crash road
// (CrashRoad.h) a line is written even when the crash came inside a write, and lost when another
// thread holds the log past the road's wait.
class Log {
public:
    enum class Level { Debug, Info, Warning, Error };

    static void setLevel(Level level);
    static Level level();
    static bool enabled(Level level);

    // Appends the lines to `path` from now on; false (and the log unchanged) when it cannot be
    // opened.
    static bool setFile(const std::string& path, std::string* error = nullptr);
    // Back to the system console (the start).
    static void useConsole();

    static void write(Level level, std::string_view message);
    static void debug(std::string_view message) { write(Level::Debug, message); }
    static void info(std::string_view message) { write(Level::Info, message); }
    static void warning(std::string_view message) { write(Level::Warning, message); }
    static void error(std::string_view message) { write(Level::Error, message); }
};

}  // namespace fnd
