#include "HttpUrlCoding.h"

namespace {

bool isKept(unsigned char c)
{
    return c == '-' || c == '.' || c == '_' || (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') ||
           (c >= 'a' && c <= 'z');
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

}  // namespace

std::string urlencode(const char* bytes, int length, int* resultLength)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string encoded;
    if (bytes != nullptr && length > 0) {
        encoded.reserve(static_cast<std::size_t>(length) * 3);
        for (int i = 0; i < length; ++i) {
            const auto c = static_cast<unsigned char>(bytes[i]);
            if (c == ' ') {
                encoded += '+';
            } else if (isKept(c)) {
                encoded += static_cast<char>(c);
            } else {
                encoded += '%';
                encoded += kHex[c >> 4];
                encoded += kHex[c & 0x0F];
            }
        }
    }
    if (resultLength != nullptr) *resultLength = static_cast<int>(encoded.size());
    return encoded;
}

int urldecode(char* text, int length)
{
    if (text == nullptr || length <= 0) {
        if (text != nullptr) *text = '\0';
        return 0;
    }
    int out = 0;
    for (int i = 0; i < length; ++i) {
        const char c = text[i];
        if (c == '+') {
            text[out++] = ' ';
        } else if (c == '%' && i + 2 < length && hexValue(text[i + 1]) >= 0 && hexValue(text[i + 2]) >= 0) {
            text[out++] = static_cast<char>(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2]));
            i += 2;
        } else {
            text[out++] = c;
        }
    }
    text[out] = '\0';
    return out;
}
