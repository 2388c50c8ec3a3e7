#include "Unicode.h"

#include "Utf8.h"

namespace ui {

std::vector<char32_t> Unicode::codePoints(std::string_view utf8) {
    std::vector<char32_t> result;
    result.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size();) {
        result.push_back(fnd::Utf8::next(utf8, i));
    }
    return result;
}

std::string Unicode::encode(char32_t cp) {
    if ((cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) {
        cp = fnd::Utf8::kReplacementCharacter;
    }
    std::string out;
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
    return out;
}

std::string Unicode::encode(const std::vector<char32_t>& codePoints) {
    std::string out;
    for (char32_t cp : codePoints) {
        out += encode(cp);
    }
    return out;
}

std::size_t Unicode::utf16Length(std::string_view utf8) {
    std::size_t length = 0;
    for (char32_t cp : codePoints(utf8)) {
        length += cp >= 0x10000 ? 2 : 1;
    }
    return length;
}

std::string Unicode::replace(std::string_view text, TextRange range, std::string_view replacement) {
    std::vector<char32_t> cps = codePoints(text);
    const std::size_t count = cps.size();
    const std::size_t rangeEnd = range.location + range.length;
    std::size_t begin = count;
    std::size_t end = count;
    std::size_t start = 0;
    for (std::size_t k = 0; k < count; ++k) {
        std::size_t width = cps[k] >= 0x10000 ? 2 : 1;
        if (begin == count && start + width > range.location) {
            begin = k;
        }
        if (end == count && start >= rangeEnd) {
            end = k;
        }
        start += width;
    }
    if (end < begin) {
        end = begin;
    }
    std::string out = encode(std::vector<char32_t>(cps.begin(), cps.begin() + static_cast<std::ptrdiff_t>(begin)));
    out += replacement;
    out += encode(std::vector<char32_t>(cps.begin() + static_cast<std::ptrdiff_t>(end), cps.end()));
    return out;
}

std::vector<std::string> Unicode::characters(std::string_view utf8) {
    std::vector<std::string> result;
    for (char32_t cp : codePoints(utf8)) {
        result.push_back(encode(cp));
    }
    return result;
}

bool Unicode::isWide(char32_t cp) {
    return (cp >= 0x1100 && cp <= 0x115F) || (cp >= 0x2E80 && cp <= 0x303E) ||
           (cp >= 0x3041 && cp <= 0x33FF) || (cp >= 0x3400 && cp <= 0x4DBF) ||
           (cp >= 0x4E00 && cp <= 0x9FFF) || (cp >= 0xA000 && cp <= 0xA4CF) ||
           (cp >= 0xAC00 && cp <= 0xD7A3) || (cp >= 0xF900 && cp <= 0xFAFF) ||
           (cp >= 0xFE30 && cp <= 0xFE4F) || (cp >= 0xFF00 && cp <= 0xFF60) ||
           (cp >= 0xFFE0 && cp <= 0xFFE6) || (cp >= 0x1F300 && cp <= 0x1F64F) ||
           (cp >= 0x20000 && cp <= 0x3FFFD);
}

}  // namespace ui
