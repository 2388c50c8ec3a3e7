#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace fuzz_support {

// A fuzz input read as `count` texts: the bytes up to its first NUL, up to its second, and so on;
// the last text runs to the end, and texts the input lacks are empty.
inline std::vector<std::string_view> fieldsAtNul(const std::uint8_t* data, std::size_t size, std::size_t count) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    std::vector<std::string_view> fields;
    std::size_t start = 0;
    while (fields.size() + 1 < count) {
        const std::size_t nul = input.find('\0', start);
        if (nul == std::string_view::npos) break;
        fields.push_back(input.substr(start, nul - start));
        start = nul + 1;
    }
    fields.push_back(input.substr(start));
    fields.resize(count);
    return fields;
}

}  // namespace fuzz_support
