#include "Base64.h"

#include <array>

namespace fnd {

namespace {

constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

constexpr std::array<int, 256> decodingTable() {
    std::array<int, 256> table{};
    for (int& entry : table) {
        entry = -1;
    }
    for (std::size_t i = 0; i < kAlphabet.size(); ++i) {
        table[static_cast<unsigned char>(kAlphabet[i])] = static_cast<int>(i);
    }
    return table;
}

constexpr std::array<int, 256> kDecoding = decodingTable();

bool isLineBreakOrBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

bool fail(std::string* error, const std::string& reason) {
    if (error != nullptr) {
        *error = "bad Base64: " + reason;
    }
    return false;
}

}  // namespace

std::string Base64::encode(std::string_view bytes) {
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    auto at = [&](std::size_t k) { return static_cast<unsigned>(static_cast<unsigned char>(bytes[k])); };
    for (; i + 3 <= bytes.size(); i += 3) {
        unsigned group = (at(i) << 16) | (at(i + 1) << 8) | at(i + 2);
        out += kAlphabet[(group >> 18) & 63];
        out += kAlphabet[(group >> 12) & 63];
        out += kAlphabet[(group >> 6) & 63];
        out += kAlphabet[group & 63];
    }
    std::size_t rest = bytes.size() - i;
    if (rest > 0) {
        unsigned group = (at(i) << 16) | (rest == 2 ? at(i + 1) << 8 : 0u);
        out += kAlphabet[(group >> 18) & 63];
        out += kAlphabet[(group >> 12) & 63];
        out += rest == 2 ? kAlphabet[(group >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

std::string Base64::encode(const std::vector<std::uint8_t>& bytes) {
    return encode(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

std::optional<std::string> Base64::decode(std::string_view text, std::string* error) {
    std::string out;
    out.reserve(text.size() / 4 * 3);
    unsigned group = 0;
    int filled = 0;   // characters in the current group of four
    int padding = 0;  // "=" seen so far
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (isLineBreakOrBlank(c)) {
            continue;
        }
        if (c == '=') {
            if (filled < 2 || filled + padding >= 4) {
                fail(error, "misplaced padding at offset " + std::to_string(i));
                return std::nullopt;
            }
            ++padding;
            continue;
        }
        int value = kDecoding[static_cast<unsigned char>(c)];
        if (value < 0) {
            fail(error, "character not in the alphabet at offset " + std::to_string(i));
            return std::nullopt;
        }
        if (padding > 0) {
            fail(error, "data after padding at offset " + std::to_string(i));
            return std::nullopt;
        }
        group = (group << 6) | static_cast<unsigned>(value);
        if (++filled == 4) {
            out += static_cast<char>((group >> 16) & 0xFF);
            out += static_cast<char>((group >> 8) & 0xFF);
            out += static_cast<char>(group & 0xFF);
            group = 0;
            filled = 0;
        }
    }
    if (filled == 1) {
        fail(error, "a single character left over at the end");
        return std::nullopt;
    }
    if (padding > 0 && filled + padding != 4) {
        fail(error, "incomplete padding");
        return std::nullopt;
    }
    if (filled == 2) {
        out += static_cast<char>((group >> 4) & 0xFF);
    } else if (filled == 3) {
        out += static_cast<char>((group >> 10) & 0xFF);
        out += static_cast<char>((group >> 2) & 0xFF);
    }
    return out;
}

std::optional<std::vector<std::uint8_t>> Base64::decodeBytes(std::string_view text, std::string* error) {
    std::optional<std::string> decoded = decode(text, error);
    if (!decoded) {
        return std::nullopt;
    }
    return std::vector<std::uint8_t>(decoded->begin(), decoded->end());
}

}  // namespace fnd
