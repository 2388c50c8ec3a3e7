// pelorus-rules: enciphers a readable rules XML document into the engine's rules file, then reads
// the result back with the engine's reader. The key table is the one the host hands the engine
// (WISPrEngineSettings::rulesKeyTable): 512 hexadecimal digits in a key file (white space
// ignored), or under "engine.rulesKeyTable" in a deployment settings file.
//
//   pelorus-rules (--key-file FILE | --deployment FILE) INPUT.xml OUTPUT.dat

#include <cctype>
#include <cstdio>
#include <exception>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "AddStringLog.h"
#include "CRulesCipherKey.h"
#include "CWISPrRulesReaderExt.h"
#include "PelorusLog.h"
#include "Settings.h"

namespace {

constexpr const char* kKeyTableSetting = "engine.rulesKeyTable";

int usage()
{
    std::fprintf(stderr, "usage: pelorus-rules (--key-file FILE | --deployment FILE) INPUT.xml OUTPUT.dat\n");
    return 2;
}

bool readWhole(const std::string& path, std::string& contents)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    contents.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

bool writeWhole(const std::string& path, const std::string& contents)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(contents.data(), static_cast<std::streamsize>(contents.size()));
    return static_cast<bool>(out.flush());
}

std::string withoutBlanks(const std::string& text)
{
    std::string kept;
    for (const char c : text) {
        if (!std::isspace(static_cast<unsigned char>(c))) kept += c;
    }
    return kept;
}

// The key table named by the option, as hexadecimal text; false, with a message, when it cannot
// be read.
bool readKeyTable(const std::string& option, const std::string& path, std::string& keyTable)
{
    if (option == "--key-file") {
        if (readWhole(path, keyTable)) {
            keyTable = withoutBlanks(keyTable);
            return true;
        }
        std::fprintf(stderr, "pelorus-rules: cannot read the key file %s\n", path.c_str());
        return false;
    }
    try {
        fnd::Settings::load(path);
        keyTable = fnd::Settings::shared().stringOr(kKeyTableSetting, "");
        return true;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "pelorus-rules: %s\n", error.what());
        return false;
    }
}

}  // namespace

int main(int argc, char** argv)
{
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    if (arguments.size() != 4 || (arguments[0] != "--key-file" && arguments[0] != "--deployment")) return usage();
    const std::string& input = arguments[2];
    const std::string& output = arguments[3];

    std::string keyTable;
    if (!readKeyTable(arguments[0], arguments[1], keyTable)) return 1;
    unsigned char table[CRulesCipherKey::KeyLength];
    if (!CRulesCipherKey::FromHex(keyTable, table)) {
        std::fprintf(stderr, "pelorus-rules: %s holds no key table of 512 hexadecimal digits%s\n",
                     arguments[1].c_str(), arguments[0] == "--deployment" ? " under \"engine.rulesKeyTable\"" : "");
        return 1;
    }

    std::string text;
    if (!readWhole(input, text)) {
        std::fprintf(stderr, "pelorus-rules: cannot read %s\n", input.c_str());
        return 1;
    }
    rc4_key key = {};
    CWISPrRulesReader::prepare_key(table, CRulesCipherKey::KeyLength, &key);
    CWISPrRulesReader::rc4(reinterpret_cast<unsigned char*>(text.data()), static_cast<int>(text.size()), &key);
    if (!writeWhole(output, text)) {
        std::fprintf(stderr, "pelorus-rules: cannot write %s\n", output.c_str());
        return 1;
    }

    // The reader's line on what it refuses, if any, shows on standard error.
    ShowEngineConsoleOnTerminal(true);
    CWISPrRulesReaderExt reader;
    reader.SetKeyTable(keyTable);
    const bool read = reader.SetRulesFile(output.c_str());
    FlushStringLog();
    if (!read) {
        std::remove(output.c_str());
        std::fprintf(stderr, "pelorus-rules: %s is not a rules document the engine reads (root <rules> or <rules-v2>, "
                             "more than 256 bytes, at most %zu attributes on an element, %zu levels deep)\n",
                     input.c_str(), CWISPrRulesReader::MostAttributesOnAnElement, CWISPrRulesReader::DeepestNesting);
        return 1;
    }
    return 0;
}
