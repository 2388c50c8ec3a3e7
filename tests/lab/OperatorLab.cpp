/*
 * Starts every fake of the lab's catalog and talks to each over loopback HTTP as the application
 * does. The lab's settings are written into the temporary home and laid over the bundled
 * deployment settings, so the application's own request builders address the fakes. `own` wraps
 * parameters in a Capi envelope and opens the reply. `pay` adds the common members, encrypts
 * through SecDataManager and decrypts the reply with DES3Util. `secondsLeft` replays the SOAP
 * balance request, and the portal methods drive the hotspot gateway from a chosen source address,
 * each finding its fake's port through `port`.
 */
#include "OperatorLab.h"

#include "Capi.h"
#include "DES3Util.h"
#include "DateFormat.h"
#include "Json.h"
#include "SecDataManager.h"
#include "TimeCardBalanceRequest.h"

#include "Clock.h"
#include "FakeCatalog.h"
#include "HotspotGateway.h"
#include "HotspotGatewayLoginForm.h"
#include "LabCA.h"
#include "Settings.h"

#include <fstream>
#include <stdexcept>

namespace {

// The path and query of an absolute address.
std::string targetOf(const std::string& url)
{
    const std::size_t host = url.find("://");
    const std::size_t path = url.find('/', host == std::string::npos ? 0 : host + 3);
    return path == std::string::npos ? "/" : url.substr(path);
}

} // namespace

std::string wisprElement(const std::string& page, const std::string& name)
{
    const std::size_t open = page.find("<" + name + ">");
    const std::size_t close = page.find("</" + name + ">");
    if (open == std::string::npos || close == std::string::npos)
        return {};
    // Skips the opening tag: for "ResponseCode" that is 12 characters plus "<" and ">", so
    // "<ResponseCode>50</ResponseCode>" yields "50".
    const std::size_t start = open + name.size() + 2;
    return page.substr(start, close - start);
}

OperatorLab::OperatorLab()
    : lab_(lab::LabCA::shared())
{
    // The fakes are started before the settings text is read, and that text then becomes both
    // `settings_` and the overlay file.
    lab::FakeCatalog::startAll(lab_);
    const std::string text = lab_.settings().text();
    settings_ = nlohmann::json::parse(text);
    const std::string overlay = home_.path("lab-settings.json");
    // The temporary stream is flushed and closed at the end of this statement, so the file is
    // complete before `overlay` reads it below.
    std::ofstream(overlay) << text;
    // The bundle's deployment.json is loaded first and the lab's file is laid over it afterwards.
    fnd::Settings::load(std::string(TIVORO_BUNDLE_DIR) + "/deployment.json");
    fnd::Settings::overlay(overlay);
}

OperatorLab::~OperatorLab() = default;

int OperatorLab::port(const std::string& pointer) const
{
    // For example, "/service" becomes the pointer "/service/port". `at` throws when the settings
    // have no such member.
    return settings_.at(nlohmann::json::json_pointer(pointer + "/port")).get<int>();
}

nlohmann::json OperatorLab::own(const std::string& operation, const nlohmann::json& parameters, const std::string& cuid)
{
    Capi capi;
    capi.setEi(cuid);
    // The parameters are carried across by dumping and reparsing, and become an empty fnd::Value
    // when `fnd::Json::parse` gives nothing.
    const auto body = capi.ec(operation, fnd::Json::parse(parameters.dump()).value_or(fnd::Value()));
    if (!body)
        throw std::runtime_error("no envelope for " + operation);
    const auto reply = LoopbackHttp::exchange(port("/service"), "POST", Capi::kServicePath,
                                              {{"Content-Type", Capi::kContentType}}, *body);
    const auto opened = capi.de(reply.body);
    // Any status but 200, or an envelope Capi cannot open, throws with the raw reply body in the
    // message.
    if (reply.status != 200 || !opened)
        throw std::runtime_error(operation + " answered " + std::to_string(reply.status) + ": " + reply.body);
    return nlohmann::json::parse(*opened);
}

