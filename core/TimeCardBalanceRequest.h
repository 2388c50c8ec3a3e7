#pragma once

#include "URLRequest.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The operator's time-card balance service (SOAP), as the hotspot login, the account list's
// downloader and the roaming manager all ask it. make() fills the bundle's template "ws_timecard"
// "req" ("#ACCOUNT#" and "#TIMESTAMP#", the local time as "yyyyMMddhhmmss": the hour on the 12-hour
// clock, without a half-day mark, as the service reads it)
// and posts it to kPath under the deployment setting "hotspot.timeCardServiceUrl" with Content-Type
// "text/html; charset=utf-8", its Content-Length and an empty quoted SOAPAction. The request keeps
// the caller's exchange time-out: callers send it through their own HttpUtil and action.
class TimeCardBalanceRequest {
public:
    static constexpr const char* kPath = "/services/GetChcardUserBalance";
    static constexpr const char* kServiceSetting = "hotspot.timeCardServiceUrl";
    // Characters of the balance text that are read; the rest is ignored.
    static constexpr std::size_t kBalanceTextLimit = 31;

    TimeCardBalanceRequest() = delete;

    // The balance request for `account`. It does not check that the account is a time card:
    // callers decide that (ProvinceMapper::IsTimeCard).
    static fnd::URLRequest make(const std::string& account);

    // The seconds left that a reply tells: an element "resultCode" with attributes whose code
    // begins with "0", then an element "balance" with attributes holding hours as a signed decimal
    // (the names' ASCII letters in either case, no other character for them); seconds =
    // floor(hours x -3600), held within the 32-bit range. Nothing when either element is missing
    // or the code does not begin with "0".
    static std::optional<std::int32_t> secondsInReply(std::string_view reply);
};
