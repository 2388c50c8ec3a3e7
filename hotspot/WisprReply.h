#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// One WISPr 1.0 reply block (the WISPAccessGatewayParam element) as the hotspot gateway sent it,
// read leniently: element names compare without regard to case, text and CDATA both count, and
// bytes that are not XML leave the fields as far as they were read. Strings keep the page's bytes.
class WisprReply {
public:
    enum Kind : std::int32_t { None = 0, Redirect = 1, AuthenticationReply = 2, LogoffReply = 3 };

    static constexpr std::int32_t kMessageRedirect = 100;
    static constexpr std::int32_t kMessageAuthenticationReply = 120;
    static constexpr std::int32_t kMessageLogoffReply = 130;
    static constexpr std::int32_t kResponseLoginSucceeded = 50;
    static constexpr std::int32_t kResponseLogoffSucceeded = 150;

    WisprReply() = default;
    explicit WisprReply(std::string_view block);

    // The last of Redirect, AuthenticationReply, LogoffReply met in the block.
    std::int32_t kind = None;
    std::int32_t messageType = 0;
    std::int32_t responseCode = 0;
    // AccessLocation or KeepAlive, whichever came last.
    std::int32_t accessLocation = 0;
    // LoginURL or LogoffURL, whichever came last.
    std::string url;
    // AbortLoginURL or LoginResultsURL.
    std::string secondUrl;
    // LocationName or ReplyMessage.
    std::string message;
    std::string accessProcedure;

    // `url` for a redirect (message type 100), else empty.
    std::string loginUrl() const;
    // `url` for an authentication reply (message type 120), else empty.
    std::string logoffUrl() const;
    // No message: false; 120: response code 50; 130: response code 150; any other type: true.
    bool isSuccess() const;
};
