#include "PublicKey.h"

#include <openssl/rsa.h>

#include <algorithm>
#include <string>

#include "OpenSslHandles.h"

namespace sec {

struct PublicKey::Impl {
    openssl::Key key;
};

PublicKey::PublicKey(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
PublicKey::PublicKey(PublicKey&&) noexcept = default;
PublicKey& PublicKey::operator=(PublicKey&&) noexcept = default;
PublicKey::~PublicKey() = default;

Result<PublicKey> PublicKey::fromDer(std::span<const std::uint8_t> subjectPublicKeyInfo) {
    const unsigned char* cursor = subjectPublicKeyInfo.data();
    openssl::Key key(d2i_PUBKEY(nullptr, &cursor, static_cast<long>(subjectPublicKeyInfo.size())));
    if (!key) {
        return Result<PublicKey>::failure(ErrorCode::format,
                                          "public key: not a DER SubjectPublicKeyInfo (" +
                                              openssl::takeErrorReason() + ")");
    }
    if (cursor != subjectPublicKeyInfo.data() + subjectPublicKeyInfo.size()) {
        return Result<PublicKey>::failure(ErrorCode::format, "public key: bytes follow the DER key");
    }
    if (EVP_PKEY_is_a(key.get(), "RSA") != 1) {
        return Result<PublicKey>::failure(ErrorCode::unsupported, "public key: not an RSA key");
    }
    return Result<PublicKey>::success(PublicKey(std::make_unique<Impl>(Impl{std::move(key)})));
}

std::size_t PublicKey::blockSize() const { return static_cast<std::size_t>(EVP_PKEY_get_size(impl_->key.get())); }

Result<Bytes> PublicKey::encrypt(std::span<const std::uint8_t> plain) const {
    const std::size_t limit = blockSize() > 11 ? blockSize() - 11 : 0;
    if (plain.size() > limit) {
        return Result<Bytes>::failure(ErrorCode::param, "RSA: " + std::to_string(plain.size()) +
                                                            " bytes do not fit one block (at most " +
                                                            std::to_string(limit) + ")");
    }
    openssl::KeyContext context(EVP_PKEY_CTX_new_from_pkey(nullptr, impl_->key.get(), nullptr));
    if (!context || EVP_PKEY_encrypt_init(context.get()) != 1 ||
        EVP_PKEY_CTX_set_rsa_padding(context.get(), RSA_PKCS1_PADDING) != 1) {
        return Result<Bytes>::failure(ErrorCode::crypto,
                                      "RSA: encryption could not be set up (" + openssl::takeErrorReason() + ")");
    }
    Bytes block(blockSize());
    std::size_t written = block.size();
    if (EVP_PKEY_encrypt(context.get(), block.data(), &written, plain.data(), plain.size()) != 1) {
        return Result<Bytes>::failure(ErrorCode::crypto,
                                      "RSA: encryption failed (" + openssl::takeErrorReason() + ")");
    }
    block.resize(written);
    return Result<Bytes>::success(std::move(block));
}

Result<Bytes> PublicKey::encryptInChunks(std::span<const std::uint8_t> plain) const {
    if (blockSize() <= chunkReserve) {
        return Result<Bytes>::failure(ErrorCode::unsupported, "RSA: the key is too small to carry data");
    }
    const std::size_t chunkSize = blockSize() - chunkReserve;
    Bytes blocks;
    blocks.reserve((plain.size() + chunkSize - 1) / chunkSize * blockSize());
    for (std::size_t offset = 0; offset < plain.size(); offset += chunkSize) {
        auto block = encrypt(plain.subspan(offset, std::min(chunkSize, plain.size() - offset)));
        if (!block) return block;
        blocks.insert(blocks.end(), block.value().begin(), block.value().end());
    }
    return Result<Bytes>::success(std::move(blocks));
}

bool PublicKey::verifySha1(std::span<const std::uint8_t> data, std::span<const std::uint8_t> signature) const {
    openssl::DigestContext context(EVP_MD_CTX_new());
    const bool valid =
        context &&
        EVP_DigestVerifyInit_ex(context.get(), nullptr, "SHA1", nullptr, nullptr, impl_->key.get(), nullptr) == 1 &&
        EVP_DigestVerify(context.get(), signature.data(), signature.size(), data.data(), data.size()) == 1;
    if (!valid) ERR_clear_error();
    return valid;
}

}  // namespace sec
