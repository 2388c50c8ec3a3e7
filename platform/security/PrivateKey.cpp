#include "PrivateKey.h"

#include <openssl/pem.h>
#include <openssl/rsa.h>

#include <string>

#include "OpenSslHandles.h"

namespace sec {

namespace {

// Keeps OpenSSL from asking on the terminal for the pass phrase of an encrypted key.
int refusePassphrase(char*, int, int, void*) { return -1; }

}  // namespace

struct PrivateKey::Impl {
    openssl::Key key;
};

PrivateKey::PrivateKey(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
PrivateKey::PrivateKey(PrivateKey&&) noexcept = default;
PrivateKey& PrivateKey::operator=(PrivateKey&&) noexcept = default;
PrivateKey::~PrivateKey() = default;

Result<PrivateKey> PrivateKey::fromDer(std::span<const std::uint8_t> der) {
    const unsigned char* cursor = der.data();
    openssl::Key key(d2i_AutoPrivateKey(nullptr, &cursor, static_cast<long>(der.size())));
    if (!key) {
        return Result<PrivateKey>::failure(ErrorCode::format, "private key: not a DER private key (" +
                                                                  openssl::takeErrorReason() + ")");
    }
    if (cursor != der.data() + der.size()) {
        return Result<PrivateKey>::failure(ErrorCode::format, "private key: bytes follow the DER key");
    }
    if (EVP_PKEY_is_a(key.get(), "RSA") != 1) {
        return Result<PrivateKey>::failure(ErrorCode::unsupported, "private key: not an RSA key");
    }
    return Result<PrivateKey>::success(PrivateKey(std::make_unique<Impl>(Impl{std::move(key)})));
}

Result<PrivateKey> PrivateKey::fromPem(std::string_view pem) {
    openssl::Bio bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
    openssl::Key key(bio ? PEM_read_bio_PrivateKey(bio.get(), nullptr, refusePassphrase, nullptr) : nullptr);
    if (!key) {
        return Result<PrivateKey>::failure(ErrorCode::format, "private key: not an unencrypted PEM private key (" +
                                                                  openssl::takeErrorReason() + ")");
    }
    if (EVP_PKEY_is_a(key.get(), "RSA") != 1) {
        return Result<PrivateKey>::failure(ErrorCode::unsupported, "private key: not an RSA key");
    }
    return Result<PrivateKey>::success(PrivateKey(std::make_unique<Impl>(Impl{std::move(key)})));
}

std::size_t PrivateKey::blockSize() const { return static_cast<std::size_t>(EVP_PKEY_get_size(impl_->key.get())); }

Result<Bytes> PrivateKey::signSha1(std::span<const std::uint8_t> data) const {
    openssl::DigestContext context(EVP_MD_CTX_new());
    if (!context ||
        EVP_DigestSignInit_ex(context.get(), nullptr, "SHA1", nullptr, nullptr, impl_->key.get(), nullptr) != 1) {
        return Result<Bytes>::failure(ErrorCode::crypto,
                                      "RSA-SHA1: signing could not be set up (" + openssl::takeErrorReason() + ")");
    }
    std::size_t length = 0;
    if (EVP_DigestSign(context.get(), nullptr, &length, data.data(), data.size()) != 1) {
        return Result<Bytes>::failure(ErrorCode::crypto,
                                      "RSA-SHA1: signing failed (" + openssl::takeErrorReason() + ")");
    }
    Bytes signature(length);
    if (EVP_DigestSign(context.get(), signature.data(), &length, data.data(), data.size()) != 1) {
        return Result<Bytes>::failure(ErrorCode::crypto,
                                      "RSA-SHA1: signing failed (" + openssl::takeErrorReason() + ")");
    }
    signature.resize(length);
    return Result<Bytes>::success(std::move(signature));
}

Result<Bytes> PrivateKey::decrypt(std::span<const std::uint8_t> block) const {
    if (block.size() != blockSize()) {
        return Result<Bytes>::failure(ErrorCode::param, "RSA: a block must be " + std::to_string(blockSize()) +
                                                            " bytes, not " + std::to_string(block.size()));
    }
    openssl::KeyContext context(EVP_PKEY_CTX_new_from_pkey(nullptr, impl_->key.get(), nullptr));
    if (!context || EVP_PKEY_decrypt_init(context.get()) != 1 ||
        EVP_PKEY_CTX_set_rsa_padding(context.get(), RSA_PKCS1_PADDING) != 1) {
        return Result<Bytes>::failure(ErrorCode::crypto,
                                      "RSA: decryption could not be set up (" + openssl::takeErrorReason() + ")");
    }
    Bytes plain(blockSize());
    std::size_t written = plain.size();
    if (EVP_PKEY_decrypt(context.get(), plain.data(), &written, block.data(), block.size()) != 1) {
        return Result<Bytes>::failure(ErrorCode::decode,
                                      "RSA: the block does not decrypt (" + openssl::takeErrorReason() + ")");
    }
    plain.resize(written);
    return Result<Bytes>::success(std::move(plain));
}

Result<Bytes> PrivateKey::decryptBlocks(std::span<const std::uint8_t> blocks) const {
    const std::size_t size = blockSize();
    if (blocks.size() % size != 0) {
        return Result<Bytes>::failure(ErrorCode::alignment, "RSA: " + std::to_string(blocks.size()) +
                                                                " bytes are not a whole number of " +
                                                                std::to_string(size) + "-byte blocks");
    }
    Bytes plain;
    for (std::size_t offset = 0; offset < blocks.size(); offset += size) {
        auto chunk = decrypt(blocks.subspan(offset, size));
        if (!chunk) return chunk;
        plain.insert(plain.end(), chunk.value().begin(), chunk.value().end());
    }
    return Result<Bytes>::success(std::move(plain));
}

}  // namespace sec
