#include "Md5.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using fnd::Md5;

TEST(Md5Test, KnownAnswers) {
    struct Case {
        std::string input;
        std::string hex;
    };
    const Case cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Md5::hex(c.input), c.hex) << c.input;
        EXPECT_EQ(Md5::hex(Md5::digest(c.input)), c.hex);
    }
    Md5::Digest raw = Md5::digest("abc");
    EXPECT_EQ(raw[0], 0x90);
    EXPECT_EQ(raw[15], 0x72);
}

TEST(Md5Test, PiecesGiveTheDigestOfTheWhole) {
    std::string data(5000, '\0');
    for (std::size_t i = 0; i < data.size(); ++i) {
        data[i] = static_cast<char>(i * 31 + 7);
    }
    Md5 md5;
    for (std::size_t i = 0; i < data.size(); i += 1024) {
        md5.update(std::string_view(data).substr(i, 1024));
    }
    EXPECT_EQ(Md5::hex(md5.finish()), Md5::hex(data));
    md5.update("abc");
    EXPECT_EQ(Md5::hex(md5.finish()), "900150983cd24fb0d6963f7d28e17f72") << "starts over after finish";
}

}  // namespace
