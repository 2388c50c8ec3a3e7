// Feeds arbitrary rules documents to the rules reader: each input is enciphered with a fuzzing key
// table, written to a file and loaded, so the fuzzer works on the deciphered text.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "CRulesCipherKey.h"
#include "CWISPrRulesReaderExt.h"

namespace {

std::string fuzzKeyHex()
{
    std::string hex;
    for (int i = 0; i < CRulesCipherKey::KeyLength; ++i) {
        char pair[3];
        std::snprintf(pair, sizeof pair, "%02x", (i * 151 + 7) & 0xFF);
        hex += pair;
    }
    return hex;
}

// A private file for the inputs, removed at exit.
std::string makeRulesPath()
{
    char pattern[] = "/tmp/fuzz-rules-XXXXXX";
    const int fd = ::mkstemp(pattern);
    if (fd < 0) std::abort();
    ::close(fd);
    return pattern;
}

const std::string& rulesPath()
{
    static const std::string path = makeRulesPath();
    return path;
}

void removeRulesFile()
{
    std::remove(rulesPath().c_str());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const bool configured = [] {
        std::atexit(removeRulesFile);
        return true;
    }();
    (void)configured;

    std::string bytes(reinterpret_cast<const char*>(data), size);
    unsigned char table[CRulesCipherKey::KeyLength];
    if (!CRulesCipherKey::FromHex(fuzzKeyHex(), table)) std::abort();
    rc4_key key = {};
    CWISPrRulesReader::prepare_key(table, CRulesCipherKey::KeyLength, &key);
    CWISPrRulesReader::rc4(reinterpret_cast<unsigned char*>(bytes.data()), static_cast<int>(bytes.size()), &key);
    std::FILE* file = std::fopen(rulesPath().c_str(), "wb");
    if (file == nullptr) std::abort();
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);

    CWISPrRulesReaderExt reader;
    reader.SetKeyTable(fuzzKeyHex());
    std::size_t seen = reader.SetRulesFile(rulesPath().c_str()) ? 1 : 0;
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
