#include "BRQNumberText.h"

#include <algorithm>
#include <charconv>
#include <limits>

namespace {

bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// The text after leading white space, with its sign taken off.
std::string_view unsignedPart(std::string_view text, bool& negative) {
    std::size_t position = 0;
    while (position < text.size() && isSpace(text[position])) ++position;
    negative = false;
    if (position < text.size() && (text[position] == '+' || text[position] == '-')) {
        negative = text[position] == '-';
        ++position;
    }
    return text.substr(position);
}

std::size_t digitCount(std::string_view text, std::size_t from) {
    std::size_t end = from;
    while (end < text.size() && isDigit(text[end])) ++end;
    return end - from;
}

}  // namespace

std::int64_t BRQNumberText::longLongValue(std::string_view text) {
    bool negative = false;
    const std::string_view digits = unsignedPart(text, negative);
    constexpr std::int64_t limit = std::numeric_limits<std::int64_t>::max();
    std::int64_t value = 0;
    for (char c : digits) {
        if (!isDigit(c)) break;
        const int digit = c - '0';
        if (value > (limit - digit) / 10) return negative ? std::numeric_limits<std::int64_t>::min() : limit;
        value = value * 10 + digit;
    }
    return negative ? -value : value;
}

int BRQNumberText::intValue(std::string_view text) {
    const std::int64_t value = longLongValue(text);
    return static_cast<int>(std::clamp<std::int64_t>(value, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

float BRQNumberText::floatValue(std::string_view text) {
    bool negative = false;
    const std::string_view rest = unsignedPart(text, negative);
    std::size_t end = digitCount(rest, 0);
    std::size_t mantissaDigits = end;
    if (end < rest.size() && rest[end] == '.') {
        const std::size_t fraction = digitCount(rest, end + 1);
        mantissaDigits += fraction;
        end += 1 + fraction;
    }
    if (mantissaDigits == 0) return 0.0f;
    if (end < rest.size() && (rest[end] == 'e' || rest[end] == 'E')) {
        std::size_t exponentStart = end + 1;
        if (exponentStart < rest.size() && (rest[exponentStart] == '+' || rest[exponentStart] == '-')) ++exponentStart;
        const std::size_t exponentDigits = digitCount(rest, exponentStart);
        if (exponentDigits > 0) end = exponentStart + exponentDigits;
    }
    double value = 0.0;
    if (std::from_chars(rest.data(), rest.data() + end, value).ec == std::errc::result_out_of_range) {
        const bool tiny = rest.substr(0, end).find("e-") != std::string_view::npos ||
                          rest.substr(0, end).find("E-") != std::string_view::npos;
        value = tiny ? 0.0 : std::numeric_limits<double>::infinity();
    }
    const float result = value > std::numeric_limits<float>::max() ? std::numeric_limits<float>::infinity()
                                                                   : static_cast<float>(value);
    return negative ? -result : result;
}
