#pragma once

#include "ShareViewControllerDelegate.h"
#include "WXApi.h"
#include "WeiboSDK.h"

#include <string>

// The share-result half of the application delegate: it offers opened addresses to the social
// kits (WeChat, the Weibo client, the QQ sign-in kit, the QQ messaging kit with the QQ glue), sends
// the share screen's WeChat texts in the scene last chosen, rewards the WeChat (channel 0 friend
// chat, 1 moments) and Weibo-client (3) shares their apps report as sent, and shows "内容已分享！"
// when the points account posts "shareSuccess". The application delegate owns one and calls it.
// Main thread.
class ShareResultHandler : public ShareViewControllerDelegate,
                           public kits::WXApiDelegate,
                           public kits::WeiboSDKDelegate {
public:
    ShareResultHandler();
    ~ShareResultHandler() override;
    ShareResultHandler(const ShareResultHandler&) = delete;
    ShareResultHandler& operator=(const ShareResultHandler&) = delete;

    // Offers `url`, opened by `sourceApplication`, to the social kits in order; true when one of
    // them took it (each takes only its own application's answer to a request it awaits).
    bool handleOpenURL(const std::string& url, const std::string& sourceApplication);
    int scene() const { return scene_; }

    void changeScene(int scene) override;
    void sendTextContent(const std::string& text) override;
    void sharedSuccess();

    void onResp(const kits::WXBaseResp& resp) override;
    void didReceiveWeiboResponse(const kits::WBBaseResponse& response) override;

private:
    int scene_ = 0;
};
