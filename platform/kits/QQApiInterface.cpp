#include "QQApiInterface.h"

#include "AppSwitch.h"
#include "TencentOAuth.h"
#include "URLComponents.h"

namespace kits {

namespace {

// A send handed to QQ whose answer has not come back yet.
bool& sendAwaited() {
    static bool awaited = false;
    return awaited;
}

}  // namespace

bool QQApiInterface::isQQInstalled() {
    return AppSwitch::fact("kits.qq.installed", true);
}

bool QQApiInterface::isQQSupportApi() {
    return AppSwitch::fact("kits.qq.supportsApi", true);
}

int QQApiInterface::handOff(const std::string& content) {
    const std::string appId = TencentOAuth::registeredAppId();
    if (appId.empty()) return AppNotRegistered;
    if (!isQQInstalled()) return QQNotInstalled;
    if (!isQQSupportApi()) return ApiNotSupported;
    const std::string scheme = "tencent" + appId;
    sendAwaited() = true;
    AppSwitch::show("QQ", content, {"发送"}, [scheme](int chosen) {
        AppSwitch::openInApplication(scheme + "://response/send?type=2&result=" + (chosen == 0 ? "0" : "-4"),
                                     kSourceApplication);
    });
    return Sent;
}

int QQApiInterface::sendReq(const QQApiTextObject& message) {
    if (message.text.empty()) return MessageContentNull;
    return handOff("发送给QQ好友：" + message.text);
}

int QQApiInterface::SendReqToQZone(const QQApiNewsObject& news) {
    if (news.url.empty() || news.title.empty()) return MessageContentInvalid;
    return handOff("分享到QQ空间：" + news.title + " " + news.url);
}

bool QQApiInterface::handleOpenURL(const std::string& url, const std::string& sourceApplication,
                                   QQApiInterfaceDelegate* delegate) {
    const std::string appId = TencentOAuth::registeredAppId();
    const auto components = fnd::URLComponents::parse(url);
    if (appId.empty() || !components || components->scheme() != "tencent" + appId || components->host() != "response" ||
        components->path() != "/send" || sourceApplication != kSourceApplication || !sendAwaited())
        return false;
    sendAwaited() = false;
    QQBaseResp response;
    response.type = std::atoi(components->queryValue("type").value_or("0").c_str());
    response.result = components->queryValue("result").value_or("");
    if (delegate) delegate->onResp(response);
    return true;
}

}  // namespace kits
