#pragma once

#include "Fake.h"
#include "HttpServer.h"
#include "OperatorBooks.h"

#include <string>

namespace lab {

// The service's activity pages on plain HTTP: the points help page "/SEGMENT/help/help_khd.html",
// a lottery page and a free-zone page. The lottery and free-zone pages need the client's "info"
// parameter ("@ENC0@" and the Base64 of {access code, "os", "phone", "cuid"}) with the access code
// these pages give the settings; without it, or with another code, they answer 403. Both talk
// back to the application with links to "zivuduzade:" addresses, from the operator's books:
// - the lottery draws once per points account (the phone, else the device): the prize goes into
//   the account with a history entry, and the page's link sets the account's real balance (and
//   names the phone when there is one);
// - the free zone gives each device one time card, recorded in the card store, whose account the
//   page's link stores.
// Settings: "/service/helpPort", "/service/helpPathSegment", the access codes
// "/activity/lotteryKey" and "/activity/freezoneKey", the allow-list "/activity/bridgeHosts"
// naming this server's host, and "/lab/activityPages".
class ActivityPages : public Fake {
public:
    static constexpr const char* kHelpSegment = "wlanweb";
    static constexpr const char* kLotteryPath = "/activity/lottery.html";
    static constexpr const char* kFreeZonePath = "/activity/freezone.html";
    static constexpr const char* kLotteryKey = "LABLOTTERY";
    static constexpr const char* kFreeZoneKey = "LABFREEZONE01";
    static constexpr int kLotteryPrize = 20;
    static constexpr int kFreeZoneMinutes = 30;

    explicit ActivityPages(const OperatorBooks& books = OperatorBooks());

    std::string name() const override;
    void addSettings(DeploymentSettings& settings) const override;

    HttpServer& server();
    std::string url(const std::string& pathAndQuery) const;
    // The lottery page's address as content links it ("type=lottery" in its query).
    std::string lotteryUrl() const;
    // The free-zone page's address as content links it (no query: the client adds its own).
    std::string freeZoneUrl() const;

private:
    struct State;
    std::shared_ptr<State> state_;
    // Last: it stops before the state its handlers use goes.
    HttpServer server_;
};

} // namespace lab
