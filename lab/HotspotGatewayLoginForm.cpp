#include "HotspotGatewayLoginForm.h"

#include <array>
#include <cctype>

namespace lab {

namespace {

int hexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

} // namespace

std::string HotspotGatewayLoginForm::encode(std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (std::isalnum(byte) && byte < 0x80) {
            out += c;
        } else if (c == '-' || c == '.' || c == '_' || c == '~') {
            out += c;
        } else {
            out += '%';
            out += kHex[byte >> 4];
            out += kHex[byte & 0x0F];
        }
    }
    return out;
}

std::optional<std::string> HotspotGatewayLoginForm::decode(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        if (i + 2 >= text.size())
            return std::nullopt;
        const int high = hexDigit(text[i + 1]);
        const int low = hexDigit(text[i + 2]);
        if (high < 0 || low < 0)
            return std::nullopt;
        out += static_cast<char>(high * 16 + low);
        i += 2;
    }
    return out;
}

std::string HotspotGatewayLoginForm::body() const {
    return "button=Login&UserName=" + encode(userName) + "&Password=" + encode(password) +
           "&FNAME=0&OriginatingServer=" + encode(originatingServer);
}

std::optional<HotspotGatewayLoginForm> HotspotGatewayLoginForm::parse(std::string_view body, std::string& problem) {
    static constexpr std::array<std::string_view, 5> kNames = {"button", "UserName", "Password", "FNAME",
                                                                "OriginatingServer"};
    std::array<std::string, 5> values;
    std::size_t at = 0;
    for (std::size_t i = 0; i < kNames.size(); ++i) {
        const std::size_t end = i + 1 < kNames.size() ? body.find('&', at) : body.size();
        if (end == std::string_view::npos) {
            problem = "the form ends before " + std::string(kNames[i]);
            return std::nullopt;
        }
        const std::string_view pair = body.substr(at, end - at);
        const std::size_t equals = pair.find('=');
        if (equals == std::string_view::npos || pair.substr(0, equals) != kNames[i]) {
            problem = "expected " + std::string(kNames[i]) + " at byte " + std::to_string(at);
            return std::nullopt;
        }
        const auto value = decode(pair.substr(equals + 1));
        if (!value) {
            problem = "bad percent escape in " + std::string(kNames[i]);
            return std::nullopt;
        }
        values[i] = *value;
        at = end + 1;
    }
    if (values[0] != "Login" || values[3] != "0") {
        problem = "button must be Login and FNAME 0";
        return std::nullopt;
    }
    HotspotGatewayLoginForm form{values[1], values[2], values[4]};
    if (form.body() != body) {
        problem = "the values are not encoded as the smart client encodes them";
        return std::nullopt;
    }
    return form;
}

} // namespace lab
