// pelorus-rules: enciphers a readable rules XML document into the engine's rules file with the
// key table of the deployment settings, then reads the result back with the engine's reader.
//
//   pelorus-rules [--deployment FILE] INPUT.xml OUTPUT.dat

#include <cstdio>
#include <exception>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "CRulesCipherKey.h"
#include "CWISPrRulesReaderExt.h"
#include "Settings.h"

namespace {

constexpr const char* kKeyTableSetting = "engine.rulesKeyTable";

int usage()
{
    std::fprintf(stderr, "usage: pelorus-rules [--deployment FILE] INPUT.xml OUTPUT.dat\n");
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

}  // namespace

int main(int argc, char** argv)
{
    std::vector<std::string> arguments(argv + 1, argv + argc);
    std::string deployment;
    if (arguments.size() == 4 && arguments[0] == "--deployment") {
        deployment = arguments[1];
        arguments.erase(arguments.begin(), arguments.begin() + 2);
    }
    if (arguments.size() != 2) return usage();
    const std::string& input = arguments[0];
    const std::string& output = arguments[1];

    std::string keyTable;
    try {
        if (!deployment.empty()) fnd::Settings::load(deployment);
        keyTable = fnd::Settings::shared().stringOr(kKeyTableSetting, "");
    } catch (const std::exception& error) {
        std::fprintf(stderr, "pelorus-rules: %s\n", error.what());
        return 1;
    }
    unsigned char table[CRulesCipherKey::KeyLength];
    if (!CRulesCipherKey::FromHex(keyTable, table)) {
        std::fprintf(stderr, "pelorus-rules: the deployment settings hold no valid \"%s\" (512 hexadecimal characters)\n",
                     kKeyTableSetting);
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

    CWISPrRulesReaderExt reader;
    reader.SetKeyTable(keyTable);
    if (!reader.SetRulesFile(output.c_str())) {
        std::remove(output.c_str());
        std::fprintf(stderr, "pelorus-rules: %s is not a rules document the engine reads "
                             "(root <rules> or <rules-v2>, more than 256 bytes)\n", input.c_str());
        return 1;
    }
    return 0;
}
