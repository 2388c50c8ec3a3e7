#include "AES.h"

#include <algorithm>
#include <array>

namespace {

using Table = std::array<std::uint8_t, 256>;

constexpr std::uint8_t xtime(std::uint8_t b)
{
    return static_cast<std::uint8_t>((b << 1) ^ ((b & 0x80) ? 0x1B : 0));
}

constexpr std::uint8_t multiply(std::uint8_t a, std::uint8_t b)
{
    std::uint8_t product = 0;
    while (b != 0) {
        if (b & 1) product ^= a;
        a = xtime(a);
        b >>= 1;
    }
    return product;
}

constexpr std::uint8_t rotateLeft(std::uint8_t b, int bits)
{
    return static_cast<std::uint8_t>((b << bits) | (b >> (8 - bits)));
}

constexpr Table makeSbox()
{
    // Multiplicative inverses through powers of the generator 3: inverse(3^k) = 3^(255 - k).
    Table power{};
    Table logarithm{};
    std::uint8_t value = 1;
    for (int k = 0; k < 255; ++k) {
        power[k] = value;
        logarithm[value] = static_cast<std::uint8_t>(k);
        value = static_cast<std::uint8_t>(value ^ xtime(value));  // times 3
    }
    Table box{};
    for (int b = 0; b < 256; ++b) {
        const std::uint8_t inverse = b == 0 ? 0 : power[(255 - logarithm[b]) % 255];
        box[b] = static_cast<std::uint8_t>(inverse ^ rotateLeft(inverse, 1) ^ rotateLeft(inverse, 2) ^
                                           rotateLeft(inverse, 3) ^ rotateLeft(inverse, 4) ^ 0x63);
    }
    return box;
}

constexpr Table makeInverse(const Table& box)
{
    Table inverse{};
    for (int value = 0; value < 256; ++value) inverse[box[value]] = static_cast<std::uint8_t>(value);
    return inverse;
}

constexpr Table makeProducts(std::uint8_t factor)
{
    Table products{};
    for (int value = 0; value < 256; ++value)
        products[value] = multiply(static_cast<std::uint8_t>(value), factor);
    return products;
}

constexpr Table Sbox = makeSbox();
constexpr Table iSbox = makeInverse(Sbox);
constexpr std::array<std::uint8_t, 15> Rcon = {0x00, 0x01, 0x02, 0x04, 0x08, 0x10, 0x20, 0x40,
                                               0x80, 0x1B, 0x36, 0x6C, 0xD8, 0xAB, 0x4D};
constexpr Table Log_02 = makeProducts(0x02);
constexpr Table Log_03 = makeProducts(0x03);
constexpr Table Log_09 = makeProducts(0x09);
constexpr Table Log_0b = makeProducts(0x0B);
constexpr Table Log_0d = makeProducts(0x0D);
constexpr Table Log_0e = makeProducts(0x0E);

static_assert(Sbox[0x00] == 0x63 && Sbox[0x53] == 0xED && iSbox[0x63] == 0x00);

constexpr std::uint8_t byteOf(std::uint32_t word, int row)
{
    return static_cast<std::uint8_t>(word >> (24 - 8 * row));
}

constexpr std::uint32_t wordOf(std::uint8_t b0, std::uint8_t b1, std::uint8_t b2, std::uint8_t b3)
{
    return (std::uint32_t{b0} << 24) | (std::uint32_t{b1} << 16) | (std::uint32_t{b2} << 8) | b3;
}

void SubWord(std::uint8_t* bytes)
{
    for (int i = 0; i < 4; ++i) bytes[i] = Sbox[bytes[i]];
}

std::uint32_t subWord(std::uint32_t word)
{
    std::uint8_t bytes[4] = {byteOf(word, 0), byteOf(word, 1), byteOf(word, 2), byteOf(word, 3)};
    SubWord(bytes);
    return wordOf(bytes[0], bytes[1], bytes[2], bytes[3]);
}

std::uint32_t invMixColumn(std::uint32_t column)
{
    const std::uint8_t a0 = byteOf(column, 0), a1 = byteOf(column, 1), a2 = byteOf(column, 2),
                       a3 = byteOf(column, 3);
    return wordOf(static_cast<std::uint8_t>(Log_0e[a0] ^ Log_0b[a1] ^ Log_0d[a2] ^ Log_09[a3]),
                  static_cast<std::uint8_t>(Log_09[a0] ^ Log_0e[a1] ^ Log_0b[a2] ^ Log_0d[a3]),
                  static_cast<std::uint8_t>(Log_0d[a0] ^ Log_09[a1] ^ Log_0e[a2] ^ Log_0b[a3]),
                  static_cast<std::uint8_t>(Log_0b[a0] ^ Log_0d[a1] ^ Log_09[a2] ^ Log_0e[a3]));
}

std::uint32_t mixColumn(std::uint32_t column)
{
    const std::uint8_t a0 = byteOf(column, 0), a1 = byteOf(column, 1), a2 = byteOf(column, 2),
                       a3 = byteOf(column, 3);
    return wordOf(static_cast<std::uint8_t>(Log_02[a0] ^ Log_03[a1] ^ a2 ^ a3),
                  static_cast<std::uint8_t>(a0 ^ Log_02[a1] ^ Log_03[a2] ^ a3),
                  static_cast<std::uint8_t>(a0 ^ a1 ^ Log_02[a2] ^ Log_03[a3]),
                  static_cast<std::uint8_t>(Log_03[a0] ^ a1 ^ a2 ^ Log_02[a3]));
}

// The key schedule of Nb * (Nr + 1) words for a key of Nk words.
std::unique_ptr<std::uint32_t[]> keyExpansion(const unsigned char* key, int Nb, int Nr, int Nk)
{
    const int total = Nb * (Nr + 1);
    auto word = std::make_unique<std::uint32_t[]>(static_cast<size_t>(total));
    for (int i = 0; i < Nk; ++i) word[i] = wordOf(key[4 * i], key[4 * i + 1], key[4 * i + 2], key[4 * i + 3]);
    for (int i = Nk; i < total; ++i) {
        std::uint32_t temp = word[i - 1];
        if (i % Nk == 0)
            temp = subWord((temp << 8) | (temp >> 24)) ^ (std::uint32_t{Rcon[i / Nk]} << 24);
        else if (Nk > 6 && i % Nk == 4)
            temp = subWord(temp);
        word[i] = word[i - Nk] ^ temp;
    }
    return word;
}

}  // namespace

