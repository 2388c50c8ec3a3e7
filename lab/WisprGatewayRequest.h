#pragma once

#include "RecordedRequest.h"

#include <string>

namespace lab {

// One request as the WISPr gateway received it: the parsed request, the listener it came to,
// and its bytes exactly as they arrived, head and body (what the client sends after the body is
// read and dropped).
struct WisprGatewayRequest {
    RecordedRequest request;
    bool tls = false;
    std::string raw;

    // Reads the request line and header fields of `head` (up to and including its blank line).
    // False when the request line is not "METHOD TARGET VERSION".
    static bool parseHead(const std::string& head, RecordedRequest& into);
    // The value of the form field `name` in an application/x-www-form-urlencoded body, decoded;
    // empty when absent.
    static std::string formField(const std::string& body, const std::string& name);
};

} // namespace lab
