#include "AddStringLog.h"

#include <cstdint>
#include <cstring>
#include <string>

#include "EngineLogFile.h"
#include "PelorusLog.h"

namespace {

constexpr unsigned kLevelMask = 7;
constexpr size_t kMaxPathLength = 1023;

// Whether the bytes form valid UTF-8 (no overlong forms, no surrogates, nothing above U+10FFFF).
bool isValidUtf8(const unsigned char* s, size_t length)
{
    size_t i = 0;
    while (i < length) {
        // Log lines are mostly ASCII: eight bytes at a time while none has its high bit set.
        std::uint64_t eight;
        while (i + sizeof eight <= length) {
            std::memcpy(&eight, s + i, sizeof eight);
            if ((eight & 0x8080808080808080ULL) != 0) break;
            i += sizeof eight;
        }
        if (i == length) break;
        const unsigned char c = s[i];
        size_t extra = 0;
        unsigned long codePoint = 0;
        if (c < 0x80) {
            ++i;
            continue;
        } else if ((c & 0xE0) == 0xC0) {
            extra = 1;
            codePoint = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            extra = 2;
            codePoint = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            extra = 3;
            codePoint = c & 0x07;
        } else {
            return false;
        }
        if (i + extra >= length) return false;
        for (size_t k = 1; k <= extra; ++k) {
            if ((s[i + k] & 0xC0) != 0x80) return false;
            codePoint = (codePoint << 6) | (s[i + k] & 0x3F);
        }
        static constexpr unsigned long kSmallest[] = {0, 0x80, 0x800, 0x10000};
        if (codePoint < kSmallest[extra] || codePoint > 0x10FFFF ||
            (codePoint >= 0xD800 && codePoint <= 0xDFFF))
            return false;
        i += extra + 1;
    }
    return true;
}

}  // namespace

void AddStringLog(const char* text, unsigned level)
{
    if ((level & kLevelMask) == 0 || text == nullptr) return;
    const size_t length = std::strlen(text);
    // A text that is not UTF-8 stays off the console but still goes to the file.
    EngineLogFile::shared().append(text, length, isValidUtf8(reinterpret_cast<const unsigned char*>(text), length));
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
