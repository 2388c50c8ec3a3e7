// encipher_rules DEPLOYMENT INPUT OUTPUT: enciphers the readable rules document INPUT into OUTPUT
// with the key table of the deployment settings file DEPLOYMENT ("engine.rulesKeyTable"), as
// pelorus-rules does, but without reading the result back: the shell tests hand the program rules
// files the engine must refuse.
#include <cstdio>
#include <exception>
#include <fstream>
#include <iterator>
#include <string>

#include "CRulesCipherKey.h"
#include "CWISPrRulesReader.h"
#include "Settings.h"

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: encipher_rules DEPLOYMENT INPUT OUTPUT\n");
        return 2;
    }
    unsigned char table[CRulesCipherKey::KeyLength];
    try {
        fnd::Settings::load(argv[1]);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "encipher_rules: %s\n", error.what());
        return 1;
    }
    if (!CRulesCipherKey::FromHex(fnd::Settings::shared().stringOr("engine.rulesKeyTable", ""), table)) {
        std::fprintf(stderr, "encipher_rules: %s holds no key table\n", argv[1]);
        return 1;
    }
    std::ifstream in(argv[2], std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "encipher_rules: cannot read %s\n", argv[2]);
        return 1;
    }
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    rc4_key key = {};
    CWISPrRulesReader::prepare_key(table, CRulesCipherKey::KeyLength, &key);
    CWISPrRulesReader::rc4(reinterpret_cast<unsigned char*>(text.data()), static_cast<int>(text.size()), &key);
    std::ofstream out(argv[3], std::ios::binary | std::ios::trunc);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    if (!out.flush()) {
        std::fprintf(stderr, "encipher_rules: cannot write %s\n", argv[3]);
        return 1;
    }
    return 0;
}
