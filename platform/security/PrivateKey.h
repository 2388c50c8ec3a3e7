#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

#include "Result.h"

namespace sec {

// An RSA private key: RSA-SHA1 signing and PKCS#1 v1.5 decryption.
class PrivateKey {
public:
    // From DER: a PKCS#8 PrivateKeyInfo (or a PKCS#1 RSAPrivateKey). The whole input must be the
    // key. Fails with ErrorCode::format for other bytes and ErrorCode::unsupported for a key that
    // is not RSA.
    static Result<PrivateKey> fromDer(std::span<const std::uint8_t> der);
    // From PEM ("BEGIN PRIVATE KEY" or "BEGIN RSA PRIVATE KEY"); encrypted keys are refused.
    static Result<PrivateKey> fromPem(std::string_view pem);

    PrivateKey(PrivateKey&&) noexcept;
    PrivateKey& operator=(PrivateKey&&) noexcept;
    ~PrivateKey();

    // The size of the modulus in bytes.
    std::size_t blockSize() const;

    // The RSA PKCS#1 v1.5 signature of the SHA-1 digest of `data` (blockSize() bytes).
    Result<Bytes> signSha1(std::span<const std::uint8_t> data) const;

    // Decrypts one PKCS#1 v1.5 block of blockSize() bytes.
    Result<Bytes> decrypt(std::span<const std::uint8_t> block) const;
    // Decrypts consecutive blocks and concatenates their contents (the reverse of
    // PublicKey::encryptInChunks). Input that is not a whole number of blocks fails with
    // ErrorCode::alignment.
    Result<Bytes> decryptBlocks(std::span<const std::uint8_t> blocks) const;

private:
    struct Impl;
    explicit PrivateKey(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace sec
