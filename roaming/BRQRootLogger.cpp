#include "BRQRootLogger.h"

#include "BRQLog.h"
#include "BRQRollingFileOutput.h"
#include "BriscaLayout.h"
#include "Console.h"

#include <spdlog/logger.h>
#include <spdlog/sinks/base_sink.h>
#include <spdlog/sinks/dist_sink.h>

#include <memory>
#include <mutex>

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

// The library's console output: the system console of the platform (fnd::Console).
class SystemConsoleSink : public spdlog::sinks::base_sink<std::mutex> {
protected:
    void sink_it_(const spdlog::details::log_msg& message) override {
        spdlog::memory_buf_t text;
        formatter_->format(message, text);
        fnd::Console::write(std::string_view(text.data(), text.size()), fnd::Console::Priority::Debug);
    }
    void flush_() override {}
};

}  // namespace

bool BRQRootLogger::addOutputs(const std::string& logFilePath, std::string* error) {
    std::shared_ptr<spdlog::sinks::sink> file = BRQRollingFileOutput::open(logFilePath, kMaximumFileSize, error);
    if (!file) return false;
    auto console = std::make_shared<SystemConsoleSink>();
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
