#pragma once

#include <string>

namespace fuzz_support {

// The key table the fuzz targets encipher rules files under (the deployment's own is not theirs to
// use), as the hexadecimal text CWISPrRulesReader::SetKeyTable takes.
std::string fuzzRulesKeyHex();
// `document` enciphered under that key table, as a rules file holds it.
std::string encipherRules(std::string document);

}  // namespace fuzz_support
