#include "Updater.h"

#include "DeviceType.h"
#include "DownloaderManager.h"
#include "HttpUtil.h"
#include "IdentifierAddition.h"

#include "AlertView.h"
#include "Application.h"
#include "Bundle.h"
#include "Device.h"
#include "Json.h"
#include "Log.h"
#include "PercentEncoding.h"
#include "Reachability.h"
#include "Settings.h"
#include "UserDefaults.h"

#include <filesystem>
#include <memory>

namespace {

constexpr const char* kUpdateAction = "update";
constexpr const char* kOperatorStatisticsAction = "upload_way_one";
constexpr const char* kClientStatisticsAction = "upload_way_two";
constexpr const char* kFormContentType = "application/x-www-form-urlencoded;charset=UTF-8";

std::string clientId() {
    return "@" + IdentifierAddition::uniqueDeviceIdentifier().value_or("");
}

std::string systemVersion() {
    return ui::Device::currentDevice().systemVersion();
}

void addReportHeaders(fnd::URLRequest& request) {
    request.setValueForHTTPHeaderField("zh-cn", "Accept-Language");
    request.setValueForHTTPHeaderField("gzip, deflate", "Accept-Encoding");
    request.setValueForHTTPHeaderField(kFormContentType, "Content-Type");
}

// The reply object of a finished exchange: status 200 and a body whose text mentions "result" and
// parses as a non-empty JSON object.
std::optional<fnd::Value> replyObject(const HttpUtil& util) {
    if (util.statusCode() != 200 || util.data().empty() || util.data().find("result") == std::string::npos)
        return std::nullopt;
    std::optional<fnd::Value> reply = fnd::Json::parse(util.data());
    if (!reply || !reply->isDictionary() || reply->empty()) return std::nullopt;
    return reply;
}

// The text a client-statistics value adds to the address.
std::string queryText(const fnd::Value& value) {
    if (value.isString()) return fnd::PercentEncoding::encode(value.string());
    if (value.isNumber()) return value.stringValue();
    return {};
}

}  // namespace

Updater& Updater::sharedManager() {
    static Updater updater;
    return updater;
}

Updater::Updater() = default;
Updater::~Updater() = default;

void Updater::showAlert(const std::string& title, const std::string& message, const std::string& button) {
    std::make_shared<ui::AlertView>(title, message, nullptr, button)->show();
}

fnd::URLRequest Updater::updateRequest(const std::string& apid) const {
    fnd::Value body = fnd::Value::dictionary({
        {"apid", apid},
        {"version", "1+" + fnd::Bundle::main().infoString("CFBundleVersion")},
        {"clientid", clientId()},
        {"osversion", systemVersion()},
        {"manufacturer", "Apple"},
        {"model", deviceType()},
    });
    if (loginAccount_) {
        if (std::optional<std::string> account = loginAccount_()) body.set("dialaccount", *account);
    }
    if (std::optional<std::string> province = fnd::UserDefaults::standardUserDefaults().stringForKey("locationProvince"))
        body.set("province", *province);

    fnd::URLRequest request(fnd::Settings::shared().string("update.baseUrl") + kUpdatePath);
    request.setHTTPMethod("POST");
    addReportHeaders(request);
    request.setHTTPBody(fnd::Json::write(body));
    return request;
}

void Updater::checkUpdate(const std::string& apid, bool shouldReturn) {
    if (isCheckingUpdate_) return;
    if (shouldReturn) {
        const std::string host = fnd::Settings::shared().string("update.host");
        if (net::Reachability::forInternet(host)->currentStatus() == net::Reachability::Status::NotReachable) {
            showAlert("提示", "未连接到互联网，建议您在有WiFi覆盖区域或者启动3G网络使用。", "确定");
            return;
        }
    }
    retflag_ = shouldReturn;
    isCheckingUpdate_ = true;
    std::shared_ptr<HttpUtil> util = HttpUtil::create();
    util->setAction(kUpdateAction);
    util->setTimeout(kUpdateTimeout);
    util->DoHttpRequest(updateRequest(apid), this);
}

void Updater::updateDidFinish(HttpUtil& util) {
    isCheckingUpdate_ = false;
    if (util.statusCode() != 200) {
        if (retflag_) showAlert("提示", "服务异常，请稍后再试", "OK");
        return;
    }
    const std::optional<fnd::Value> reply = replyObject(util);
    if (!reply) return;
    switch ((*reply)["result"].integerValue()) {
    case 1: {
        auto alert = std::make_shared<ui::AlertView>((*reply)["description"].stringValue(),
                                                     (*reply)["updates"]["descript"].stringValue(),
                                                     static_cast<ui::AlertViewDelegate*>(this), "前往下载",
                                                     std::vector<std::string>{"取消"});
        alert->show();
        break;
    }
    case 0:
        showAlert("提示", (*reply)["description"].stringValue(), "OK");
        break;
    default:
        showAlert("提示", "参数错误", "OK");
        break;
    }
}

