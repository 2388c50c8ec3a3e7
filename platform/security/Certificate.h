#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "PublicKey.h"
#include "Result.h"

namespace sec {

// An X.509 certificate. Only its public key is used; a certificate counts as usable when it is
// well formed and carries an RSA key (no chain or validity check: the certificates this serves
// travel with the application and may be self-signed).
class Certificate {
public:
    // From the DER encoding (the whole input must be the certificate); fails with
    // ErrorCode::format for other bytes.
    static Result<Certificate> fromDer(std::span<const std::uint8_t> der);
    // From a zlib stream whose inflated content is the DER encoding.
    static Result<Certificate> fromCompressedDer(std::span<const std::uint8_t> zlibStream);

    Certificate(Certificate&&) noexcept;
    Certificate& operator=(Certificate&&) noexcept;
    ~Certificate();

    // Its RSA public key; fails with ErrorCode::unsupported for a key of another kind.
    Result<PublicKey> publicKey() const;

private:
    struct Impl;
    explicit Certificate(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace sec
