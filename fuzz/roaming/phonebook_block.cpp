// The phone-book block reader: the two enciphered columns of a row, deciphered with the row's SSID
// and parsed into a record, and the plain block parsers on their own.
//
// Input: the first byte picks the path; the rest is split at the first NUL into the SSID and the
// column text.

#include "BRQPhoneBookBlockParser.h"
#include "BRQPhoneBookDbRecord.h"
#include "Settings.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fnd::Settings::loadText(R"({"roaming": {"tripleDESKeyFiller": "A1B2C3D4E5F60718293A4B5C"}})");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::string_view input(reinterpret_cast<const char*>(data + 1), size - 1);
    const std::size_t nul = input.find('\0');
    const std::string ssid(input.substr(0, nul == std::string_view::npos ? 0 : nul));
    const std::string column(nul == std::string_view::npos ? input : input.substr(nul + 1));

    BRQPhoneBookDbRecord record;
    std::string failure;
    switch (data[0] % 4) {
    case 0:
        BRQPhoneBookBlockParser::applyLoginSettings(column, record);
        break;
    case 1:
        BRQPhoneBookBlockParser::applyNetworkSettings(column, record);
        if (record.checkingPageArray().size() != record.checkingPageContentArray().size()) __builtin_trap();
        break;
    case 2:
        BRQPhoneBookBlockParser::readBlocks(column, std::string(), ssid, record, &failure);
        break;
    default:
        BRQPhoneBookBlockParser::readBlocks(std::string(), column, ssid, record, &failure);
        break;
    }
    return 0;
}
