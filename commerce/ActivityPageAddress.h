#pragma once

#include <string>
#include <string_view>

// Addresses of the activity pages: the points help page of the own service, the "info" parameter
// that lottery and free-zone pages receive, and the allow-list of hosts ("activity.bridgeHosts" of
// the deployment settings: the service's and its partners') whose pages may receive the client's
// identity and talk back to the application.
class ActivityPageAddress {
public:
    ActivityPageAddress() = delete;

    // "http://HOST:PORT/SEGMENT/help/help_khd.html" from "service.host", "service.helpPort" and
    // "service.helpPathSegment".
    static std::string helpPage();
    // "@ENC0@" and the Base64 of the JSON object {keyName: code, "os": "IOS", "phone": the bound phone
    // or "", "cuid": the device identifier}. `keyName` is "LOTTERY_KEY" or "FREEZONE_KEY".
    static std::string infoParameter(const std::string& keyName, const std::string& code);
    // The lottery page's and the free-zone page's access codes (deployment values).
    static std::string lotteryCode();
    static std::string freezoneCode();
    // The host of an http or https address, in lower case; empty for anything else.
    static std::string hostOf(std::string_view url);
    // Whether `url` is an http(s) address on an allow-listed host.
    static bool isTrusted(std::string_view url);
};
