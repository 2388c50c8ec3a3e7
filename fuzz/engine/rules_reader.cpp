// Feeds arbitrary rules documents to the rules reader: each input is enciphered with a fuzzing key
// table, written to a file and loaded, so the fuzzer works on the deciphered text.
#include <cstddef>
#include <cstdint>
#include <string>

#include "CWISPrRulesReaderExt.h"
#include "FuzzRulesKey.h"
#include "PrivateFolder.h"

namespace {

std::string rulesPath;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    rulesPath = fuzz_support::privateFolder("rules_reader_fuzz") + "/wisprrules.dat";
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz_support::writeFile(rulesPath, fuzz_support::encipherRules(std::string(reinterpret_cast<const char*>(data), size)));
    CWISPrRulesReaderExt reader;
    reader.SetKeyTable(fuzz_support::fuzzRulesKeyHex());
    std::size_t seen = reader.SetRulesFile(rulesPath.c_str()) ? 1 : 0;
    char prefix[256] = {};
    char suffix[256] = {};
    char version[256] = {};
    for (const char* ssid : {"a", "Skarvent-Free", ""}) {
        seen += reader.IsWISPrSSID(ssid);
        seen += reader.GetPrefixAndSuffix(ssid, prefix, 255, suffix, 255);
        seen += reader.GetSecureKey(ssid, prefix, 255);
    }
    reader.GetVersion(version, 255);
    reader.GetPhoneBookID(suffix, 255);
    return seen == SIZE_MAX ? 1 : 0;
}
