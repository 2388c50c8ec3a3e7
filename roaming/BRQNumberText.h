#pragma once

#include <cstdint>
#include <string_view>

// Decimal text-to-number conversion as the roaming databases store numbers: leading white space is
// skipped, an optional sign and the digits are read, whatever follows is ignored; a text that does
// not begin with a number reads 0. Values beyond the type's range read as its largest or smallest.
class BRQNumberText {
public:
    static int intValue(std::string_view text);
    static std::int64_t longLongValue(std::string_view text);
    // Also reads a fraction and an exponent.
    static float floatValue(std::string_view text);
};
