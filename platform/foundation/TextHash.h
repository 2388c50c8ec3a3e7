#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace fnd {

// Polynomial hashes of byte strings modulo the prime 2^61 - 1, for readers that find texts again
// by their hashes instead of searching for them. Each object draws its own base at random, so no
// input can be made to collide on purpose. Equal texts hash alike; two different texts of the same
// length hash alike with a chance below length / 2^61, so a reader that must be exact compares the
// texts once their hashes match.
class TextHash {
public:
    using Value = std::uint64_t;

    TextHash();

    // The sum of weight(text[i]) * base^i.
    Value of(std::string_view text);
    // base^exponent, for a negative exponent through the base's inverse; the powers asked for are
    // kept.
    Value power(long exponent);

    // A byte's weight: never 0, so that texts of zero bytes differ by their length.
    static Value weight(char c) { return static_cast<unsigned char>(c) + Value{1}; }
    static Value add(Value a, Value b);
    static Value subtract(Value a, Value b);
    static Value multiply(Value a, Value b);

private:
    Value base_ = 0;
    Value inverse_ = 0;
    std::vector<Value> up_{1};    // base^0, base^1, ...
    std::vector<Value> down_{1};  // base^0, base^-1, ...
};

}  // namespace fnd
