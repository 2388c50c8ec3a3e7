#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// The root logger of the roaming library: every line of the log function goes through it to its
// outputs. It starts with none; moduleInit adds a rolling file and the console, moduleRelease
// removes them. Lines of every level are passed on to the outputs.
class BRQRootLogger {
public:
    static constexpr std::size_t kMaximumFileSize = 524288;  // bytes per log file

    // Adds a rolling file output appending to `logFilePath` (BRQRollingFileOutput: at most
    // kMaximumFileSize bytes per file, one backup named "<name>.1.<extension>") and a
    // console output to the platform's system console (fnd::Console: the system log, and standard
    // error only where the program shows the console there), both laid out by BriscaLayout. What is
    // no regular file at `logFilePath` (a named pipe, a link) is set aside (fnd::UnreadableFile) and
    // a new log started. False, with the reason in `error`, when the file cannot be opened; the
    // console output is then not added either.
    static bool addOutputs(const std::string& logFilePath, std::string* error = nullptr);
    // Removes every output; lines written afterwards go nowhere.
    static void removeAllOutputs();

    // Hands one line of library level 0 to 3 to the outputs.
    static void write(int line, const char* file, const char* method, int level, std::string_view message);
};