void Updater::alertViewClickedButtonAtIndex(ui::AlertView& alertView, int buttonIndex) {
    if (alertView.buttonTitleAtIndex(buttonIndex) != "前往下载") return;
    ui::Application::sharedApplication().openURL(fnd::Settings::shared().string("update.downloadPageUrl"));
}

void Updater::uploadStatistics(const fnd::Value& input) {
    if (!input.contains("logintime") || !input.contains("ts")) {
        fnd::Log::error("operator statistics: a report needs \"logintime\" and \"ts\"; nothing sent");
        return;
    }
    const fnd::Bundle& bundle = fnd::Bundle::main();
    const std::string account = input.contains("username") ? input["username"].stringValue() : std::string();

    fnd::Value entry = fnd::Value::dictionary({
        {"clientver", std::filesystem::path(bundle.path()).stem().string() + bundle.infoString("CFBundleShortVersionString")},
        {"innerver", ""},
        {"language", "Chinese"},
        {"mac", ""},
        {"ssid", "Velantra"},
        {"platform", ui::Device::currentDevice().systemName()},
        {"imei", IdentifierAddition::uniqueDeviceIdentifier().value_or("")},
        {"ts", input["ts"]},
        {"osversion", systemVersion()},
        {"manufacturer", "apple"},
        {"model", deviceType()},
        {"account", account},
        {"province", input.contains("province") ? input["province"] : fnd::Value("")},
        {"actype", ""},
        {"logintime", input["logintime"]},
    });
    for (const char* key : {"location", "lastFlux"}) {
        if (input.contains(key)) entry.set(key, input[key]);
    }

    fnd::Value report = fnd::Value::dictionary({{"statistics", fnd::Value::array({entry})}, {"account", account}});
    for (const char* key : {"dialuptype", "stattype", "lastaccount", "lastduration", "laststattime", "roam"}) {
        if (input.contains(key)) report.set(key, input[key]);
    }
    if (input.contains("duration")) report.set("duration", std::to_string(input["duration"].integerValue()));

    fnd::URLRequest request(fnd::Settings::shared().string("statistics.operator.baseUrl") + kOperatorStatisticsPath);
    request.setHTTPMethod("POST");
    addReportHeaders(request);
    request.setHTTPBody(fnd::Json::write(report));
    std::shared_ptr<HttpUtil> util = HttpUtil::create();
    util->setAction(kOperatorStatisticsAction);
    util->DoHttpRequest(request, nullptr);
}

void Updater::behavior(bool wait, const std::string& apid, const std::vector<fnd::Value>& keysAndValues) {
    std::string url = fnd::Settings::shared().string("statistics.client.baseUrl") + kClientStatisticsPath + "?method=info";
    for (std::size_t i = 0; i < keysAndValues.size() && !keysAndValues[i].isNull(); i += 2) {
        url += "&" + queryText(keysAndValues[i]) + "=";
        if (i + 1 >= keysAndValues.size() || keysAndValues[i + 1].isNull()) break;
        url += queryText(keysAndValues[i + 1]);
    }

    fnd::URLRequest request(url);
    request.setValueForHTTPHeaderField("ZOR", "User-Agent");
    request.setValueForHTTPHeaderField(apid, "APID");
    request.setValueForHTTPHeaderField(fnd::Bundle::main().infoString("CFBundleShortVersionString"), "VERSION");
    request.setValueForHTTPHeaderField(clientId(), "CLIENTID");
    request.setValueForHTTPHeaderField("1.1", "V");
    request.setValueForHTTPHeaderField(systemVersion(), "OSVERSION");
    request.setValueForHTTPHeaderField("Apple", "MANUFACTURER");
    request.setValueForHTTPHeaderField(deviceType(), "MODEL");

    std::shared_ptr<HttpUtil> util = HttpUtil::create();
    util->setAction(kClientStatisticsAction);
    if (wait)
        util->DoHttpRequestAndWait(request);
    else
        util->DoHttpRequest(request, this);
}

void Updater::clientStatisticsDidFinish(HttpUtil& util) {
    const std::optional<fnd::Value> reply = replyObject(util);
    if (!reply || (*reply)["result"].integerValue() != 0) return;
    const fnd::Value& url = (*reply)["hDownloadUrl"];
    DownloaderManager::updatePmapXML((*reply)["hVersion"].doubleValue(),
                                     url.isString() ? std::optional<std::string>(url.string()) : std::nullopt);
}

void Updater::httputilDidFinishLoading(HttpUtil& util) {
    if (util.action() == kUpdateAction)
        updateDidFinish(util);
    else if (util.action() == kClientStatisticsAction)
        clientStatisticsDidFinish(util);
}

void Updater::httputilDidfailed(HttpUtil& util) {
    if (util.action() != kUpdateAction) return;
    isCheckingUpdate_ = false;
    if (retflag_) showAlert("提示", "检查更新请求超时", "OK");
}
