#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace lab {

// The smart client's login form as the hotspot gateway expects it, byte for byte:
//   button=Login&UserName=U&Password=P&FNAME=0&OriginatingServer=O
// with U, P and O percent-encoded in UTF-8, every byte but ASCII letters, digits and "-._~"
// written as "%XX" with upper-case hex digits.
struct HotspotGatewayLoginForm {
    std::string userName;
    std::string password;
    std::string originatingServer;

    // The form read from `body`, or nothing (with the reason in `problem`) when the body is not
    // exactly the form of its decoded values.
    static std::optional<HotspotGatewayLoginForm> parse(std::string_view body, std::string& problem);
    // The body that carries the form.
    std::string body() const;

    static std::string encode(std::string_view text);
    static std::optional<std::string> decode(std::string_view text);
};

} // namespace lab