nlohmann::json OperatorLab::pay(const std::string& service, const nlohmann::json& members, const std::string& cuid)
{
    nlohmann::json request = members;
    // The caller's members are copied first, so any of the nine common members they carry are
    // overwritten here.
    request["senderSysID"] = service == "GetTenMinCardForClientService" ? "MHENJMP" : "TVRWRSA";
    request["timeStamp"] = fnd::DateFormat("yyyy-MM-ddHH:mm:ss.SSS").format(fnd::Clock::now());
    request["apid"] = "ZENTRAVO.IOS";
    request["version"] = "2.1";
    request["clientid"] = "@" + cuid;
    request["osversion"] = "7.0";
    request["manufacturer"] = "Apple";
    request["model"] = "iPhone";
    request["distributor"] = "71";
    const auto body = SecDataManager::sharedManager().getSecretData(request.dump());
    if (!body)
        throw std::runtime_error("no payment body for " + service);
    const auto reply = LoopbackHttp::exchange(port("/payment"), "POST", "/wificp/" + service,
                                              {{"Content-Type", "application/x-www-form-urlencoded; charset=utf-8"}}, *body);
    if (reply.status != 200)
        throw std::runtime_error(service + " answered " + std::to_string(reply.status) + ": " + reply.body);
    // Only the status is checked before the body is decrypted and parsed.
    return nlohmann::json::parse(DES3Util::decrypt(reply.body));
}

std::optional<long long> OperatorLab::secondsLeft(const std::string& account)
{
    // `TimeCardBalanceRequest` builds the request the application itself sends. Its headers are
    // copied except Content-Length, and its URL keeps only the path and query because the lab fake
    // is reached on its loopback port.
    const fnd::URLRequest request = TimeCardBalanceRequest::make(account);
    std::map<std::string, std::string> headers;
    for (const auto& [name, value] : request.allHTTPHeaderFields().fields()) {
        if (name != "Content-Length")
            headers[name] = value;
    }
    const auto reply = LoopbackHttp::exchange(port("/lab/timeCardBalance"), "POST", targetOf(request.url()), headers,
                                              request.httpBody());
    const auto seconds = TimeCardBalanceRequest::secondsInReply(reply.body);
    return seconds ? std::optional<long long>(*seconds) : std::nullopt;
}

std::optional<long long> OperatorLab::expiry(const std::string& card, const std::string& password)
{
    const nlohmann::json reply = own("card.life", {{"cn", card}, {"pwd", password}});
    if (!reply.contains("expiredate"))
        return std::nullopt;
    // The reply gives milliseconds, and integer division drops the remainder: 1700000000123
    // becomes 1700000000.
    return reply["expiredate"].get<long long>() / 1000;
}

std::string OperatorLab::cardLogin(const std::string& card) const
{
    // Reads the global settings, which carry the lab overlay: card "123" with realm "r" gives
    // "123@r".
    return card + "@" + fnd::Settings::shared().string("realm.timeCard");
}

int OperatorLab::portalProbe(const std::string& from)
{
    return LoopbackHttp::get(port("/lab/hotspotGateway"), lab::HotspotGateway::kProbePath, from).status;
}

int OperatorLab::portalLogin(const std::string& user, const std::string& password, const std::string& from)
{
    const lab::HotspotGatewayLoginForm form{user, password, settings_["hotspot"]["originatingServer"].get<std::string>()};
    const auto reply = LoopbackHttp::exchange(port("/lab/hotspotGateway"), "POST", lab::HotspotGateway::kLoginPath,
                                              {{"User-Agent", lab::HotspotGateway::kUserAgent},
                                               {"Content-Type", lab::HotspotGateway::kFormContentType}},
                                              form.body(), from);
    // A reply without a ResponseCode element yields the empty string, which atoi reads as 0.
    return std::atoi(wisprElement(reply.body, "ResponseCode").c_str());
}

void OperatorLab::portalLogoff(const std::string& from)
{
    LoopbackHttp::get(port("/lab/hotspotGateway"), lab::HotspotGateway::kLogoffPath, from);
}
