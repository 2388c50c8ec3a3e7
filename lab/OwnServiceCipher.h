#pragma once

#include <string>
#include <string_view>

namespace lab {

// The own service's reply cipher: 16 random bytes of initialisation vector followed by the
// AES-128-CBC ciphertext (PKCS#7 padding) of the reply, under the raw MD5 digest of the request's
// "ts" written as decimal digits.
class OwnServiceCipher {
public:
    // The 16-byte key for the time stamp text `ts`.
    static std::string keyFor(std::string_view ts);
    // IV + ciphertext of `plain` for the request stamped `ts`.
    static std::string seal(std::string_view ts, std::string_view plain);
};

} // namespace lab
