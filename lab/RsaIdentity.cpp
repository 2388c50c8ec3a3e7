#include "RsaIdentity.h"

#include "OpenSslPtr.h"

#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>

#include <sstream>

namespace lab {

struct RsaIdentity::Impl {
    Material material;
    EvpPkeyPtr key;
};

namespace {

EvpPkeyPtr readPrivateKey(const std::string& pem)
{
    BioPtr bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
    EvpPkeyPtr key(PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr));
    if (!key)
        throwOpenSslError("reading the RSA private key");
    return key;
}

EvpPkeyCtxPtr keyContext(EVP_PKEY* key)
{
    EvpPkeyCtxPtr context(EVP_PKEY_CTX_new_from_pkey(nullptr, key, nullptr));
    if (!context)
        throwOpenSslError("creating an RSA context");
    return context;
}

const unsigned char* bytes(std::string_view text)
{
    return reinterpret_cast<const unsigned char*>(text.data());
}

std::string pemBody(const std::string& pem)
{
    std::string body;
    std::istringstream lines(pem);
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("-----", 0) != 0)
            body += line;
    return body;
}

} // namespace

RsaIdentity::RsaIdentity(Material material)
    : impl_(std::make_unique<Impl>())
{
    impl_->key = readPrivateKey(material.privateKeyPem);
    impl_->material = std::move(material);
}

RsaIdentity::~RsaIdentity() = default;
RsaIdentity::RsaIdentity(RsaIdentity&&) noexcept = default;
RsaIdentity& RsaIdentity::operator=(RsaIdentity&&) noexcept = default;

const RsaIdentity::Material& RsaIdentity::material() const
{
    return impl_->material;
}

std::string RsaIdentity::privateKeyBase64() const
{
    return pemBody(impl_->material.privateKeyPem);
}

std::string RsaIdentity::publicKeyBase64() const
{
    return pemBody(impl_->material.publicKeyPem);
}

int RsaIdentity::blockSize() const
{
    return EVP_PKEY_get_size(impl_->key.get());
}

std::optional<std::string> RsaIdentity::decrypt(std::string_view block) const
{
    EvpPkeyCtxPtr context = keyContext(impl_->key.get());
    if (EVP_PKEY_decrypt_init(context.get()) <= 0
        || EVP_PKEY_CTX_set_rsa_padding(context.get(), RSA_PKCS1_PADDING) <= 0)
        throwOpenSslError("preparing RSA decryption");
    size_t length = 0;
    std::string plain;
    if (EVP_PKEY_decrypt(context.get(), nullptr, &length, bytes(block), block.size()) > 0) {
        plain.resize(length);
        if (EVP_PKEY_decrypt(context.get(), reinterpret_cast<unsigned char*>(plain.data()), &length,
                             bytes(block), block.size()) > 0) {
            plain.resize(length);
            return plain;
        }
    }
    ERR_clear_error();
    return std::nullopt;
    plain.resize(length);
    return plain;
}

std::string RsaIdentity::encrypt(std::string_view plain) const
{
    EvpPkeyCtxPtr context = keyContext(impl_->key.get());
    if (EVP_PKEY_encrypt_init(context.get()) <= 0
        || EVP_PKEY_CTX_set_rsa_padding(context.get(), RSA_PKCS1_PADDING) <= 0)
        throwOpenSslError("preparing RSA encryption");
    size_t length = 0;
    if (EVP_PKEY_encrypt(context.get(), nullptr, &length, bytes(plain), plain.size()) <= 0)
        throwOpenSslError("sizing RSA encryption");
    std::string block(length, '\0');
    if (EVP_PKEY_encrypt(context.get(), reinterpret_cast<unsigned char*>(block.data()), &length,
                         bytes(plain), plain.size()) <= 0)
        throwOpenSslError("RSA encryption");
    block.resize(length);
    return block;
}

bool RsaIdentity::verifySha1(std::string_view data, std::string_view signature) const
{
    EvpMdCtxPtr context(EVP_MD_CTX_new());
    if (!context || EVP_DigestVerifyInit(context.get(), nullptr, EVP_sha1(), nullptr, impl_->key.get()) <= 0)
        throwOpenSslError("preparing RSA-SHA1 verification");
    const bool valid = EVP_DigestVerify(context.get(), bytes(signature), signature.size(), bytes(data),
                                        data.size()) == 1;
    ERR_clear_error();
    return valid;
}

} // namespace lab
