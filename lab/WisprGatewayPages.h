#pragma once

#include <string>
#include <utility>
#include <vector>

namespace lab {

// The texts a WISPr 1.0 gateway answers with: raw HTTP/1.0 responses, WISPAccessGatewayParam
// blocks and the HTML pages that carry them. Tests use them to script answers.
class WisprGatewayPages {
public:
    using Fields = std::vector<std::pair<std::string, std::string>>;

    // "HTTP/1.0 <status> <reason>", the headers in order, Content-Length of the body unless
    // `withLength` is false (the client then reads until the close), a blank line and the body.
    static std::string response(int status, const Fields& headers, const std::string& body, bool withLength = true);

    // A WISPAccessGatewayParam block holding one message element (`Redirect`, `Proxy`,
    // `AuthenticationReply`, `AuthenticationPollReply`, `LogoffReply`, `AbortLoginReply`) with the
    // fields in order. Values are written as given.
    static std::string block(const std::string& message, const Fields& fields);
    // An HTML page that carries `block` in a comment, as portals do.
    static std::string pageWithBlock(const std::string& block);
    // An HTML page whose head holds a meta refresh to `url`.
    static std::string metaRefreshPage(const std::string& url);
    // The page of the open internet: no block, no redirect.
    static std::string openPage();
};

} // namespace lab
