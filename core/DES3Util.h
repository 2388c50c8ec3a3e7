#pragma once

#include <string>
#include <string_view>

// Opens payment-service replies: Base64 text of 3DES-CBC ciphertext (PKCS#7 padding) under the
// 24-character key of the deployment settings "payment.tripleDESKey" (its ASCII bytes are the key)
// and the 8-byte IV "payment.tripleDESIV" (16 hex digits).
class DES3Util {
public:
    static constexpr const char* kKeySetting = "payment.tripleDESKey";
    static constexpr const char* kIvSetting = "payment.tripleDESIV";

    // The decrypted text; empty when the text is not Base64 of whole 8-byte blocks, does not
    // decrypt, or the settings hold no usable key and IV.
    static std::string decrypt(std::string_view base64Text);
};
