#include "Cryptor.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Fixtures.h"

// The known answers come from the openssl command line (see fixtures/make-fixtures.sh), one
// line per cipher for each NAME:
//   openssl enc -aes-128-cbc -K 000102030405060708090a0b0c0d0e0f -iv f0e1d2c3b4a5968778695a4b3c2d1e0f -in NAME.txt -out NAME.aes128cbc
//   openssl enc -des-ede3-cbc -K 303132333435363738394142434445463031323334353637 -iv 0102030405060708 -in NAME.txt -out NAME.des3cbc
// (the 3DES key is the 24 ASCII characters "0123456789ABCDEF01234567").

namespace sec {
namespace {

using test::bytes;
using test::fixture;
using Algorithm = Cryptor::Algorithm;

struct Cipher {
    Algorithm algorithm;
    Bytes key;
    Bytes iv;
    std::string suffix;
};

Cipher aes() {
    return {Algorithm::aes128,
            {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0a, 0x0b, 0x0c, 0x0d, 0x0e, 0x0f},
            {0xf0, 0xe1, 0xd2, 0xc3, 0xb4, 0xa5, 0x96, 0x87, 0x78, 0x69, 0x5a, 0x4b, 0x3c, 0x2d, 0x1e, 0x0f},
            ".aes128cbc"};
}

Cipher tripleDes() {
    return {Algorithm::tripleDes, bytes("0123456789ABCDEF01234567"), {1, 2, 3, 4, 5, 6, 7, 8}, ".des3cbc"};
}

class CryptorKnownAnswers : public ::testing::TestWithParam<std::tuple<bool, std::string>> {
protected:
    Cipher cipher() const { return std::get<0>(GetParam()) ? aes() : tripleDes(); }
    std::string name() const { return std::get<1>(GetParam()); }
};

TEST_P(CryptorKnownAnswers, EncryptsToTheOpensslOutputAndDecryptsItBack) {
    const Cipher c = cipher();
    const Bytes plain = fixture(name() + ".txt");
    const Bytes expected = fixture(name() + c.suffix);

    auto encrypted = Cryptor::encrypt(c.algorithm, c.key, c.iv, plain);
    ASSERT_TRUE(encrypted) << encrypted.error().message;
    EXPECT_EQ(encrypted.value(), expected);

    auto decrypted = Cryptor::decrypt(c.algorithm, c.key, c.iv, expected);
    ASSERT_TRUE(decrypted) << decrypted.error().message;
    EXPECT_EQ(decrypted.value(), plain);
}

// Empty input and input of exactly one block both get a whole padding block.
INSTANTIATE_TEST_SUITE_P(AesAndTripleDes, CryptorKnownAnswers,
                         ::testing::Combine(::testing::Bool(),
                                            ::testing::ValuesIn(std::vector<std::string>{"empty", "short", "block16", "json"})),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param) ? "Aes128_" : "TripleDes_") +
                                    std::get<1>(info.param);
                         });

// One cipher block of filler ending in `tail`.
Bytes blockEndingWith(std::size_t block, std::initializer_list<std::uint8_t> tail) {
    Bytes plain(block - tail.size(), 'x');
    plain.insert(plain.end(), tail);
    return plain;
}

// A ciphertext whose last block deciphers to the given plain block: the first block of the
// encryption of `plainBlock` followed by anything.
Bytes cipherOfUnpaddedBlock(const Cipher& c, const Bytes& plainBlock) {
    Bytes cipher = Cryptor::encrypt(c.algorithm, c.key, c.iv, plainBlock).value();
    cipher.resize(plainBlock.size());
    return cipher;
}

TEST(Cryptor, RefusesBadInputWithTheMatchingError) {
    for (const Cipher& c : {aes(), tripleDes()}) {
        SCOPED_TRACE(c.suffix);
        const std::size_t block = Cryptor::blockSize(c.algorithm);
        const Bytes cipher = fixture("json" + c.suffix);
        Bytes longKey = c.key;
        longKey.push_back(0);
        Bytes truncated(cipher.begin(), cipher.end() - 1);
        const Bytes zeroPadByte = blockEndingWith(block, {0x00});
        const Bytes oversizedPadByte = blockEndingWith(block, {static_cast<std::uint8_t>(block + 1)});
        const Bytes inconsistentPad = blockEndingWith(block, {2, 3, 3});

        struct Case {
            const char* what;
            Bytes key, iv, cipher;
            ErrorCode expected;
        };
        const Case cases[] = {
            {"short key", Bytes(c.key.begin(), c.key.end() - 1), c.iv, cipher, ErrorCode::param},
            {"long key", longKey, c.iv, cipher, ErrorCode::param},
            {"short IV", c.key, Bytes(c.iv.begin(), c.iv.end() - 1), cipher, ErrorCode::param},
            {"no IV", c.key, {}, cipher, ErrorCode::param},
            {"ciphertext cut by a byte", c.key, c.iv, truncated, ErrorCode::alignment},
            {"empty ciphertext", c.key, c.iv, {}, ErrorCode::decode},
            {"pad byte 0", c.key, c.iv, cipherOfUnpaddedBlock(c, zeroPadByte), ErrorCode::decode},
            {"pad byte above block", c.key, c.iv, cipherOfUnpaddedBlock(c, oversizedPadByte), ErrorCode::decode},
            {"pad bytes that differ", c.key, c.iv, cipherOfUnpaddedBlock(c, inconsistentPad), ErrorCode::decode},
        };
        for (const Case& k : cases) {
            auto result = Cryptor::decrypt(c.algorithm, k.key, k.iv, k.cipher);
            ASSERT_FALSE(result) << k.what;
            EXPECT_EQ(result.error().code, k.expected) << k.what << ": " << result.error().message;
        }
        EXPECT_EQ(Cryptor::encrypt(c.algorithm, longKey, c.iv, bytes("x")).error().code, ErrorCode::param);
    }
}

TEST(Cryptor, DecryptingUnderAnotherKeyIsAnErrorNotGarbage) {
    for (const Cipher& c : {aes(), tripleDes()}) {
        Bytes otherKey = c.key;
        otherKey[0] ^= 0x55;
        auto result = Cryptor::decrypt(c.algorithm, otherKey, c.iv, fixture("json" + c.suffix));
        ASSERT_FALSE(result) << c.suffix;
        EXPECT_EQ(result.error().code, ErrorCode::decode);
    }
}

}  // namespace
}  // namespace sec
