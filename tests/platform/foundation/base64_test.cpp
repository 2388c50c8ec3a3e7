#include "Base64.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using fnd::Base64;

TEST(Base64Test, KnownAnswersRoundTrip) {
    struct Case {
        std::string bytes;
        std::string text;
    };
    const Case cases[] = {
        {"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},           {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"},
        {std::string("\0\xFF\xFE\x80", 4), "AP/+gA=="},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Base64::encode(c.bytes), c.text);
        EXPECT_EQ(Base64::decode(c.text), c.bytes) << c.text;
    }
    std::vector<std::uint8_t> bytes{0xFB, 0xFF};
    EXPECT_EQ(Base64::encode(bytes), "+/8=");
    EXPECT_EQ(Base64::decodeBytes("+/8="), bytes);
}

TEST(Base64Test, DecodingSkipsLineBreaksAndAcceptsMissingPadding) {
    EXPECT_EQ(Base64::decode("Zm9v\r\nYmFy\n"), "foobar");
    EXPECT_EQ(Base64::decode(" Zm9v YmE= \t"), "fooba");
    EXPECT_EQ(Base64::decode("Zm9vYmE"), "fooba");
    EXPECT_EQ(Base64::decode("Zg"), "f");
    EXPECT_EQ(Base64::decode("Zg=\n="), "f");

    std::string bytes;
    for (int i = 0; i < 300; ++i) {
        bytes += static_cast<char>(i * 37);
    }
    std::string text = Base64::encode(bytes);
    std::string wrapped;
    for (std::size_t i = 0; i < text.size(); i += 64) {
        wrapped += text.substr(i, 64) + "\n";
    }
    EXPECT_EQ(Base64::decode(wrapped), bytes);
}

TEST(Base64Test, BadInputIsReported) {
    for (const char* text : {"Zm9v!", "Zm-v", "Z", "Zm9vY", "=Zm9", "Zm==9v", "Zm9v=", "Zg===", "Zm8=Zm8=", "Zg=",
                             "\xC3\xA9"}) {
        std::string error;
        EXPECT_FALSE(Base64::decode(text, &error)) << text;
        EXPECT_FALSE(error.empty()) << text;
        EXPECT_FALSE(Base64::decodeBytes(text)) << text;
    }
}

}  // namespace