AES::AES() = default;

AES::~AES() = default;

int AES::setMode(const unsigned char* key, int keySize, int blockSize, bool forDecryption)
{
    if (key == nullptr || (keySize != 16 && keySize != 24 && keySize != 32) || blockSize != 16) return -1;
    const int nb = blockSize / 4;
    const int nk = keySize / 4;
    const int nr = std::max(nb, nk) + 6;
    auto word = keyExpansion(key, nb, nr, nk);
    if (forDecryption) {
        // The equivalent inverse cipher: the inner round keys pass through InvMixColumns.
        for (int i = nb; i < nb * nr; ++i) word[i] = invMixColumn(word[i]);
    }
    Nb = nb;
    Nr = nr;
    Word = std::move(word);
    State = std::make_unique<std::uint32_t[]>(static_cast<size_t>(Nb));
    return 1;
}

void AES::loadState(const unsigned char* input)
{
    for (int c = 0; c < Nb; ++c) State[c] = wordOf(input[4 * c], input[4 * c + 1], input[4 * c + 2], input[4 * c + 3]);
}

void AES::storeState(unsigned char* output) const
{
    for (int c = 0; c < Nb; ++c)
        for (int r = 0; r < 4; ++r) output[4 * c + r] = byteOf(State[c], r);
}

void AES::addRoundKey(int round)
{
    for (int c = 0; c < Nb; ++c) State[c] ^= Word[round * Nb + c];
}

void AES::cipher(const unsigned char* input, unsigned char* output)
{
    if (!Word) return;
    loadState(input);
    addRoundKey(0);
    for (int round = 1; round <= Nr; ++round) {
        std::uint32_t shifted[4];
        for (int c = 0; c < Nb; ++c) {
            shifted[c] = wordOf(Sbox[byteOf(State[c], 0)], Sbox[byteOf(State[(c + 1) % Nb], 1)],
                                Sbox[byteOf(State[(c + 2) % Nb], 2)], Sbox[byteOf(State[(c + 3) % Nb], 3)]);
        }
        for (int c = 0; c < Nb; ++c) State[c] = round < Nr ? mixColumn(shifted[c]) : shifted[c];
        addRoundKey(round);
    }
    storeState(output);
}

void AES::invCipher(const unsigned char* input, unsigned char* output)
{
    if (!Word) return;
    loadState(input);
    addRoundKey(Nr);
    for (int round = Nr - 1; round >= 0; --round) {
        std::uint32_t shifted[4];
        for (int c = 0; c < Nb; ++c) {
            shifted[c] = wordOf(iSbox[byteOf(State[c], 0)], iSbox[byteOf(State[(c + 3) % Nb], 1)],
                                iSbox[byteOf(State[(c + 2) % Nb], 2)], iSbox[byteOf(State[(c + 1) % Nb], 3)]);
        }
        for (int c = 0; c < Nb; ++c) State[c] = round > 0 ? invMixColumn(shifted[c]) : shifted[c];
        addRoundKey(round);
    }
    storeState(output);
}
