#include "Log.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "Clock.h"
#include "Console.h"
#include "CrashRoad.h"
#include "DateFormat.h"
#include "Task.h"

namespace fnd {

namespace {

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

// The one log of the process, which from its start also tells what ended a task's work.
struct Sink {
    Sink() {
        Task::reportFailuresTo([](std::string_view message) { Log::error(message); });
    }

    // Read without a lock, so that the crash road looks at it even while the lock is held.
    std::atomic<Log::Level> level = Log::Level::Info;
    CrashRoad::Mutex mutex{"log"};
    std::unique_ptr<std::FILE, FileCloser> file;  // null: the system console
    const DateFormat timestamp{"yyyy-MM-dd HH:mm:ss.SSS"};
};

Sink& sink() {
    static Sink instance;
    return instance;
}

const char* nameOf(Log::Level level) {
    switch (level) {
    case Log::Level::Debug: return "DEBUG";
    case Log::Level::Info: return "INFO";
    case Log::Level::Warning: return "WARNING";
    case Log::Level::Error: return "ERROR";
    }
    return "?";
}

Console::Priority priorityOf(Log::Level level) {
    switch (level) {
    case Log::Level::Debug: return Console::Priority::Debug;
    case Log::Level::Info: return Console::Priority::Info;
    case Log::Level::Warning: return Console::Priority::Warning;
    case Log::Level::Error: return Console::Priority::Error;
    }
    return Console::Priority::Info;
}

}  // namespace

void Log::setLevel(Level level) { sink().level = level; }

Log::Level Log::level() { return sink().level; }

bool Log::enabled(Level level) { return level >= Log::level(); }

bool Log::setFile(const std::string& path, std::string* error) {
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "ae"));
    if (!file) {
        if (error != nullptr) {
            *error = "Cannot open the log \"" + path + "\": " + std::strerror(errno);
        }
        return false;
    }
    const CrashRoad::Lock lock(sink().mutex);
    sink().file = std::move(file);
    return true;
}

void Log::useConsole() {
    const CrashRoad::Lock lock(sink().mutex);
    sink().file.reset();
}

void Log::write(Level level, std::string_view message) {
    if (!enabled(level)) {
        return;
    }
    std::string line = sink().timestamp.format(Clock::now()) + " " + nameOf(level) + " ";
    line.append(message);
    line += '\n';
    const CrashRoad::Lock lock(sink().mutex);
    if (!lock.owns()) return;
    if (!sink().file) {
        Console::write(line, priorityOf(level));
        return;
    }
    std::fwrite(line.data(), 1, line.size(), sink().file.get());
    std::fflush(sink().file.get());
}

}  // namespace fnd
