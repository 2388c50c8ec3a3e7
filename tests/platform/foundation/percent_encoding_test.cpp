#include "PercentEncoding.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using fnd::PercentEncoding;

TEST(PercentEncodingTest, EscapesReservedAndIllegalCharacters) {
    struct Case {
        std::string text;
        std::string encoded;
    };
    const Case cases[] = {
        {"AZaz09-._~", "AZaz09-._~"},
        {"!*'();:@&=+$,/?%#[]", "%21%2A%27%28%29%3B%3A%40%26%3D%2B%24%2C%2F%3F%25%23%5B%5D"},
        {" \"<>\\^`{|}", "%20%22%3C%3E%5C%5E%60%7B%7C%7D"},
        {"a b&c=d", "a%20b%26c%3Dd"},
        {"\n\t\x7F", "%0A%09%7F"},
        {"中", "%E4%B8%AD"},
        {std::string("\0\xFF", 2), "%00%FF"},
        {"", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PercentEncoding::encode(c.text), c.encoded) << c.text;
        EXPECT_EQ(PercentEncoding::decode(c.encoded), c.text) << c.encoded;
    }
}

TEST(PercentEncodingTest, DecodingRefusesBrokenEscapes) {
    EXPECT_EQ(PercentEncoding::decode("a+b%2b%2B%e4%b8%ad"), "a+b++中");
    for (const char* text : {"%", "%2", "a%zz", "%G0", "100%"}) {
        EXPECT_FALSE(PercentEncoding::decode(text)) << text;
    }
}

}  // namespace
