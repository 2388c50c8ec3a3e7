#pragma once

#include <string>
#include <string_view>

namespace lab {

// gzip encoding of answer bodies (zlib).
class Gzip {
public:
    static std::string compress(std::string_view data);
    static std::string decompress(std::string_view data);
};

} // namespace lab
