#pragma once

#include <memory>
#include <string>

namespace sec {
class PublicKey;
}

namespace kits {

// The payment client kit's verifier: checks an RSA-SHA1 signature (Base64 text) of a text with a
// public key given as the Base64 text of its DER SubjectPublicKeyInfo.
class RsaDataVerifier {
public:
    // Nothing when the text is no RSA public key.
    static std::unique_ptr<RsaDataVerifier> fromPublicKey(const std::string& spkiBase64);
    ~RsaDataVerifier();

    bool verifyString(const std::string& text, const std::string& signatureBase64) const;

    explicit RsaDataVerifier(std::unique_ptr<sec::PublicKey> key);

private:
    std::unique_ptr<sec::PublicKey> key_;
};

}  // namespace kits
