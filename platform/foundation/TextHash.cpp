/*
 * Polynomial hashing modulo the prime 2^61 - 1, with a base drawn per object. The constructor
 * draws the base and finds its inverse as base^(kModulus - 2). power() extends cached tables of
 * base powers or inverse powers on demand. of() sums each byte's weight times the power of its
 * position.
 */
#include "TextHash.h"

#include <random>

namespace fnd {

namespace {

constexpr TextHash::Value kModulus = (TextHash::Value{1} << 61) - 1;

TextHash::Value raised(TextHash::Value base, TextHash::Value exponent) {
    TextHash::Value result = 1;
    for (; exponent != 0; exponent >>= 1, base = TextHash::multiply(base, base)) {
        if (exponent & 1) result = TextHash::multiply(result, base);
    }
    return result;
}

}  // namespace

TextHash::TextHash() {
    std::random_device device;
    const Value drawn = (Value{device()} << 32) | device();
    // The base lies in [256, kModulus - 257]: never 0 or 1, so its powers do not collapse and its
    // inverse exists.
    base_ = 256 + drawn % (kModulus - 512);
    inverse_ = raised(base_, kModulus - 2);
}

TextHash::Value TextHash::of(std::string_view text) {
    Value hash = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        hash = add(hash, multiply(weight(text[i]), power(static_cast<long>(i))));
    }
    return hash;
}

TextHash::Value TextHash::power(long exponent) {
    std::vector<Value>& powers = exponent >= 0 ? up_ : down_;
    const Value step = exponent >= 0 ? base_ : inverse_;
    const auto at = static_cast<std::size_t>(exponent >= 0 ? exponent : -exponent);
    while (powers.size() <= at) powers.push_back(multiply(powers.back(), step));
    return powers[at];
}

TextHash::Value TextHash::add(Value a, Value b) {
    const Value sum = a + b;
    return sum >= kModulus ? sum - kModulus : sum;
}

TextHash::Value TextHash::subtract(Value a, Value b) {
    return a >= b ? a - b : a + kModulus - b;
}

TextHash::Value TextHash::multiply(Value a, Value b) {
    const unsigned __int128 product = static_cast<unsigned __int128>(a) * b;
    // Because 2^61 is 1 modulo the prime, the bits above 61 are added to the low 61; a second fold
    // and one subtraction bring the value below kModulus.
    Value folded = static_cast<Value>(product & kModulus) + static_cast<Value>(product >> 61);
    folded = (folded & kModulus) + (folded >> 61);
    return folded >= kModulus ? folded - kModulus : folded;
}

}  // namespace fnd
