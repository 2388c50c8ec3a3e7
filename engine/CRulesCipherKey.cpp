#include "CRulesCipherKey.h"

namespace {

int hexValue(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

bool CRulesCipherKey::FromHex(const std::string& hex, unsigned char* table)
{
    if (table == nullptr || hex.size() != 2 * static_cast<size_t>(KeyLength)) return false;
    unsigned char decoded[KeyLength];
    for (int i = 0; i < KeyLength; ++i) {
        const int high = hexValue(hex[2 * i]);
        const int low = hexValue(hex[2 * i + 1]);
        if (high < 0 || low < 0) return false;
        decoded[i] = static_cast<unsigned char>(high * 16 + low);
    }
    for (int i = 0; i < KeyLength; ++i) table[i] = decoded[i];
    return true;
}
