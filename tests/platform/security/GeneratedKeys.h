#pragma once

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

#include <stdexcept>
#include <string>

#include "Result.h"

namespace sec::test {

// A fresh RSA key pair in the encodings the security layer reads.
struct GeneratedKeyPair {
    Bytes privatePkcs8;   // PKCS#8 PrivateKeyInfo, DER
    Bytes publicSpki;     // SubjectPublicKeyInfo, DER
    std::string encryptedPem;  // the private key as encrypted PKCS#8 PEM (pass phrase "secret")
};

inline GeneratedKeyPair generateRsaKeyPair(unsigned bits) {
    EVP_PKEY* key = EVP_RSA_gen(bits);
    if (key == nullptr) throw std::runtime_error("RSA key generation failed");
    GeneratedKeyPair pair;

    PKCS8_PRIV_KEY_INFO* info = EVP_PKEY2PKCS8(key);
    unsigned char* der = nullptr;
    int length = i2d_PKCS8_PRIV_KEY_INFO(info, &der);
    pair.privatePkcs8.assign(der, der + length);
    OPENSSL_free(der);
    PKCS8_PRIV_KEY_INFO_free(info);

    der = nullptr;
    length = i2d_PUBKEY(key, &der);
    pair.publicSpki.assign(der, der + length);
    OPENSSL_free(der);

    BIO* bio = BIO_new(BIO_s_mem());
    static char passphrase[] = "secret";
    PEM_write_bio_PKCS8PrivateKey(bio, key, EVP_aes_128_cbc(), passphrase, 6, nullptr, nullptr);
    char* text = nullptr;
    const long size = BIO_get_mem_data(bio, &text);
    pair.encryptedPem.assign(text, static_cast<std::size_t>(size));
    BIO_free(bio);

    EVP_PKEY_free(key);
    return pair;
}

}  // namespace sec::test
