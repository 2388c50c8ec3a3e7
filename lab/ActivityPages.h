#pragma once

#include "Fake.h"
#include "HttpServer.h"

#include <string>

namespace lab {

// The service's activity pages on plain HTTP: the points help page "/SEGMENT/help/help_khd.html",
// a lottery page "/activity/lottery.html" and a free-zone page "/activity/freezone.html". The
// lottery and free-zone pages answer 403 without an "info" parameter beginning "@ENC0@", and talk
// back to the application with links to "zivuduzade:" addresses (a balance, a phone, an account).
// Settings: "/service/helpPort", "/service/helpPathSegment" and the allow-list
// "/activity/bridgeHosts" naming this server's host.
class ActivityPages : public Fake {
public:
    static constexpr const char* kHelpSegment = "wlanweb";
    static constexpr const char* kLotteryPath = "/activity/lottery.html";
    static constexpr const char* kFreeZonePath = "/activity/freezone.html";

    ActivityPages();

    std::string name() const override;
    void addSettings(DeploymentSettings& settings) const override;

    HttpServer& server();
    std::string url(const std::string& pathAndQuery) const;

private:
    HttpServer server_;
};

} // namespace lab
