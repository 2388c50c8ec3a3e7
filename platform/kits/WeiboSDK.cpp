/*
 * Hands Weibo posts to the client through a sheet and reads the client's answer back from an
 * address opened in the application. registerApp stores the "wb"+key scheme, so key "123" gives
 * "wb123". sendRequest shows the sheet and records that a send answer is owed. handleOpenURL
 * accepts one answer under that scheme, host "response" and opener kSourceApplication, then clears
 * the record.
 */
#include "WeiboSDK.h"

#include "AppSwitch.h"
#include "URLComponents.h"

#include <cstdlib>
#include <optional>

namespace kits {

namespace {

// The registered key's URL scheme ("wb" and the key); empty before registration.
std::string& registeredScheme() {
    static std::string scheme;
    return scheme;
}

// The kind of answer the client owes the application: set by a request handed to it, ended by the
// answer that takes it.
std::optional<WBBaseResponse::Kind>& awaited() {
    static std::optional<WBBaseResponse::Kind> kind;
    return kind;
}

}  // namespace

// The debug flag is accepted and ignored.
void WeiboSDK::enableDebugMode(bool) {}

bool WeiboSDK::registerApp(const std::string& appKey) {
    if (appKey.empty()) return false;
    registeredScheme() = "wb" + appKey;
    return true;
}

bool WeiboSDK::isWeiboAppInstalled() {
    return AppSwitch::fact("kits.weibo.installed", true);
}

bool WeiboSDK::sendRequest(const WBSendMessageToWeiboRequest& request) {
    const std::string scheme = registeredScheme();
    if (scheme.empty() || !isWeiboAppInstalled()) return false;
    awaited() = WBBaseResponse::Kind::SendMessage;
    AppSwitch::show("微博", "发微博：" + request.text, {"发送"}, [scheme](int chosen) {
        // The first button sends (statusCode 0); any other choice gives -1.
        const int code = chosen == 0 ? 0 : -1;
        AppSwitch::openInApplication(scheme + "://response/send?statusCode=" + std::to_string(code), kSourceApplication);
    });
    return true;
}

bool WeiboSDK::handleOpenURL(const std::string& url, const std::string& sourceApplication, WeiboSDKDelegate* delegate) {
    const std::string& scheme = registeredScheme();
    const auto components = fnd::URLComponents::parse(url);
    if (scheme.empty() || !components || components->scheme() != scheme || components->host() != "response" ||
        sourceApplication != kSourceApplication)
        return false;
    WBBaseResponse response;
    if (components->path() == "/send") {
        response.kind = WBBaseResponse::Kind::SendMessage;
    } else if (components->path() == "/authorize") {
        // An authorisation answer carries uid and access_token, each empty when absent; this file
        // records only send answers as awaited.
        response.kind = WBBaseResponse::Kind::Authorize;
        response.userId = components->queryValue("uid").value_or("");
        response.accessToken = components->queryValue("access_token").value_or("");
    }
    // Other paths keep the response's default kind; when nothing is awaited this comparison is
    // unequal and the address is refused.
    if (awaited() != response.kind) return false;
    awaited().reset();
    // A missing statusCode reads as -1, the same code a cancel gives.
    response.statusCode = std::atoi(components->queryValue("statusCode").value_or("-1").c_str());
    if (delegate) delegate->didReceiveWeiboResponse(response);
    return true;
}

}  // namespace kits
