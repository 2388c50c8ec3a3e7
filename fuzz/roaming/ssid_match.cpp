// A network name (SSID, any bytes) matched the ways the program matches it: against the phone
// book's SSID patterns (regular expressions, letter case ignored: BRQPhoneBookDbManager::fuzzyMatch
// and the record lookups that use it) and against the engine's rules (the hotspot entries, their
// prefix, suffix and key). The phone book is the bundle's, the rules the bundle's readable rules
// enciphered under a fuzzing key table.
#include "BRQPhoneBookDbManager.h"
#include "BRQPhoneBookDbRecord.h"
#include "Settings.h"

#include "CWISPrRulesReaderExt.h"
#include "FuzzRulesKey.h"
#include "PrivateFolder.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace {

std::unique_ptr<CWISPrRulesReaderExt> rules;

std::string readSource(const std::string& relative) {
    std::ifstream in(std::string(TIVORO_SOURCE_DIR) + "/" + relative, std::ios::binary);
    if (!in) std::abort();
    return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fnd::Settings::loadText(R"({"roaming": {"tripleDESKeyFiller": "A1B2C3D4E5F60718293A4B5C"}})");
    const std::string folder = fuzz_support::privateFolder("ssid_match_fuzz");

    fuzz_support::writeFile(folder + "/roamingpb.dat", readSource("fuzz/corpus/phone_book/bundle_roamingpb.dat"));
    BRQPhoneBookDbManager::sharedInstance().initWithDbPath(folder + "/roamingpb.dat");

    fuzz_support::writeFile(folder + "/wisprrules.dat", fuzz_support::encipherRules(readSource("resources/wisprrules.xml")));
    rules = std::make_unique<CWISPrRulesReaderExt>();
    rules->SetKeyTable(fuzz_support::fuzzRulesKeyHex());
    if (!rules->SetRulesFile((folder + "/wisprrules.dat").c_str())) std::abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string ssid(reinterpret_cast<const char*>(data), size);
    const BRQPhoneBookDbManager& phoneBook = BRQPhoneBookDbManager::sharedInstance();
    std::size_t seen = 0;
    if (const std::optional<std::string> spelling = phoneBook.fuzzyMatch(ssid)) {
        BRQPhoneBookDbRecord record;
        if (phoneBook.getRecord(&record, "SSID", ssid) != 0) __builtin_trap();  // the matched row is there
        seen += spelling->size();
    }
    std::vector<std::string> countries;
    phoneBook.getAllValues(&countries, "CountryName", "SSID", ssid);

    char prefix[256] = {};
    char suffix[256] = {};
    char key[256] = {};
    seen += rules->IsWISPrSSID(ssid.c_str()) ? 1 : 0;
    seen += rules->GetPrefixAndSuffix(ssid.c_str(), prefix, 255, suffix, 255) ? 1 : 0;
    seen += rules->GetSecureKey(ssid.c_str(), key, 255) ? 1 : 0;
    return seen == SIZE_MAX ? 1 : 0;
}
