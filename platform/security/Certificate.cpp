#include "Certificate.h"

#include "OpenSslHandles.h"
#include "Zlib.h"

namespace sec {

struct Certificate::Impl {
    openssl::X509Certificate certificate;
};

Certificate::Certificate(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Certificate::Certificate(Certificate&&) noexcept = default;
Certificate& Certificate::operator=(Certificate&&) noexcept = default;
Certificate::~Certificate() = default;

Result<Certificate> Certificate::fromDer(std::span<const std::uint8_t> der) {
    const unsigned char* cursor = der.data();
    openssl::X509Certificate certificate(d2i_X509(nullptr, &cursor, static_cast<long>(der.size())));
    if (!certificate) {
        return Result<Certificate>::failure(ErrorCode::format, "certificate: not a DER X.509 certificate (" +
                                                                   openssl::takeErrorReason() + ")");
    }
    if (cursor != der.data() + der.size()) {
        return Result<Certificate>::failure(ErrorCode::format, "certificate: bytes follow the DER certificate");
    }
    return Result<Certificate>::success(Certificate(std::make_unique<Impl>(Impl{std::move(certificate)})));
}

Result<Certificate> Certificate::fromCompressedDer(std::span<const std::uint8_t> zlibStream) {
    auto der = Zlib::inflate(zlibStream);
    if (!der) return Result<Certificate>::failure(der.error());
    return fromDer(der.value());
}

Result<PublicKey> Certificate::publicKey() const {
    // The key's SubjectPublicKeyInfo as it stands in the certificate.
    const X509_PUBKEY* info = X509_get_X509_PUBKEY(impl_->certificate.get());
    unsigned char* der = nullptr;
    const int length = info != nullptr ? i2d_X509_PUBKEY(info, &der) : -1;
    if (length <= 0) {
        return Result<PublicKey>::failure(ErrorCode::format, "certificate: no readable public key (" +
                                                                 openssl::takeErrorReason() + ")");
    }
    auto key = PublicKey::fromDer(std::span<const std::uint8_t>(der, static_cast<std::size_t>(length)));
    OPENSSL_free(der);
    return key;
}

}  // namespace sec
