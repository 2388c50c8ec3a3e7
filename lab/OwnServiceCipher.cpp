#include "OwnServiceCipher.h"

#include "OpenSslPtr.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

namespace lab {

namespace {

constexpr int kBlock = 16;

using CipherCtxPtr = std::unique_ptr<EVP_CIPHER_CTX, OpenSslDeleter<EVP_CIPHER_CTX_free>>;

const unsigned char* bytes(std::string_view text)
{
    return reinterpret_cast<const unsigned char*>(text.data());
}

} // namespace

std::string OwnServiceCipher::keyFor(std::string_view ts)
{
    std::string key(EVP_MAX_MD_SIZE, '\0');
    unsigned int length = 0;
    if (EVP_Digest(ts.data(), ts.size(), reinterpret_cast<unsigned char*>(key.data()), &length, EVP_md5(), nullptr) != 1)
        throwOpenSslError("computing the reply key");
    key.resize(length);
    return key;
}

std::string OwnServiceCipher::seal(std::string_view ts, std::string_view plain)
{
    const std::string key = keyFor(ts);
    std::string sealed(kBlock, '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char*>(sealed.data()), kBlock) != 1)
        throwOpenSslError("making an initialisation vector");

    CipherCtxPtr context(EVP_CIPHER_CTX_new());
    if (!context || EVP_EncryptInit_ex(context.get(), EVP_aes_128_cbc(), nullptr, bytes(key), bytes(sealed)) != 1)
        throwOpenSslError("preparing the reply cipher");
    std::string cipher(plain.size() + kBlock, '\0');
    int written = 0;
    int last = 0;
    auto* out = reinterpret_cast<unsigned char*>(cipher.data());
    if (EVP_EncryptUpdate(context.get(), out, &written, bytes(plain), static_cast<int>(plain.size())) != 1
        || EVP_EncryptFinal_ex(context.get(), out + written, &last) != 1)
        throwOpenSslError("enciphering a reply");
    cipher.resize(static_cast<size_t>(written + last));
    return sealed + cipher;
}

} // namespace lab
