#pragma once

#include <string>
#include <string_view>

// The 3DES helper with which the phone book and the configuration store read (and the seed-data
// tools write) their protected fields. Key material comes from a key text: the Base64 form of its
// UTF-8 bytes followed by the deployment's 24-character filler ("roaming.tripleDESKeyFiller");
// the key is the first 24 characters of that, the initialisation vector its first 8.
class TripleDES {
public:
    static constexpr int kEncrypt = 0;
    static constexpr int kDecrypt = 1;

    // Enciphers `text` (the result is Base64 text) or deciphers Base64 `text` (the result is the
    // plain bytes as text), 3DES in CBC mode with PKCS#7 padding. On failure the result is the
    // word of the failure: "PARAM ERROR", "BUFFER TOO SMALL", "MEMORY FAILURE", "ALIGNMENT",
    // "DECODE ERROR" or "UNIMPLEMENTED".
    static std::string doCipher(const std::string& text, const std::string& keyStr, int operation);

    // Whether a result of doCipher is one of its failure words.
    static bool isFailureText(std::string_view result);
};
