#pragma once

#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

#include "Result.h"

namespace sec::test {

// The bytes of a file in this test folder's fixtures (made by fixtures/make-fixtures.sh).
inline Bytes fixture(const std::string& name) {
    const std::string path = std::string(TIVORO_SOURCE_DIR) + "/tests/platform/security/fixtures/" + name;
    std::ifstream file(path, std::ios::binary);
    if (!file) throw std::runtime_error("missing fixture " + path);
    return Bytes(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

inline Bytes bytes(const std::string& text) { return Bytes(text.begin(), text.end()); }

}  // namespace sec::test
