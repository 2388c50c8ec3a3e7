#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace fnd {

// MD5 digests (OpenSSL). Throws std::runtime_error only when the crypto library offers no MD5 at
// all (a FIPS-only configuration), which no call site can work around.
class Md5 {
public:
    using Digest = std::array<std::uint8_t, 16>;

    // The raw 16-byte digest of `bytes`.
    static Digest digest(std::string_view bytes);
    // The digest as 32 lower-case hexadecimal digits.
    static std::string hex(std::string_view bytes);
    static std::string hex(const Digest& digest);

    // Incremental digest of data that arrives in pieces (a file read in blocks).
    Md5();
    ~Md5();
    Md5(const Md5&) = delete;
    Md5& operator=(const Md5&) = delete;
    void update(std::string_view bytes);
    // The digest of everything given so far; the object then starts over.
    Digest finish();

private:
    struct Context;
    std::unique_ptr<Context> context_;
};

}  // namespace fnd
