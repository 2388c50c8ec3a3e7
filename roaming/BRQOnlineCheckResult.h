#pragma once

#include <string>

// The outcome of one internet check: its status ("ONLINE", "OFFLINE" or "ERROR"), the WISPr block
// of the checking page, the page's text as fetched, the redirect address of a 3xx answer and the
// checking page address. The check of "NRT-AIRPORT" fills only the status and the page.
struct BRQOnlineCheckResult {
    static constexpr const char* kOnline = "ONLINE";
    static constexpr const char* kOffline = "OFFLINE";
    static constexpr const char* kError = "ERROR";

    std::string status;
    std::string block;
    std::string body;
    std::string location;
    std::string page;
};
