#include "BriscaLayout.h"

#include <chrono>
#include <cstring>
#include <ctime>
#include <string>
#include <string_view>

namespace {

std::string_view levelName(spdlog::level::level_enum level) {
    switch (level) {
    case spdlog::level::trace:
    case spdlog::level::debug:
        return "DEBUG";
    case spdlog::level::info:
        return "INFO";
    case spdlog::level::warn:
        return "WARN";
    case spdlog::level::err:
    case spdlog::level::critical:
        return "ERROR";
    default:
        return "OFF";
    }
}

// "yyyy-MM-dd HH:mm:ss.SSS Z" in local time, e.g. "2013-05-01 12:00:00.042 +0800".
std::string timeText(spdlog::log_clock::time_point time) {
    const auto sinceEpoch = time.time_since_epoch();
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(sinceEpoch);
    const auto milliseconds = std::chrono::duration_cast<std::chrono::milliseconds>(sinceEpoch - seconds).count();
    const std::time_t whole = static_cast<std::time_t>(seconds.count());
    std::tm local{};
    localtime_r(&whole, &local);
    char date[32];
    std::strftime(date, sizeof date, "%Y-%m-%d %H:%M:%S", &local);
    char zone[8];
    std::strftime(zone, sizeof zone, "%z", &local);
    char text[64];
    std::snprintf(text, sizeof text, "%s.%03d %s", date, static_cast<int>(milliseconds), zone);
    return text;
}

std::string_view lastPathComponent(const char* path) {
    if (path == nullptr) return {};
    const char* slash = std::strrchr(path, '/');
    return slash == nullptr ? std::string_view(path) : std::string_view(slash + 1);
}

void append(spdlog::memory_buf_t& destination, std::string_view text) {
    destination.append(text.data(), text.data() + text.size());
}

}  // namespace

void BriscaLayout::format(const spdlog::details::log_msg& event, spdlog::memory_buf_t& destination) {
    append(destination, timeText(event.time));
    append(destination, " : ");
    append(destination, lastPathComponent(event.source.filename));
    append(destination, ":");
    append(destination, std::to_string(event.source.line));
    append(destination, ": ");
    append(destination, levelName(event.level));
    append(destination, " : ");
    append(destination, std::string_view(event.payload.data(), event.payload.size()));
    append(destination, "\n");
}

std::unique_ptr<spdlog::formatter> BriscaLayout::clone() const {
    return std::make_unique<BriscaLayout>();
}
