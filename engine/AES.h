#pragma once

#include <cstdint>
#include <memory>

// The AES block cipher (FIPS-197) on 16-byte blocks with 16-, 24- or 32-byte keys. An object set
// up for decryption is used with invCipher, one set up for encryption with cipher.
class AES {
public:
    AES();
    ~AES();
    AES(const AES&) = delete;
    AES& operator=(const AES&) = delete;

    // 1 when the key was expanded; -1, with nothing changed, for a key size other than 16, 24 or
    // 32 bytes or a block size other than 16 (the larger Rijndael blocks are not supported).
    int setMode(const unsigned char* key, int keySize, int blockSize, bool forDecryption);
    // One 16-byte block; nothing is written before setMode succeeded.
    void cipher(const unsigned char* input, unsigned char* output);
    void invCipher(const unsigned char* input, unsigned char* output);

private:
    void loadState(const unsigned char* input);
    void storeState(unsigned char* output) const;
    void addRoundKey(int round);

    std::unique_ptr<std::uint32_t[]> State;
    std::unique_ptr<std::uint32_t[]> Word;
    int Nb = 0;
    int Nr = 0;
};
