/*
 * Checks TextHash as the tests use it: equal texts hash alike and near-equal ones differ, the hash
 * of a joined text is rebuilt from its parts' hashes and a power of the base, and every object
 * draws its own base. The add, subtract and multiply helpers work on values modulo 2^61 - 1.
 */
#include "TextHash.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using fnd::TextHash;

TEST(TextHashTest, EqualTextsHashAlikeAndNearlyEqualOnesDoNot) {
    TextHash hash;
    // A text built from two pieces hashes like the same text written whole, so the hash depends
    // only on the bytes.
    EXPECT_EQ(hash.of("<!--a-->"), hash.of(std::string("<!--") + "a-->"));
    // Texts that differ in one byte, its place, a zero byte or their length.
    const std::string texts[] = {"", std::string(1, '\0'), std::string(2, '\0'), "a", "b", "ab", "ba", "aa",
                                 "<!--a-->", "<!--b-->", "<!--a--->"};
    // Every ordered pair of distinct texts is checked, so a collision is reported in both orders
    // with both texts named.
    for (const std::string& one : texts) {
        for (const std::string& other : texts) {
            if (one != other) {
                EXPECT_NE(hash.of(one), hash.of(other)) << "\"" << one << "\" and \"" << other << "\"";
            }
        }
    }
}

TEST(TextHashTest, HashesOfPartsMakeTheHashOfTheWhole) {
    TextHash hash;
    const std::string first = "<WISPAccessGatewayParam>";
    const std::string second = "</WISPAccessGatewayParam>";
    // Joining rule: first is 24 bytes, so of(first + second) = of(first) + of(second) * power(24);
    // the second part's hash is shifted by the base raised to the first part's length.
    EXPECT_EQ(hash.of(first + second),
              TextHash::add(hash.of(first), TextHash::multiply(hash.of(second), hash.power(static_cast<long>(first.size())))));
    // A negative exponent gives the inverse power: base^n * base^-n = 1, for small and large n
    // alike.
    for (long exponent : {1L, 7L, 1000L, 5000L}) {
        EXPECT_EQ(TextHash::multiply(hash.power(exponent), hash.power(-exponent)), 1u) << exponent;
    }
    // add and subtract undo each other on real hash values, not only on small numbers.
    EXPECT_EQ(TextHash::subtract(TextHash::add(hash.of(first), hash.of(second)), hash.of(second)), hash.of(first));
    // Arithmetic modulo 2^61 - 1 at its edge: (-1) * (-1) = 1, (-1) + 1 = 0, 0 - 1 = -1.
    constexpr TextHash::Value kMinusOne = (TextHash::Value{1} << 61) - 2;
    EXPECT_EQ(TextHash::multiply(kMinusOne, kMinusOne), 1u);
    EXPECT_EQ(TextHash::add(kMinusOne, 1), 0u);
    EXPECT_EQ(TextHash::subtract(0, 1), kMinusOne);
}

// Two fresh objects give different power(1), which is their base; the test can fail by chance at
// the odds the comment gives.
TEST(TextHashTest, EachObjectDrawsItsOwnBase) {
    // Two bases alike by chance: about one in 2^61.
    EXPECT_NE(TextHash().power(1), TextHash().power(1));
}

}  // namespace
