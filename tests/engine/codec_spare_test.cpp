#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AES.h"
#include "CBase64Coding.h"

namespace engine_test {
namespace {

std::string encode(const std::string& input)
{
    std::vector<char> output(input.size() * 2 + 8);
    CBase64Coding coder;
    EXPECT_TRUE(coder.Encode(reinterpret_cast<const unsigned char*>(input.data()),
                             static_cast<int>(input.size()), output.data()));
    return output.data();
}

std::vector<unsigned char> fromHex(const std::string& hex)
{
    std::vector<unsigned char> bytes;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) bytes.push_back(static_cast<unsigned char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return bytes;
}

TEST(Base64Test, EncodesTheStandardVectors)
{
    const struct {
        const char* in;
        const char* out;
    } cases[] = {{"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foob", "Zm9vYg=="},
                 {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"}, {"\xff\xfe\x3e", "//4+"}};
    for (const auto& c : cases) EXPECT_EQ(c.out, encode(c.in)) << c.in;
}

TEST(Base64Test, BreaksTheLineAfterEvery72Characters)
{
    const std::string full = encode(std::string(54, 'a'));
    EXPECT_EQ(74u, full.size());
    EXPECT_EQ("\r\n", full.substr(72));

    const std::string longer = encode(std::string(57, 'a'));
    EXPECT_EQ(72 + 2 + 4u, longer.size());
    EXPECT_EQ(full.substr(0, 72), longer.substr(0, 72));
    EXPECT_EQ("\r\nYWFh", longer.substr(72));

    const std::string twoLines = encode(std::string(108, 'a'));
    EXPECT_EQ(2 * 74u, twoLines.size());
    EXPECT_EQ("\r\n", twoLines.substr(146));
}

TEST(AesTest, EncryptsAndDecryptsTheFips197Examples)
{
    const std::string plain = "00112233445566778899aabbccddeeff";
    const struct {
        const char* key;
        const char* cipher;
    } cases[] = {
        {"000102030405060708090a0b0c0d0e0f", "69c4e0d86a7b0430d8cdb78070b4c55a"},
        {"000102030405060708090a0b0c0d0e0f1011121314151617", "dda97ca4864cdfe06eaf70a0ec0d7191"},
        {"000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f",
         "8ea2b7ca516745bfeafc49904b496089"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        const auto key = fromHex(c.key);
        const auto in = fromHex(plain);
        const auto expected = fromHex(c.cipher);

        AES encryptor;
        ASSERT_EQ(1, encryptor.setMode(key.data(), static_cast<int>(key.size()), 16, false));
        unsigned char out[16] = {};
        encryptor.cipher(in.data(), out);
        EXPECT_EQ(expected, std::vector<unsigned char>(out, out + 16));

        AES decryptor;
        ASSERT_EQ(1, decryptor.setMode(key.data(), static_cast<int>(key.size()), 16, true));
        unsigned char back[16] = {};
        decryptor.invCipher(out, back);
        EXPECT_EQ(in, std::vector<unsigned char>(back, back + 16));
    }
}

TEST(AesTest, RefusesOtherKeyAndBlockSizes)
{
    const unsigned char key[32] = {};
    AES aes;
    EXPECT_EQ(-1, aes.setMode(key, 20, 16, false));
    EXPECT_EQ(-1, aes.setMode(key, 16, 20, false));
    EXPECT_EQ(-1, aes.setMode(key, 16, 32, false));  // larger Rijndael blocks are not offered

    // Not set up: nothing is written.
    unsigned char out[16] = {7};
    aes.cipher(key, out);
    EXPECT_EQ(7, out[0]);
}

}  // namespace
}  // namespace engine_test
