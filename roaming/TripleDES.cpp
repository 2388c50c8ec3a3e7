/*
 * Encrypts or decrypts text with Triple DES, using a key and IV derived from the caller's key
 * string followed by a configured filler. Encryption returns Base64; decryption takes Base64 and
 * returns the raw plaintext. Failures are not signalled apart from results: they come back as one
 * of a fixed set of words, which callers must recognise with isFailureText.
 */
#include "TripleDES.h"

#include "Base64.h"
#include "Console.h"
#include "Cryptor.h"
#include "Settings.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>

namespace {

constexpr std::string_view kParamError = "PARAM ERROR";
constexpr std::string_view kBufferTooSmall = "BUFFER TOO SMALL";
constexpr std::string_view kMemoryFailure = "MEMORY FAILURE";
constexpr std::string_view kAlignment = "ALIGNMENT";
constexpr std::string_view kDecodeError = "DECODE ERROR";
constexpr std::string_view kUnimplemented = "UNIMPLEMENTED";

// 24 bytes are the three 8-byte DES keys of Triple DES; 8 bytes is the DES block size, which the
// IV must match.
constexpr std::size_t kKeyLength = 24;
constexpr std::size_t kIvLength = 8;

// Only three error codes get their own word; every other code reads as UNIMPLEMENTED.
std::string failureWord(sec::ErrorCode code) {
    switch (code) {
    case sec::ErrorCode::param:
        return std::string(kParamError);
    case sec::ErrorCode::alignment:
        return std::string(kAlignment);
    case sec::ErrorCode::decode:
        return std::string(kDecodeError);
    default:
        return std::string(kUnimplemented);
    }
}

// A missing setting or one shorter than 24 characters gives nothing, which doCipher reports as
// PARAM ERROR. Because of this length rule, the key material is always at least 24 bytes long.
std::optional<std::string> keyFiller() {
    std::string filler;
    try {
        filler = fnd::Settings::shared().string("roaming.tripleDESKeyFiller");
    } catch (const fnd::SettingsError&) {
        return std::nullopt;
    }
    if (filler.size() < kKeyLength) return std::nullopt;
    return filler;
}

std::span<const std::uint8_t> bytesOf(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

}  // namespace

std::string TripleDES::doCipher(const std::string& text, const std::string& keyStr, int operation) {
    // Any operation other than kEncrypt or kDecrypt is refused before the settings are read.
    if (operation != kEncrypt && operation != kDecrypt) return std::string(kParamError);
    const std::optional<std::string> filler = keyFiller();
    if (!filler) return std::string(kParamError);

    // The key material is the Base64 of the key followed by the filler. A 3-byte key gives 4
    // Base64 characters, so the key is those 4 plus the first 20 filler characters. The IV is the
    // same 4 plus the first 4 filler characters.
    const std::string material = fnd::Base64::encode(keyStr) + *filler;
    const std::string_view key = std::string_view(material).substr(0, kKeyLength);
    const std::string_view iv = std::string_view(material).substr(0, kIvLength);

    if (operation == kDecrypt) {
        // Text that is not Base64 leaves nothing to decipher, and nothing has no padding block.
        const std::string cipher = fnd::Base64::decode(text).value_or(std::string());
        auto plain = sec::Cryptor::decrypt(sec::Cryptor::Algorithm::tripleDes, bytesOf(key), bytesOf(iv), bytesOf(cipher));
        if (!plain) return failureWord(plain.error().code);
        // The plaintext bytes are copied as they are and may include any byte value.
        return std::string(plain.value().begin(), plain.value().end());
    }

    auto cipher = sec::Cryptor::encrypt(sec::Cryptor::Algorithm::tripleDes, bytesOf(key), bytesOf(iv), bytesOf(text));
    if (!cipher) return failureWord(cipher.error().code);
    // The ciphertext is binary, so it is returned as Base64; decryption expects this same form.
    std::string encoded = fnd::Base64::encode(cipher.value());
    fnd::Console::write("data is: " + encoded + "\n");
    return encoded;
}

// Only an exact match counts, so a deciphered plaintext that equals one of these words is also
// taken as a failure.
bool TripleDES::isFailureText(std::string_view result) {
    static constexpr std::array<std::string_view, 6> words = {kParamError,  kBufferTooSmall, kMemoryFailure,
                                                              kAlignment, kDecodeError,    kUnimplemented};
    for (std::string_view word : words) {
        if (result == word) return true;
    }
    return false;
}
