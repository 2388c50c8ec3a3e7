#pragma once

#include "Fake.h"
#include "HttpServer.h"
#include "OperatorBooks.h"

#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace lab {

// The operator's time-card balance service: POST kServicePath with the SOAP request of the
// bundle's "ws_timecard.req" (Content-Type "text/html; charset=utf-8", SOAPAction ""). The account
// is taken from the request's userAccount element and the 14-digit timeStamp is checked. A card
// the service knows gets resultCode 0 and its balance (hours, negative while time is left); an
// unknown card resultCode 1 without balance; a request that does not check out is answered 500
// with a SOAP fault and its problem kept. Settings "/hotspot/timeCardServiceUrl" and
// "/lab/timeCardBalance".
class TimeCardBalanceService : public Fake {
public:
    static constexpr const char* kServicePath = "/services/GetChcardUserBalance";

    explicit TimeCardBalanceService(const OperatorBooks& books = OperatorBooks());

    std::string name() const override;
    void addSettings(DeploymentSettings& settings) const override;

    HttpServer& server();
    const HttpServer& server() const;
    std::string serviceUrl() const;

    // The balance reported for `account`, as the service writes it ("-2.5"), whatever the store says.
    void setBalance(const std::string& account, const std::string& balance);
    // The balance text of `seconds` left: "0", or the hours negative with six decimals, a little
    // away from zero so that floor(balance × −3600) gives the seconds back.
    static std::string balanceOf(long long seconds);
    // The accounts asked for, oldest first.
    std::vector<std::string> accountsAsked() const;
    std::vector<std::string> problems() const;

    // A reply as the service writes it; `balance` is left out when empty.
    static std::string reply(const std::string& resultCode, const std::string& balance);

private:
    Answer answer(const RecordedRequest& request);

    std::shared_ptr<CardStore> cards_;
    mutable std::mutex mutex_;
    std::map<std::string, std::string> balances_;
    std::vector<std::string> asked_;
    std::vector<std::string> problems_;
    HttpServer server_;
};

} // namespace lab
