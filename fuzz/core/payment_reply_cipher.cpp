// The payment service's reply layer (DES3Util: Base64 text of 3DES-CBC ciphertext under the
// deployment key and IV) and the acceptance check on what it opens.
//
// Input: the first byte picks the form. Even: the rest is the reply text as it comes off the wire.
// Odd: the rest is the plain text, sealed here as the service seals it, so the fuzzer works on the
// text behind the cipher; it must open to itself.
#include "DES3Util.h"
#include "ServiceReply.h"

#include "Base64.h"
#include "Cryptor.h"
#include "Settings.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace {

constexpr std::string_view kKey = "A1B2C3D4E5F60718293A4B5C";
constexpr std::uint8_t kIv[8] = {0x01, 0x23, 0x45, 0x67, 0x89, 0xab, 0xcd, 0xef};

std::string seal(std::string_view plain) {
    const sec::Result<sec::Bytes> cipher = sec::Cryptor::encrypt(
        sec::Cryptor::Algorithm::tripleDes, {reinterpret_cast<const std::uint8_t*>(kKey.data()), kKey.size()}, kIv,
        {reinterpret_cast<const std::uint8_t*>(plain.data()), plain.size()});
    if (!cipher) __builtin_trap();
    return fnd::Base64::encode(cipher.value());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fnd::Settings::loadText(R"({"payment": {"tripleDESKey": "A1B2C3D4E5F60718293A4B5C", "tripleDESIV": "0123456789abcdef"}})");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::string_view input(reinterpret_cast<const char*>(data + 1), size - 1);
    std::string reply(input);
    if ((data[0] & 1) != 0) {
        reply = seal(input);
        if (DES3Util::decrypt(reply) != input) __builtin_trap();
    }
    const std::string plain = DES3Util::decrypt(reply);
    for (const ServiceReply::Rule& rule : {ServiceReply::Rule{false, true, "result"}, ServiceReply::Rule{true, true, "productIdentifier"}}) {
        const ServiceReply checked = ServiceReply::read(200, reply, rule, [](std::string_view body) {
            return std::optional<std::string>(DES3Util::decrypt(body));
        });
        if (checked.accepted() && (plain.empty() || !checked.object().isDictionary())) __builtin_trap();
    }
    return 0;
}
