#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "Result.h"

namespace sec {

// Symmetric block ciphers in CBC mode with PKCS#7 padding: AES-128 (16-byte key and IV) and
// three-key 3DES, EDE3 (24-byte key, 8-byte IV).
class Cryptor {
public:
    enum class Algorithm { aes128, tripleDes };

    static std::size_t keySize(Algorithm algorithm);
    static std::size_t blockSize(Algorithm algorithm);

    // Fails with ErrorCode::param for a key or IV of the wrong size.
    static Result<Bytes> encrypt(Algorithm algorithm, std::span<const std::uint8_t> key,
                                 std::span<const std::uint8_t> iv, std::span<const std::uint8_t> plain);
    // Fails with ErrorCode::param for a key or IV of the wrong size, ErrorCode::alignment for
    // ciphertext that is not a whole number of blocks and ErrorCode::decode when the padding (or
    // the padding block itself, for empty input) is missing or wrong.
    static Result<Bytes> decrypt(Algorithm algorithm, std::span<const std::uint8_t> key,
                                 std::span<const std::uint8_t> iv, std::span<const std::uint8_t> cipher);
};

}  // namespace sec
