#pragma once

#include <string>

namespace lab {

// Pages of the operator's hotspot gateway: HTML pages carrying a WISPr 1.0 block
// (WISPAccessGatewayParam) inside an HTML comment, pages that only redirect, and pages without
// either.
class HotspotGatewayPages {
public:
    // How the WISPr block of a page is written.
    enum class Style {
        Usual,      // element names as the WISPr document spells them
        LowerCase,  // every element name in lower case
        UpperCase,  // every element name in capitals
        CData,      // the addresses inside CDATA sections
        Entities,   // "&" of the addresses and "<" of the texts written as entities
    };

    // A portal page whose block is a Redirect (message type 100) naming `loginUrl`.
    static std::string redirect(const std::string& loginUrl, Style style = Style::Usual);
    // A page whose block is an AuthenticationReply (message type 120) with `responseCode` and,
    // when not empty, `logoffUrl`.
    static std::string authenticationReply(int responseCode, const std::string& logoffUrl,
                                           Style style = Style::Usual);
    // A page whose block is a LogoffReply (message type 130) with `responseCode`.
    static std::string logoffReply(int responseCode, Style style = Style::Usual);
    // A page whose block carries `messageType` and `responseCode` under a plain element.
    static std::string message(int messageType, int responseCode);

    // A page that sends the browser on with a meta refresh.
    static std::string metaRefresh(const std::string& url);
    // A page that sends the browser on with a script setting window.location.href.
    static std::string scriptRedirect(const std::string& url);
    // A page with neither block nor redirect.
    static std::string plain(const std::string& text);
};

} // namespace lab
