#pragma once

#include <string>
#include <string_view>
#include <vector>

// Fills a partner's login body template in one pass: each "%@" takes the next value,
// percent-encoded, and "%%" stands for "%"; every other character is copied as it stands. A
// placeholder beyond the values stays empty. Values are never read as placeholders themselves, so
// text a gateway supplies cannot change the body's form.
class BRQLoginTemplate {
public:
    static std::string fill(std::string_view form, const std::vector<std::string>& values);
};
