#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace sec {
class PublicKey;
}

// Encrypts payment-service request bodies with the RSA public key of the bundle's certificate
// "zentravo.puk": PKCS#1 v1.5 blocks of the key's block size, each carrying at most the block size
// less 12 bytes, concatenated. The key is parsed once per bundle location and shared with the
// service envelopes (Capi).
class SecDataManager {
public:
    static SecDataManager& sharedManager();

    // The encrypted body (empty for an empty input); nothing when the certificate gives no usable
    // key or a chunk does not encrypt, so nothing goes out unencrypted.
    std::optional<std::string> getSecretData(std::string_view plain);
    // The key of the main bundle's "zentravo.puk" (a zlib stream of a DER certificate), parsed on
    // first use and again only when the bundle moves; null, with the cause logged, when there is
    // none to use. Any thread.
    static std::shared_ptr<const sec::PublicKey> bundleKey();

    ~SecDataManager();
    SecDataManager(const SecDataManager&) = delete;
    SecDataManager& operator=(const SecDataManager&) = delete;

private:
    SecDataManager();

    static std::unique_ptr<sec::PublicKey> readPublicKey();
};
