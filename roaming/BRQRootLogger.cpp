#include "BRQRootLogger.h"

#include "BRQLog.h"
#include "BriscaLayout.h"
#include "UnreadableFile.h"

#include <spdlog/logger.h>
#include <spdlog/sinks/dist_sink.h>
#include <spdlog/sinks/rotating_file_sink.h>
#include <spdlog/sinks/stdout_sinks.h>

#include <sys/stat.h>

#include <memory>

namespace {

struct RootLogger {
    std::shared_ptr<spdlog::sinks::dist_sink_mt> outputs = std::make_shared<spdlog::sinks::dist_sink_mt>();
    spdlog::logger logger{"roaming", outputs};

    RootLogger() {
        logger.set_level(spdlog::level::trace);
        logger.flush_on(spdlog::level::trace);
    }
};

RootLogger& root() {
    static RootLogger instance;
    return instance;
}

spdlog::level::level_enum frameworkLevel(int level) {
    switch (level) {
    case BRQLogLevelDebug:
        return spdlog::level::debug;
    case BRQLogLevelInfo:
        return spdlog::level::info;
    case BRQLogLevelWarn:
        return spdlog::level::warn;
    default:
        return spdlog::level::err;
    }
}

}  // namespace

bool BRQRootLogger::addOutputs(const std::string& logFilePath, std::string* error) {
    // What is no regular file there (a named pipe would hold the open for ever) is set aside, and a
    // new log started.
    struct stat status {};
    if (::stat(logFilePath.c_str(), &status) == 0 && !S_ISREG(status.st_mode) &&
        !fnd::UnreadableFile::setAside(logFilePath, "roaming log", logFilePath + " is no regular file")) {
        if (error) *error = logFilePath + " is no regular file and cannot be set aside";
        return false;
    }
    std::shared_ptr<spdlog::sinks::sink> file;
    try {
        file = std::make_shared<spdlog::sinks::rotating_file_sink_mt>(logFilePath, kMaximumFileSize, kBackupFiles);
    } catch (const spdlog::spdlog_ex& failure) {
        if (error) *error = failure.what();
        return false;
    }
    auto console = std::make_shared<spdlog::sinks::stderr_sink_mt>();
    file->set_formatter(std::make_unique<BriscaLayout>());
    console->set_formatter(std::make_unique<BriscaLayout>());
    root().outputs->add_sink(file);
    root().outputs->add_sink(console);
    return true;
}

void BRQRootLogger::removeAllOutputs() {
    root().outputs->set_sinks({});
}

void BRQRootLogger::write(int line, const char* file, const char* method, int level, std::string_view message) {
    if (level < BRQLogLevelDebug || level > BRQLogLevelError) return;
    root().logger.log(spdlog::source_loc{file, line, method}, frameworkLevel(level),
                      spdlog::string_view_t(message.data(), message.size()));
}
