#pragma once

#include <memory>
#include <optional>
#include <string>

namespace sec {
class PrivateKey;
}

namespace kits {

// The payment client kit's signer: RSA with SHA-1 under a private key given as the Base64 text of
// its PKCS#8 form (line breaks allowed). The signature is the Base64 text of the signature bytes.
class RsaDataSigner {
public:
    // Nothing when the text is no RSA private key.
    static std::unique_ptr<RsaDataSigner> fromPrivateKey(const std::string& pkcs8Base64);
    ~RsaDataSigner();

    // The signature of `text`; nothing when signing fails.
    std::optional<std::string> signString(const std::string& text) const;

    explicit RsaDataSigner(std::unique_ptr<sec::PrivateKey> key);

private:
    std::unique_ptr<sec::PrivateKey> key_;
};

}  // namespace kits
