#include "HttpContentLength.h"

#include <cctype>
#include <limits>
#include <string>

#include "CHttpHeaderCollection.h"

namespace {

bool sameNameIgnoringCase(const std::string& a, const char* b)
{
    std::size_t i = 0;
    for (; i < a.size() && b[i] != '\0'; ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
    }
    return i == a.size() && b[i] == '\0';
}

}  // namespace

bool GetContentLength(const CHttpHeaderCollection& headers, std::uint64_t& length)
{
    for (const auto& [name, value] : headers) {
        if (!sameNameIgnoringCase(name, "Content-Length")) continue;
        const std::size_t end = value.find_last_not_of(" \t");
        const std::string digits = end == std::string::npos ? std::string() : value.substr(0, end + 1);
        if (digits.empty()) return false;
        std::uint64_t number = 0;
        for (const char c : digits) {
            if (!std::isdigit(static_cast<unsigned char>(c))) return false;
            const unsigned digit = static_cast<unsigned>(c - '0');
            if (number > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) return false;
            number = number * 10 + digit;
        }
        length = number;
        return true;
    }
    return false;
}
