#include "Cryptor.h"

#include <openssl/evp.h>

#include <memory>
#include <string>

namespace sec {

namespace {

struct CipherContextFree {
    void operator()(EVP_CIPHER_CTX* context) const { EVP_CIPHER_CTX_free(context); }
};
using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, CipherContextFree>;

const EVP_CIPHER* cipherOf(Cryptor::Algorithm algorithm) {
    return algorithm == Cryptor::Algorithm::aes128 ? EVP_aes_128_cbc() : EVP_des_ede3_cbc();
}

const char* nameOf(Cryptor::Algorithm algorithm) {
    return algorithm == Cryptor::Algorithm::aes128 ? "AES-128-CBC" : "3DES-CBC";
}

enum class Direction { decrypt = 0, encrypt = 1 };

Result<Bytes> run(Direction direction, Cryptor::Algorithm algorithm, std::span<const std::uint8_t> key,
                  std::span<const std::uint8_t> iv, std::span<const std::uint8_t> input) {
    const std::string name = nameOf(algorithm);
    const std::size_t block = Cryptor::blockSize(algorithm);
    if (key.size() != Cryptor::keySize(algorithm)) {
        return Result<Bytes>::failure(ErrorCode::param, name + ": the key must be " +
                                                            std::to_string(Cryptor::keySize(algorithm)) +
                                                            " bytes, not " + std::to_string(key.size()));
    }
    if (iv.size() != block) {
        return Result<Bytes>::failure(ErrorCode::param, name + ": the IV must be " + std::to_string(block) +
                                                            " bytes, not " + std::to_string(iv.size()));
    }
    if (direction == Direction::decrypt && input.size() % block != 0) {
        return Result<Bytes>::failure(ErrorCode::alignment,
                                      name + ": ciphertext of " + std::to_string(input.size()) +
                                          " bytes is not a whole number of " + std::to_string(block) +
                                          "-byte blocks");
    }
    if (direction == Direction::decrypt && input.empty()) {
        return Result<Bytes>::failure(ErrorCode::decode, name + ": empty ciphertext has no padding block");
    }

    CipherContext context(EVP_CIPHER_CTX_new());
    if (!context || EVP_CipherInit_ex2(context.get(), cipherOf(algorithm), key.data(), iv.data(),
                                       static_cast<int>(direction), nullptr) != 1) {
        return Result<Bytes>::failure(ErrorCode::crypto, name + ": the cipher could not be set up");
    }
    Bytes output(input.size() + block);
    int written = 0;
    if (EVP_CipherUpdate(context.get(), output.data(), &written, input.data(),
                         static_cast<int>(input.size())) != 1) {
        return Result<Bytes>::failure(ErrorCode::crypto, name + ": the cipher refused the input");
    }
    int finalWritten = 0;
    if (EVP_CipherFinal_ex(context.get(), output.data() + written, &finalWritten) != 1) {
        if (direction == Direction::encrypt) {
            return Result<Bytes>::failure(ErrorCode::crypto, name + ": the last block could not be padded");
        }
        return Result<Bytes>::failure(ErrorCode::decode, name + ": the padding does not check out");
    }
    output.resize(static_cast<std::size_t>(written + finalWritten));
    return Result<Bytes>::success(std::move(output));
}

}  // namespace

std::size_t Cryptor::keySize(Algorithm algorithm) { return algorithm == Algorithm::aes128 ? 16 : 24; }

std::size_t Cryptor::blockSize(Algorithm algorithm) { return algorithm == Algorithm::aes128 ? 16 : 8; }

Result<Bytes> Cryptor::encrypt(Algorithm algorithm, std::span<const std::uint8_t> key,
                               std::span<const std::uint8_t> iv, std::span<const std::uint8_t> plain) {
    return run(Direction::encrypt, algorithm, key, iv, plain);
}

Result<Bytes> Cryptor::decrypt(Algorithm algorithm, std::span<const std::uint8_t> key,
                               std::span<const std::uint8_t> iv, std::span<const std::uint8_t> cipher) {
    return run(Direction::decrypt, algorithm, key, iv, cipher);
}

}  // namespace sec
