#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "Result.h"

namespace sec {

// An RSA public key: PKCS#1 v1.5 encryption and RSA-SHA1 signature checks.
class PublicKey {
public:
    // From the DER form of a SubjectPublicKeyInfo holding an RSA key (the whole input must be the
    // key). Fails with ErrorCode::format for other bytes and ErrorCode::unsupported for a key that
    // is not RSA.
    static Result<PublicKey> fromDer(std::span<const std::uint8_t> subjectPublicKeyInfo);

    PublicKey(PublicKey&&) noexcept;
    PublicKey& operator=(PublicKey&&) noexcept;
    ~PublicKey();

    // The size of the modulus, and so of every encrypted block, in bytes (128 for 1024 bits).
    std::size_t blockSize() const;

    // Encrypts at most blockSize() - 11 bytes with PKCS#1 v1.5 padding into one block; longer
    // input fails with ErrorCode::param.
    Result<Bytes> encrypt(std::span<const std::uint8_t> plain) const;

    // Cuts `plain` into consecutive chunks of blockSize() - chunkReserve bytes (the last one may be
    // shorter), encrypts each into one block and concatenates the blocks in order. Empty input
    // gives an empty result. Fails as a whole when any chunk fails.
    static constexpr std::size_t chunkReserve = 12;
    Result<Bytes> encryptInChunks(std::span<const std::uint8_t> plain) const;

    // True when `signature` is the RSA PKCS#1 v1.5 signature of the SHA-1 digest of `data`.
    bool verifySha1(std::span<const std::uint8_t> data, std::span<const std::uint8_t> signature) const;

private:
    struct Impl;
    explicit PublicKey(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace sec
