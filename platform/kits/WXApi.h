#pragma once

#include <string>

namespace kits {

// A request to send a message through WeChat: text only here, to the friend chat (scene 0) or the
// moments timeline (scene 1).
struct SendMessageToWXReq {
    bool bText = true;
    std::string text;
    int scene = 0;
};

// WeChat's answer to a request, as the application gets it back.
struct WXBaseResp {
    enum class Kind { SendMessage, Other };
    Kind kind = Kind::Other;
    // 0 sent, -2 cancelled by the person, other values failures.
    int errCode = 0;
};

class WXApiDelegate {
public:
    virtual ~WXApiDelegate() = default;
    virtual void onReq() {}
    virtual void onResp(const WXBaseResp& resp) = 0;
};

// The WeChat kit. The stand-in plays the WeChat app: a send shows WeChat's sheet ("发送" /
// "取消") and the choice comes back as an address "<appId>://wechat/send?errCode=N" that WeChat
// (kSourceApplication) opens in the application, which handleOpenURL reads. Whether WeChat is installed is the deployment fact
// "kits.wechat.installed" (installed unless it says false). Main thread.
class WXApi {
public:
    static constexpr const char* kSourceApplication = "com.tencent.xin";

    // Registers the application's WeChat id (its URL scheme); false for an empty id.
    static bool registerApp(const std::string& appId);
    static bool isWXAppInstalled();
    // Hands the request to WeChat; false when WeChat is missing or the application is not
    // registered (nothing is shown then).
    static bool sendReq(const SendMessageToWXReq& request);
    // Reads an address opened in the application: WeChat's answer to the request it was last handed,
    // under the registered id and opened by WeChat itself, goes to `delegate` once. False, and
    // nothing told, for any other address, another opener, or an answer no request awaits.
    static bool handleOpenURL(const std::string& url, const std::string& sourceApplication, WXApiDelegate* delegate);
};

}  // namespace kits
