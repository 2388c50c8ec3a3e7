#include "CBase64Coding.h"

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr int kLineLength = 72;

}  // namespace

bool CBase64Coding::Encode(const unsigned char* input, int length, char* output)
{
    int written = 0;
    int onLine = 0;
    auto put = [&](char c) {
        output[written++] = c;
        if (++onLine == kLineLength) {
            output[written++] = '\r';
            output[written++] = '\n';
            onLine = 0;
        }
    };
    for (int i = 0; i < length; i += 3) {
        const int remaining = length - i;
        const unsigned int b0 = input[i];
        const unsigned int b1 = remaining > 1 ? input[i + 1] : 0;
        const unsigned int b2 = remaining > 2 ? input[i + 2] : 0;
        const unsigned int group = (b0 << 16) | (b1 << 8) | b2;
        put(kAlphabet[(group >> 18) & 0x3F]);
        put(kAlphabet[(group >> 12) & 0x3F]);
        put(remaining > 1 ? kAlphabet[(group >> 6) & 0x3F] : '=');
        put(remaining > 2 ? kAlphabet[group & 0x3F] : '=');
    }
    output[written] = '\0';
    return true;
}
