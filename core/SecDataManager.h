#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace sec {
class PublicKey;
}

// Encrypts payment-service request bodies with the RSA public key of the bundle's certificate
// "zentravo.puk": PKCS#1 v1.5 blocks of the key's block size, each carrying at most the block size
// less 12 bytes, concatenated. The key is loaded once per process.
class SecDataManager {
public:
    static SecDataManager& sharedManager();

    // The encrypted body (empty for an empty input); nothing when the certificate gives no usable
    // key or a chunk does not encrypt, so nothing goes out unencrypted.
    std::optional<std::string> getSecretData(std::string_view plain);
    // The shared key, loaded on first use; null when the certificate gives none.
    const sec::PublicKey* getPublicKey();

    // Reads the public key of the bundle's "zentravo.puk" (a zlib stream of a DER certificate);
    // null, with the cause logged, when there is none to use.
    static std::unique_ptr<sec::PublicKey> readPublicKey();

    ~SecDataManager();
    SecDataManager(const SecDataManager&) = delete;
    SecDataManager& operator=(const SecDataManager&) = delete;

private:
    SecDataManager();

    std::once_flag keyLoaded_;
    std::unique_ptr<sec::PublicKey> publicKey_;
};
