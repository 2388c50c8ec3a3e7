#pragma once

#include <string>

namespace kits {

// What a QQ send hands over: a text message to QQ, or a news item (address, title, description)
// to QQ Zone.
struct QQApiTextObject {
    std::string text;
};
struct QQApiNewsObject {
    std::string url;
    std::string title;
    std::string description;
};

// The QQ app's answer to a send, as the application gets it back.
struct QQBaseResp {
    // 2: the answer to a send-message request.
    int type = 0;
    // "0" sent, "-4" cancelled by the person.
    std::string result;
};

class QQApiInterfaceDelegate {
public:
    virtual ~QQApiInterfaceDelegate() = default;
    virtual void onReq() {}
    virtual void onResp(const QQBaseResp& resp) = 0;
};

// The QQ messaging kit. The stand-in plays the QQ app: a send shows its sheet ("发送" / "取消")
// and the choice comes back as an address "tencent<appId>://response/send?type=2&result=R" opened
// in the application, which handleOpenURL reads. The application id is the one the QQ sign-in kit
// was made with (TencentOAuth). The deployment facts "kits.qq.installed" and "kits.qq.supportsApi"
// say whether QQ is installed and new enough (both yes unless they say false). Main thread.
class QQApiInterface {
public:
    static constexpr const char* kSourceApplication = "com.tencent.mqq";

    // Results of a send.
    enum SendResult : int {
        Sent = 0,
        QQNotInstalled = 1,
        ApiNotSupported = 2,
        MessageTypeInvalid = 3,
        MessageContentNull = 4,
        MessageContentInvalid = 5,
        AppNotRegistered = 6,
    };

    static bool isQQInstalled();
    static bool isQQSupportApi();
    static int sendReq(const QQApiTextObject& message);
    static int SendReqToQZone(const QQApiNewsObject& news);
    static bool handleOpenURL(const std::string& url, QQApiInterfaceDelegate* delegate);

private:
    static int handOff(const std::string& content);
};

}  // namespace kits
