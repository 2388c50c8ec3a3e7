#include "Md5.h"

#include <openssl/evp.h>

#include <stdexcept>

namespace fnd {

namespace {

void require(int result, const char* step) {
    if (result != 1) {
        throw std::runtime_error(std::string("MD5 is not available: ") + step + " failed");
    }
}

}  // namespace

struct Md5::Context {
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> evp{EVP_MD_CTX_new(), &EVP_MD_CTX_free};

    void start() { require(evp ? EVP_DigestInit_ex(evp.get(), EVP_md5(), nullptr) : 0, "EVP_DigestInit_ex"); }
};

Md5::Digest Md5::digest(std::string_view bytes) {
    Md5 md5;
    md5.update(bytes);
    return md5.finish();
}

std::string Md5::hex(std::string_view bytes) { return hex(digest(bytes)); }

std::string Md5::hex(const Digest& digest) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(32);
    for (std::uint8_t byte : digest) {
        out += kHex[byte >> 4];
        out += kHex[byte & 0x0F];
    }
    return out;
}

Md5::Md5() : context_(std::make_unique<Context>()) { context_->start(); }

Md5::~Md5() = default;

void Md5::update(std::string_view bytes) {
    require(EVP_DigestUpdate(context_->evp.get(), bytes.data(), bytes.size()), "EVP_DigestUpdate");
}

Md5::Digest Md5::finish() {
    Digest digest{};
    unsigned int length = 0;
    require(EVP_DigestFinal_ex(context_->evp.get(), digest.data(), &length), "EVP_DigestFinal_ex");
    context_->start();
    return digest;
}

}  // namespace fnd
