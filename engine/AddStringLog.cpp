#include "AddStringLog.h"

#include <cstring>
#include <string>
#include <string_view>

#include "Console.h"
#include "EngineLogFile.h"
#include "PelorusLog.h"
#include "Utf8.h"

namespace {

constexpr unsigned kLevelMask = 7;
constexpr size_t kMaxPathLength = 1023;

}  // namespace

void AddStringLog(const char* text, unsigned level)
{
    if ((level & kLevelMask) == 0 || text == nullptr) return;
    const size_t length = std::strlen(text);
    // A text that is not UTF-8 stays off the console but still goes to the file.
    EngineLogFile::shared().append(text, length, fnd::Utf8::isValid(std::string_view(text, length)));
}

void AddConsoleLog(const char* text, std::size_t length)
{
    if (text != nullptr) EngineLogFile::shared().appendConsole(text, length);
}

void AddConsoleLog(const std::string& text)
{
    EngineLogFile::shared().appendConsole(text.data(), text.size());
}

void FlushStringLog()
{
    EngineLogFile::shared().flush();
}

void SetEngineLogFile(const std::string& path)
{
    EngineLogFile::shared().setPath(path.substr(0, kMaxPathLength));
}

void ShowEngineConsoleOnTerminal(bool shown)
{
    fnd::Console::showOnTerminal(shown);
}
