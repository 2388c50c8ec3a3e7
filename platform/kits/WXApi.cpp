/*
 * Sends text to WeChat through a sheet and reads WeChat's answer back from an address opened in
 * the application. registerApp must run first, because its id both gates sendReq and is the scheme
 * an answer must carry. sendReq records that a send answer is owed, and handleOpenURL takes one
 * matching answer and clears that record.
 */
#include "WXApi.h"

#include "AppSwitch.h"
#include "URLComponents.h"

#include <cstdlib>
#include <optional>

namespace kits {

namespace {

// The registered WeChat id, the application's URL scheme for WeChat; empty before registration.
std::string& registeredAppId() {
    static std::string appId;
    return appId;
}

std::string appId() {
    return registeredAppId();
}

// The kind of answer WeChat owes the application: set by a request handed to it, ended by the
// answer that takes it.
std::optional<WXBaseResp::Kind>& awaited() {
    static std::optional<WXBaseResp::Kind> kind;
    return kind;
}

}  // namespace

bool WXApi::registerApp(const std::string& id) {
    if (id.empty()) return false;
    registeredAppId() = id;
    return true;
}

bool WXApi::isWXAppInstalled() {
    return AppSwitch::fact("kits.wechat.installed", true);
}

bool WXApi::sendReq(const SendMessageToWXReq& request) {
    const std::string scheme = appId();
    if (scheme.empty() || !isWXAppInstalled()) return false;
    // Scene 0 goes to a friend; any other value goes to the timeline.
    const char* where = request.scene == 0 ? "发送给朋友" : "分享到朋友圈";
    // Set before the sheet is shown; a second send sets the same kind again, so one answer settles
    // both.
    awaited() = WXBaseResp::Kind::SendMessage;
    AppSwitch::show("微信", std::string(where) + "：" + request.text, {"发送"}, [scheme](int chosen) {
        // The first button sends (0); any other choice is reported as cancelled (-2).
        const int code = chosen == 0 ? 0 : -2;
        AppSwitch::openInApplication(scheme + "://wechat/send?errCode=" + std::to_string(code),
                                     kSourceApplication);
    });
    return true;
}

bool WXApi::handleOpenURL(const std::string& url, const std::string& sourceApplication, WXApiDelegate* delegate) {
    const std::string scheme = appId();
    const auto components = fnd::URLComponents::parse(url);
    if (scheme.empty() || !components || components->scheme() != scheme || components->host() != "wechat" ||
        sourceApplication != kSourceApplication)
        return false;
    WXBaseResp response;
    // Any path other than "/send" is Other, which nothing in this file records as awaited, so such
    // answers are refused.
    response.kind = components->path() == "/send" ? WXBaseResp::Kind::SendMessage : WXBaseResp::Kind::Other;
    if (awaited() != response.kind) return false;
    awaited().reset();
    // A missing errCode reads as -1, a failure. True is returned even with no delegate, because
    // the answer has still been used up.
    response.errCode = std::atoi(components->queryValue("errCode").value_or("-1").c_str());
    if (delegate) delegate->onResp(response);
    return true;
}

}  // namespace kits
