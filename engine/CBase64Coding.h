#pragma once

// Base64 (RFC 4648, standard alphabet, "=" padding) with "\r\n" after every 72 characters.
class CBase64Coding {
public:
    virtual ~CBase64Coding() = default;

    // Writes the encoded text and a terminating NUL into `output`, which must hold
    // 4 * ceil(length / 3) characters, a "\r\n" per 72 of them, and the NUL. Always true.
    virtual bool Encode(const unsigned char* input, int length, char* output);
};
