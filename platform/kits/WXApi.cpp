#include "WXApi.h"

#include "AppSwitch.h"
#include "URLComponents.h"

#include <cstdlib>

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
    const char* where = request.scene == 0 ? "发送给朋友" : "分享到朋友圈";
    AppSwitch::show("微信", std::string(where) + "：" + request.text, {"发送"}, [scheme](int chosen) {
        const int code = chosen == 0 ? 0 : -2;
        AppSwitch::openInApplication(scheme + "://wechat/send?errCode=" + std::to_string(code),
                                     kSourceApplication);
    });
    return true;
}

bool WXApi::handleOpenURL(const std::string& url, WXApiDelegate* delegate) {
    const std::string scheme = appId();
    const auto components = fnd::URLComponents::parse(url);
    if (scheme.empty() || !components || components->scheme() != scheme || components->host() != "wechat")
        return false;
    WXBaseResp response;
    response.kind = components->path() == "/send" ? WXBaseResp::Kind::SendMessage : WXBaseResp::Kind::Other;
    response.errCode = std::atoi(components->queryValue("errCode").value_or("-1").c_str());
    if (delegate) delegate->onResp(response);
    return true;
}

}  // namespace kits
