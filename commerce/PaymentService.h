#pragma once

#include "ServiceReply.h"
#include "URLRequest.h"
#include "Value.h"

#include <optional>
#include <string>
#include <string_view>

class HttpUtil;

// The wire form of the maker's payment service, shared by every sender: POST to
// "payment.baseUrl" + "/wificp/" + the service name with Content-Type
// "application/x-www-form-urlencoded; charset=utf-8"; the body is a flat JSON object of strings
// encrypted by SecDataManager; the reply is Base64 of 3DES ciphertext opened by DES3Util.
//
// How to use it: start from commonMembers() (the nine members every request carries), add the
// service's own members, send request(service, members) through an HttpUtil, and read the reply
// with checkReply() under the service's acceptance rule. Decrypted replies are never logged.
class PaymentService {
public:
    static constexpr const char* kPathPrefix = "/wificp/";
    static constexpr const char* kBaseUrlSetting = "payment.baseUrl";
    static constexpr const char* kContentType = "application/x-www-form-urlencoded; charset=utf-8";
    // "senderSysID" of every request but the daily card's.
    static constexpr const char* kShopSender = "TVRWRSA";
    static constexpr const char* kDailyCardSender = "MHENJMP";

    PaymentService() = delete;

    // "senderSysID", "timeStamp" (local time "yyyy-MM-ddHH:mm:ss.SSS"), "apid", "version",
    // "clientid" ("@" and the device identifier), "osversion", "manufacturer", "model",
    // "distributor".
    static fnd::Value commonMembers(const std::string& senderSysID = kShopSender);
    // The encrypted POST of `members` to `service`; nothing when the body does not encrypt, so
    // nothing goes out in clear. An order and a card request are sent at most once: a lost answer
    // fails the exchange instead of the transport sending them again.
    static std::optional<fnd::URLRequest> request(const std::string& service, const fnd::Value& members);
    // A finished exchange's reply under `rule`, opened with DES3Util.
    static ServiceReply checkReply(const HttpUtil& util, const ServiceReply::Rule& rule);
    static ServiceReply checkReply(int status, std::string_view body, const ServiceReply::Rule& rule);
};
