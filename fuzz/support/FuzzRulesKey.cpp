#include "FuzzRulesKey.h"

#include "CRulesCipherKey.h"
#include "CWISPrRulesReader.h"

#include <cstdio>
#include <cstdlib>

namespace fuzz_support {

std::string fuzzRulesKeyHex() {
    std::string hex;
    for (int i = 0; i < CRulesCipherKey::KeyLength; ++i) {
        char pair[3];
        std::snprintf(pair, sizeof pair, "%02x", (i * 151 + 7) & 0xFF);
        hex += pair;
    }
    return hex;
}

std::string encipherRules(std::string document) {
    unsigned char table[CRulesCipherKey::KeyLength];
    if (!CRulesCipherKey::FromHex(fuzzRulesKeyHex(), table)) std::abort();
    rc4_key key = {};
    CWISPrRulesReader::prepare_key(table, CRulesCipherKey::KeyLength, &key);
    CWISPrRulesReader::rc4(reinterpret_cast<unsigned char*>(document.data()), static_cast<int>(document.size()), &key);
    return document;
}

}  // namespace fuzz_support
