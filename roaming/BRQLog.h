#pragma once

#include <string>

namespace fnd {
class Value;
}

// Log levels as the roaming library numbers them.
enum BRQLogLevel : int {
    BRQLogLevelDebug = 0,
    BRQLogLevelInfo = 1,
    BRQLogLevelWarn = 2,
    BRQLogLevelError = 3,
};

// The roaming library's log function. `format` is a printf format filled with the arguments; the
// line goes to the root logger (BRQRootLogger) with the caller's source line, file and method name.
// Levels 0 to 3 are written; any other level writes nothing. It never fails towards its caller.
void BRQLog(int line, const char* file, const char* method, int level, const char* format, ...)
    __attribute__((format(printf, 5, 6)));

// Logs an object that is not text: a value is written as its JSON text.
void BRQLog(int line, const char* file, const char* method, int level, const fnd::Value& object);

// The call most library code makes: the caller's own line, file and full method name.
#define BRQ_LOG(level, ...) BRQLog(__LINE__, __FILE__, __PRETTY_FUNCTION__, (level), __VA_ARGS__)
#define BRQ_LOG_DEBUG(...) BRQ_LOG(BRQLogLevelDebug, __VA_ARGS__)
#define BRQ_LOG_ERROR(...) BRQ_LOG(BRQLogLevelError, __VA_ARGS__)
