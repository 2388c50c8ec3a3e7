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
// and the choice comes back as an address "tencent<appId>://response/send?type=2&result=R" that QQ
// (kSourceApplication) opens in the application, which handleOpenURL reads. The application id is the one the QQ sign-in kit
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
    // Reads an address opened in the application: QQ's answer to the send it was last handed, under
    // the QQ id's scheme and opened by QQ itself, goes to `delegate` once. False, and nothing told,
    // for any other address, another opener, or an answer no send awaits.
    static bool handleOpenURL(const std::string& url, const std::string& sourceApplication, QQApiInterfaceDelegate* delegate);

private:
    static int handOff(const std::string& content);
};

}  // namespace kits
