#pragma once

#include "Value.h"

#include <string>

namespace kits {

// A send-message request to the Weibo client: the message text and the sender's user information.
struct WBSendMessageToWeiboRequest {
    std::string text;
    fnd::Value userInfo;
};

// The Weibo client's answer, as the application gets it back.
struct WBBaseResponse {
    enum class Kind { SendMessage, Authorize, Other };
    Kind kind = Kind::Other;
    // 0 success, -1 cancelled by the person, other values failures.
    int statusCode = 0;
    // Of an authorisation answer.
    std::string userId;
    std::string accessToken;
    fnd::Value userInfo;
    fnd::Value requestUserInfo;
};

class WeiboSDKDelegate {
public:
    virtual ~WeiboSDKDelegate() = default;
    virtual void didReceiveWeiboRequest() {}
    virtual void didReceiveWeiboResponse(const WBBaseResponse& response) = 0;
};

// The Weibo client kit. The stand-in plays the Weibo app: a send shows its sheet ("发送" / "取消")
// and the choice comes back as an address "wb<appKey>://response/send?statusCode=N" that the client
// (kSourceApplication) opens in the application, which handleOpenURL reads. Whether the client is installed is the deployment fact
// "kits.weibo.installed" (installed unless it says false). Main thread.
class WeiboSDK {
public:
    static constexpr const char* kSourceApplication = "com.sina.weibo";

    static void enableDebugMode(bool enabled);
    // Registers the application's microblog key; false for an empty key.
    static bool registerApp(const std::string& appKey);
    static bool isWeiboAppInstalled();
    // Hands the request to the client; false when it is missing or the application is not
    // registered.
    static bool sendRequest(const WBSendMessageToWeiboRequest& request);
    // Reads an address opened in the application: the client's answer to the request it was last
    // handed, under the registered key's scheme and opened by the client itself, goes to `delegate`
    // once. False, and nothing told, for any other address, another opener, or an answer no
    // request awaits.
    static bool handleOpenURL(const std::string& url, const std::string& sourceApplication, WeiboSDKDelegate* delegate);
};

}  // namespace kits
