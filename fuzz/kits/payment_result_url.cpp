// A payment result the payment client returns as an address opened in the application
// (kits::PaymentResult::fromURL) and the check of its signature against the client's public key
// (kits::RsaDataVerifier), as the application reads it.
//
// Input: the first byte picks the form. Even: the rest is the address. Odd: the rest is a result
// text, signed here with the client's key and put in an address as the client does; it must read
// back whole and verify, and must not verify once its text is changed.
#include "PaymentResult.h"
#include "RsaDataSigner.h"
#include "RsaDataVerifier.h"

#include "PercentEncoding.h"

#include "LabCA.h"
#include "RsaIdentity.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace {

std::unique_ptr<kits::RsaDataSigner> signer;
std::unique_ptr<kits::RsaDataVerifier> verifier;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    const lab::RsaIdentity client = lab::LabCA::shared().issueRsaIdentity("fuzz payment client", 1024);
    signer = kits::RsaDataSigner::fromPrivateKey(client.privateKeyBase64());
    verifier = kits::RsaDataVerifier::fromPublicKey(client.publicKeyBase64());
    if (!signer || !verifier) __builtin_trap();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    std::string url(reinterpret_cast<const char*>(data + 1), size - 1);
    std::string signedText;
    if ((data[0] & 1) != 0) {
        signedText = url;
        const std::optional<std::string> signature = signer->signString(signedText);
        if (!signature) __builtin_trap();
        url = "tivorowifiAlipay://safepay/?resultStatus=9000&result=" + fnd::PercentEncoding::encode(signedText) +
              "&sign=" + fnd::PercentEncoding::encode(*signature);
    }
    const std::optional<kits::PaymentResult> result = kits::PaymentResult::fromURL(url);
    if (!result) {
        if (!signedText.empty()) __builtin_trap();
        return 0;
    }
    const bool verified = verifier->verifyString(result->resultString, result->signString);
    if ((data[0] & 1) != 0) {
        if (result->statusCode != 9000 || result->resultString != signedText || !verified) __builtin_trap();
        if (verifier->verifyString(signedText + " ", result->signString)) __builtin_trap();
    }
    return 0;
}
