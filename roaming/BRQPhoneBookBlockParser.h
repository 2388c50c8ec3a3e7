#pragma once

#include <string>
#include <string_view>

class BRQPhoneBookDbRecord;

// Reads the two enciphered blocks of a phone-book row into its record. Each block is Base64 text
// of 3DES ciphertext whose key text is the row's SSID; an empty column is not deciphered and gives
// its fields no value.
//
// Login settings (first block): "name=value" entries separated by ";", split at the first "=";
// entries without "=" are ignored, a later entry of the same name wins.
// Network settings (second block): "name=value" entries separated by ","; the value ends at a
// second "="; entries without "=" are ignored, a later entry of the same name wins. Its
// "CheckingPage" is a ";"-separated list of "page^content" pairs.
class BRQPhoneBookBlockParser {
public:
    // Deciphers and applies both blocks. False when a block cannot be deciphered, with the 3DES
    // routine's failure word in `failure`; the record is then partly filled and must be dropped.
    static bool readBlocks(const std::string& loginSettings, const std::string& networkSettings,
                           const std::string& ssid, BRQPhoneBookDbRecord& record, std::string* failure);

    static void applyLoginSettings(std::string_view plain, BRQPhoneBookDbRecord& record);
    static void applyNetworkSettings(std::string_view plain, BRQPhoneBookDbRecord& record);

    // "SecurityType" to the record's authType, ignoring letter case: empty or "OPEN" 0, "802.1x" 1,
    // "WEP" 2, "WPA" 3, "WPA2" 4, anything else 5.
    static int authTypeForSecurityType(std::string_view securityType);
};
