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

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace {

std::unique_ptr<kits::RsaDataSigner> signer;
std::unique_ptr<kits::RsaDataVerifier> verifier;

// The Base64 body of a PEM text (its lines between the header and the footer).
std::string pemBody(BIO* bio) {
    char* data = nullptr;
    const long length = BIO_get_mem_data(bio, &data);
    std::string pem(data, static_cast<std::size_t>(length));
    const std::size_t start = pem.find('\n') + 1;
    return pem.substr(start, pem.rfind("-----END") - start);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    EVP_PKEY* key = EVP_RSA_gen(1024);
    BIO* privateText = BIO_new(BIO_s_mem());
    BIO* publicText = BIO_new(BIO_s_mem());
    if (key == nullptr || PEM_write_bio_PrivateKey(privateText, key, nullptr, nullptr, 0, nullptr, nullptr) != 1 ||
        PEM_write_bio_PUBKEY(publicText, key) != 1)
        __builtin_trap();
    signer = kits::RsaDataSigner::fromPrivateKey(pemBody(privateText));
    verifier = kits::RsaDataVerifier::fromPublicKey(pemBody(publicText));
    BIO_free(privateText);
    BIO_free(publicText);
    EVP_PKEY_free(key);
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
