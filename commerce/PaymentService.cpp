/*
 * Builds the encrypted POST requests of the payment service and opens its replies. commonMembers()
 * gives the members every request carries, the caller adds its own, and request() serialises them
 * to JSON, encrypts them and builds the POST. Both checkReply overloads hand the reply to
 * ServiceReply::read with the same DES3 opener.
 */
#include "PaymentService.h"

#include "DES3Util.h"
#include "DeviceType.h"
#include "HttpUtil.h"
#include "IdentifierAddition.h"
#include "SecDataManager.h"

#include "Bundle.h"
#include "Clock.h"
#include "DateFormat.h"
#include "Device.h"
#include "Json.h"
#include "Settings.h"

#include <algorithm>
#include <string_view>

namespace {

// The single opener both checkReply overloads pass to ServiceReply::read, so every reply is
// decrypted the same way.
std::optional<std::string> openReply(std::string_view body) { return DES3Util::decrypt(body); }

// The services whose repetition would create a second order or issue a second card: sent at most
// once (fnd::URLRequest::setSentAtMostOnce).
constexpr std::string_view kOnceServices[] = {"CreateOrderNumberForIOSService", "GetCardForClientService",
                                              "GetCardForIOSClientService", "GetTenMinCardForClientService"};

}  // namespace

fnd::Value PaymentService::commonMembers(const std::string& senderSysID) {
    return fnd::Value::dictionary({
        {"senderSysID", senderSysID},
        {"timeStamp", fnd::DateFormat("yyyy-MM-ddHH:mm:ss.SSS").format(fnd::Clock::now())},
        {"apid", "ZENTRAVO.IOS"},
        {"version", fnd::Bundle::main().infoString("CFBundleShortVersionString")},
        {"clientid", "@" + IdentifierAddition::uniqueDeviceIdentifier().value_or("")},
        {"osversion", ui::Device::currentDevice().systemVersion()},
        {"manufacturer", "Apple"},
        {"model", deviceType()},
        {"distributor", "71"},
    });
}

std::optional<fnd::URLRequest> PaymentService::request(const std::string& service, const fnd::Value& members) {
    // When encryption yields nothing, no request is built, so no body goes out unencrypted.
    std::optional<std::string> body = SecDataManager::sharedManager().getSecretData(fnd::Json::write(members));
    if (!body) return std::nullopt;
    // An unset base URL leaves only the path, e.g. "/wificp/GetCardForClientService".
    fnd::URLRequest request(fnd::Settings::shared().stringOr(kBaseUrlSetting, "") + kPathPrefix + service);
    request.setHTTPMethod("POST");
    request.setValueForHTTPHeaderField(kContentType, "Content-Type");
    request.setHTTPBody(std::move(*body));
    // The match must be exact; any name not among the four stays retryable by the transport.
    request.setSentAtMostOnce(std::find(std::begin(kOnceServices), std::end(kOnceServices), service) !=
                              std::end(kOnceServices));
    return request;
}

ServiceReply PaymentService::checkReply(const HttpUtil& util, const ServiceReply::Rule& rule) {
    return ServiceReply::read(util, rule, openReply);
}

ServiceReply PaymentService::checkReply(int status, std::string_view body, const ServiceReply::Rule& rule) {
    return ServiceReply::read(status, body, rule, openReply);
}
