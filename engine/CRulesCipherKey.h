#pragma once

#include <string>

// The 256-byte RC4 key table of the rules file. The table is a deployment secret: it is read from
// the deployment settings ("engine.rulesKeyTable", 512 hexadecimal characters), never built in.
class CRulesCipherKey {
public:
    static constexpr int KeyLength = 256;
    static constexpr const char* SettingsKey = "engine.rulesKeyTable";

    // Fills `table` (KeyLength bytes) from the deployment settings; false when the setting is
    // missing or is not 512 hexadecimal characters.
    static bool Load(unsigned char* table);
    // Fills `table` (KeyLength bytes) from 512 hexadecimal characters; false for any other text.
    static bool FromHex(const std::string& hex, unsigned char* table);
};
