/*
 * Builds an RSA-SHA1 verifier from the Base64 text of a DER public key and checks Base64
 * signatures of texts with it. fromPublicKey must succeed before verifyString can be called on the
 * verifier it returns.
 */
#include "RsaDataVerifier.h"

#include "Base64.h"
#include "PublicKey.h"

#include <algorithm>

namespace kits {

std::unique_ptr<RsaDataVerifier> RsaDataVerifier::fromPublicKey(const std::string& spkiBase64) {
    std::string text = spkiBase64;
    // Line breaks and spaces, as in key text wrapped into lines, are dropped before decoding; the
    // signature text in verifyString is decoded without this stripping.
    std::erase_if(text, [](char c) { return c == '\n' || c == '\r' || c == ' '; });
    const auto der = fnd::Base64::decodeBytes(text);
    if (!der) return nullptr;
    sec::Result<sec::PublicKey> key = sec::PublicKey::fromDer(*der);
    if (!key) return nullptr;
    return std::make_unique<RsaDataVerifier>(std::make_unique<sec::PublicKey>(std::move(key.value())));
}

RsaDataVerifier::RsaDataVerifier(std::unique_ptr<sec::PublicKey> key) : key_(std::move(key)) {}
RsaDataVerifier::~RsaDataVerifier() = default;

bool RsaDataVerifier::verifyString(const std::string& text, const std::string& signatureBase64) const {
    const auto signature = fnd::Base64::decodeBytes(signatureBase64);
    if (!signature) return false;
    // The text's bytes are verified exactly as stored, with no re-encoding, so the signer must
    // have signed the same bytes.
    return key_->verifySha1({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()}, *signature);
}

}  // namespace kits
