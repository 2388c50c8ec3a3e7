#include "Utf8.h"

#include <cstdint>
#include <cstring>

namespace fnd {

namespace {

// The character whose lead byte (not ASCII) is at `at`: its code point and its length in bytes;
// a length of 0 when the bytes there are no valid character.
struct Decoded {
    char32_t codePoint;
    std::size_t length;
};

Decoded decodeMultibyte(const unsigned char* s, std::size_t size, std::size_t at) {
    const unsigned char lead = s[at];
    std::size_t extra = 0;
    char32_t codePoint = 0;
    if ((lead & 0xE0) == 0xC0) {
        extra = 1;
        codePoint = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
        extra = 2;
        codePoint = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
        extra = 3;
        codePoint = lead & 0x07;
    } else {
        return {0, 0};
    }
    if (size - at <= extra) return {0, 0};
    for (std::size_t k = 1; k <= extra; ++k) {
        if ((s[at + k] & 0xC0) != 0x80) return {0, 0};
        codePoint = (codePoint << 6) | (s[at + k] & 0x3F);
    }
    static constexpr char32_t kSmallest[] = {0, 0x80, 0x800, 0x10000};
    if (codePoint < kSmallest[extra] || codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF))
        return {0, 0};
    return {codePoint, extra + 1};
}

}  // namespace

bool Utf8::isValid(std::string_view bytes) {
    const auto* s = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t length = bytes.size();
    std::size_t i = 0;
    while (i < length) {
        // Most texts are mostly ASCII: eight bytes at a time while none has its high bit set.
        std::uint64_t eight;
        while (i + sizeof eight <= length) {
            std::memcpy(&eight, s + i, sizeof eight);
            if ((eight & 0x8080808080808080ULL) != 0) break;
            i += sizeof eight;
        }
        if (i == length) break;
        if (s[i] < 0x80) {
            ++i;
            continue;
        }
        const Decoded decoded = decodeMultibyte(s, length, i);
        if (decoded.length == 0) return false;
        i += decoded.length;
    }
    return true;
}

char32_t Utf8::next(std::string_view bytes, std::size_t& at) {
    const auto* s = reinterpret_cast<const unsigned char*>(bytes.data());
    if (s[at] < 0x80) return s[at++];
    const Decoded decoded = decodeMultibyte(s, bytes.size(), at);
    if (decoded.length == 0) {
        ++at;
        return kReplacementCharacter;
    }
    at += decoded.length;
    return decoded.codePoint;
}

}  // namespace fnd
