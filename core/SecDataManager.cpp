#include "SecDataManager.h"

#include "Bundle.h"
#include "Certificate.h"
#include "FileManager.h"
#include "Log.h"
#include "PublicKey.h"

#include <mutex>
#include <span>

SecDataManager& SecDataManager::sharedManager() {
    static SecDataManager manager;
    return manager;
}

SecDataManager::SecDataManager() = default;
SecDataManager::~SecDataManager() = default;

std::unique_ptr<sec::PublicKey> SecDataManager::readPublicKey() {
    const std::optional<std::string> path = fnd::Bundle::main().pathForResource("zentravo", "puk");
    if (!path) {
        fnd::Log::error("the bundle has no zentravo.puk");
        return nullptr;
    }
    std::string error;
    const std::optional<std::vector<std::uint8_t>> compressed = fnd::FileManager::readBytes(*path, &error);
    if (!compressed) {
        fnd::Log::error(error);
        return nullptr;
    }
    sec::Result<sec::Certificate> certificate = sec::Certificate::fromCompressedDer(*compressed);
    if (!certificate) {
        fnd::Log::error("zentravo.puk holds no certificate: " + certificate.error().message);
        return nullptr;
    }
    sec::Result<sec::PublicKey> key = certificate.value().publicKey();
    if (!key) {
        fnd::Log::error("the key of zentravo.puk cannot be used: " + key.error().message);
        return nullptr;
    }
    return std::make_unique<sec::PublicKey>(std::move(key).value());
}

std::shared_ptr<const sec::PublicKey> SecDataManager::bundleKey() {
    static std::mutex mutex;
    static std::string keyBundle;
    static std::shared_ptr<const sec::PublicKey> key;
    std::lock_guard lock(mutex);
    const std::string& bundle = fnd::Bundle::main().path();
    if (!key || keyBundle != bundle) {
        key = readPublicKey();
        keyBundle = bundle;
    }
    return key;
}

std::optional<std::string> SecDataManager::getSecretData(std::string_view plain) {
    const std::shared_ptr<const sec::PublicKey> key = bundleKey();
    if (!key) return std::nullopt;
    sec::Result<sec::Bytes> blocks =
        key->encryptInChunks({reinterpret_cast<const std::uint8_t*>(plain.data()), plain.size()});
    if (!blocks) {
        fnd::Log::error("payment request not encrypted: " + blocks.error().message);
        return std::nullopt;
    }
    return std::string(blocks.value().begin(), blocks.value().end());
}
