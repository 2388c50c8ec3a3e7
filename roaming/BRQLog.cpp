#include "BRQLog.h"

#include "BRQRootLogger.h"

#include "Json.h"
#include "Value.h"

#include <cstdarg>
#include <cstdio>
#include <vector>

namespace {

bool isWrittenLevel(int level) {
    return level >= BRQLogLevelDebug && level <= BRQLogLevelError;
}

std::string formatMessage(const char* format, va_list arguments) {
    va_list measuring;
    va_copy(measuring, arguments);
    const int length = std::vsnprintf(nullptr, 0, format, measuring);
    va_end(measuring);
    if (length < 0) return format;  // an unusable format is logged as it stands
    std::vector<char> buffer(static_cast<std::size_t>(length) + 1);
    std::vsnprintf(buffer.data(), buffer.size(), format, arguments);
    return std::string(buffer.data(), static_cast<std::size_t>(length));
}

}  // namespace

void BRQLog(int line, const char* file, const char* method, int level, const char* format, ...) {
    if (!isWrittenLevel(level) || format == nullptr) return;
    va_list arguments;
    va_start(arguments, format);
    const std::string message = formatMessage(format, arguments);
    va_end(arguments);
    BRQRootLogger::write(line, file, method, level, message);
}

void BRQLog(int line, const char* file, const char* method, int level, const fnd::Value& object) {
    if (!isWrittenLevel(level)) return;
    BRQRootLogger::write(line, file, method, level, fnd::Json::write(object));
}
