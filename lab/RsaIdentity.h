#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace lab {

// An RSA key pair with its X.509 certificate, as a peer that owns the private key sees it:
// the lab's fakes decrypt what a client encrypted with the public key and verify its signatures.
// Made by LabCA::issueRsaIdentity.
class RsaIdentity {
public:
    struct Material {
        std::string privateKeyPem;   // PKCS#8, unencrypted
        std::string publicKeyPem;    // SubjectPublicKeyInfo
        std::string certificatePem;
        std::string certificateDer;  // raw DER bytes
        std::string privateKeyFile;
        std::string certificatePemFile;
        std::string certificateDerFile;
    };

    explicit RsaIdentity(Material material);
    ~RsaIdentity();
    RsaIdentity(RsaIdentity&&) noexcept;
    RsaIdentity& operator=(RsaIdentity&&) noexcept;

    const Material& material() const;
    // The keys as deployment settings hold them: the Base64 lines of the PEM text, joined without
    // its header, footer and line breaks.
    std::string privateKeyBase64() const;
    std::string publicKeyBase64() const;
    // Modulus size in bytes: the size of one encrypted block.
    int blockSize() const;

    // Decrypts one PKCS#1 v1.5 block; empty when the block does not decrypt.
    std::optional<std::string> decrypt(std::string_view block) const;
    // Encrypts with the public key (PKCS#1 v1.5), for tests that need a known ciphertext.
    std::string encrypt(std::string_view plain) const;
    // Checks an RSA-SHA1 (PKCS#1 v1.5) signature over `data`.
    bool verifySha1(std::string_view data, std::string_view signature) const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace lab
