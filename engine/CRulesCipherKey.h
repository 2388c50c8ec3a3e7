#pragma once

#include <string>

// The 256-byte RC4 key table of the rules file. The table is a deployment secret that the host
// program hands in (WISPrEngineSettings::rulesKeyTable, 512 hexadecimal characters); none is
// built in.
class CRulesCipherKey {
public:
    static constexpr int KeyLength = 256;
    // Fills `table` (KeyLength bytes) from 512 hexadecimal characters; false for any other text.
    static bool FromHex(const std::string& hex, unsigned char* table);
};
