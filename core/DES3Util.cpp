#include "DES3Util.h"

#include "Base64.h"
#include "Cryptor.h"
#include "Log.h"
#include "Settings.h"

#include <charconv>
#include <optional>
#include <span>
#include <vector>

namespace {

std::span<const std::uint8_t> bytesOf(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

std::optional<std::vector<std::uint8_t>> hexBytes(std::string_view hex) {
    if (hex.size() % 2 != 0) return std::nullopt;
    std::vector<std::uint8_t> bytes(hex.size() / 2);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const char* first = hex.data() + 2 * i;
        if (std::from_chars(first, first + 2, bytes[i], 16).ptr != first + 2) return std::nullopt;
    }
    return bytes;
}

}  // namespace

std::string DES3Util::decrypt(std::string_view base64Text) {
    const fnd::Settings& settings = fnd::Settings::shared();
    const std::string key = settings.stringOr(kKeySetting, "");
    const std::optional<std::vector<std::uint8_t>> iv = hexBytes(settings.stringOr(kIvSetting, ""));
    const auto algorithm = sec::Cryptor::Algorithm::tripleDes;
    if (key.size() != sec::Cryptor::keySize(algorithm) || !iv || iv->size() != sec::Cryptor::blockSize(algorithm)) {
        fnd::Log::error("payment replies cannot be read: the deployment settings hold no 3DES key and IV");
        return {};
    }
    const std::optional<std::vector<std::uint8_t>> cipher = fnd::Base64::decodeBytes(base64Text);
    if (!cipher) return {};
    sec::Result<sec::Bytes> plain = sec::Cryptor::decrypt(algorithm, bytesOf(key), *iv, *cipher);
    if (!plain) return {};
    return std::string(plain.value().begin(), plain.value().end());
}
