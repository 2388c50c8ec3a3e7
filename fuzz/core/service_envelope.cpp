// The own service's reply envelope (Capi::de: a 16-byte IV, then AES-128-CBC under the MD5 of the
// request's time stamp) and the acceptance check on what it opens.
//
// Input: the first byte picks the form. Even: the rest is the reply as it comes off the wire. Odd:
// the rest is the plain text, sealed here as the service seals it (the next 16 bytes, when there
// are, are the IV), so the fuzzer works on the text behind the cipher; it must open to itself.
#include "Capi.h"
#include "ServiceReply.h"

#include "Cryptor.h"
#include "Md5.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace {

constexpr std::int64_t kStamp = 1700000000123;
constexpr std::size_t kIvSize = 16;

std::span<const std::uint8_t> bytesOf(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

std::string seal(std::string_view iv, std::string_view plain) {
    const fnd::Md5::Digest key = fnd::Md5::digest(std::to_string(kStamp));
    const sec::Result<sec::Bytes> cipher = sec::Cryptor::encrypt(sec::Cryptor::Algorithm::aes128, key, bytesOf(iv), bytesOf(plain));
    if (!cipher) __builtin_trap();
    return std::string(iv) + std::string(cipher.value().begin(), cipher.value().end());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::string_view input(reinterpret_cast<const char*>(data + 1), size - 1);
    Capi capi;
    capi.setTs(kStamp);
    std::string reply(input);
    if ((data[0] & 1) != 0) {
        const std::string iv = input.size() >= kIvSize ? std::string(input.substr(0, kIvSize)) : std::string(kIvSize, '\x5a');
        const std::string_view plain = input.size() >= kIvSize ? input.substr(kIvSize) : input;
        reply = seal(iv, plain);
        if (capi.de(reply) != std::string(plain)) __builtin_trap();
    }
    const ServiceReply checked = ServiceReply::read(200, reply, Capi::resultRule(),
                                                    [&capi](std::string_view body) { return capi.de(body); });
    if (checked.accepted() && !checked.object().isDictionary()) __builtin_trap();
    std::size_t seen = checked.object()["result"].stringValue().size() + ServiceReply::describe(checked.check())[0];
    return seen == SIZE_MAX ? 1 : 0;
}
