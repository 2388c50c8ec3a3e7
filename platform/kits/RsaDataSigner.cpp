#include "RsaDataSigner.h"

#include "Base64.h"
#include "PrivateKey.h"

#include <algorithm>

namespace kits {

std::unique_ptr<RsaDataSigner> RsaDataSigner::fromPrivateKey(const std::string& pkcs8Base64) {
    std::string text = pkcs8Base64;
    std::erase_if(text, [](char c) { return c == '\n' || c == '\r' || c == ' '; });
    const auto der = fnd::Base64::decodeBytes(text);
    if (!der) return nullptr;
    sec::Result<sec::PrivateKey> key = sec::PrivateKey::fromDer(*der);
    if (!key) return nullptr;
    return std::make_unique<RsaDataSigner>(std::make_unique<sec::PrivateKey>(std::move(key.value())));
}

RsaDataSigner::RsaDataSigner(std::unique_ptr<sec::PrivateKey> key) : key_(std::move(key)) {}
RsaDataSigner::~RsaDataSigner() = default;

std::optional<std::string> RsaDataSigner::signString(const std::string& text) const {
    const sec::Result<sec::Bytes> signature =
        key_->signSha1({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
    if (!signature) return std::nullopt;
    return fnd::Base64::encode(signature.value());
}

}  // namespace kits
