#pragma once

#include "Value.h"

#include <memory>
#include <string>
#include <vector>

namespace kits {

// The QQ interfaces whose answers the sign-in kit reports.
enum class TencentApi {
    GetUserInfo, GetList, GetListPhoto, CheckPageFans, AddShare, AddAlbum, UploadPic, AddOneBlog, AddTopic,
    SetUserHeadPic, GetVipInfo, GetVipRichInfo, MatchNickTips, GetIntimateFriends, SendStory,
};

// One answer of a QQ interface.
struct TencentAPIResponse {
    int retCode = 0;
    int detailRetCode = 0;
    std::string errorMsg;
    fnd::Value jsonResponse;
};

// The Tencent microblog picture post (sent here without a picture).
struct WeiBoPicPostRequest {
    std::string content;
    std::string compatibleFlag;
};

class TencentSessionDelegate {
public:
    virtual ~TencentSessionDelegate() = default;
    virtual void tencentDidLogin() {}
    virtual void tencentDidNotLogin(bool cancelled) { (void)cancelled; }
    virtual void tencentDidNotNetWork() {}
    virtual void tencentDidLogout() {}
    virtual void apiResponse(TencentApi api, const TencentAPIResponse& response) { (void)api, (void)response; }
};

// Takes the answer of one request sent with sendAPIRequest.
class TencentApiCallback {
public:
    virtual ~TencentApiCallback() = default;
    virtual void cgiRequestDidFinish(const TencentAPIResponse& response) = 0;
};

// The QQ sign-in kit's sign-in object. The stand-in plays the QQ app's authorisation: authorize()
// shows its sheet ("授权" / "取消") and the choice comes back as an address
// "tencent<appId>://qzapp/auth?..." that QQ (kSourceApplication) opens in the application, which
// HandleOpenURL gives to the live sign-in object while it awaits that answer. The authorisation (token, open id, expiry) lives as long as the object. An
// interface request is taken only with a valid authorisation; its answer arrives on a later pass
// of the main run loop and never reaches a callback withdrawn by cancelRequests(). Main thread.
class TencentOAuth {
public:
    static constexpr const char* kSourceApplication = "com.tencent.mqq";
    // Seconds an authorisation lasts.
    static constexpr int kLifetime = 7776000;

    // Registers `appId` as the application's QQ id; the delegate is not owned.
    TencentOAuth(std::string appId, TencentSessionDelegate* delegate);
    ~TencentOAuth();
    TencentOAuth(const TencentOAuth&) = delete;
    TencentOAuth& operator=(const TencentOAuth&) = delete;

    // The QQ id of the live sign-in object; empty when there is none.
    static std::string registeredAppId();

    const std::string& appId() const { return appId_; }
    void setDelegate(TencentSessionDelegate* delegate) { delegate_ = delegate; }
    bool isSessionValid() const;
    const std::string& openId() const { return openId_; }

    // Asks the person to authorise `permissions` (in QQ or, with `inSafari`, in the browser: the
    // stand-in shows the same sheet).
    bool authorize(const std::vector<std::string>& permissions, bool inSafari);
    // Reads an address opened in the application: QQ's answer to the live sign-in object's
    // authorize(), opened by QQ itself, is taken once. False, and nothing told, for any other
    // address, another opener, or an answer no authorisation awaits.
    static bool HandleOpenURL(const std::string& url, const std::string& sourceApplication);
    // Forgets the authorisation and tells `delegate` (not owned).
    void logout(TencentSessionDelegate* delegate);

    // Sends the user-information request; false without a valid authorisation.
    bool getUserInfo();
    // Sends the microblog post; false without a valid authorisation.
    bool sendAPIRequest(const WeiBoPicPostRequest& request, TencentApiCallback* callback);
    // Withdraws `callback` from the requests still running.
    void cancelRequests(TencentApiCallback* callback);

private:
    struct Pending;
    bool readAnswer(const std::string& url);

    std::string appId_;
    TencentSessionDelegate* delegate_ = nullptr;
    std::string accessToken_;
    std::string openId_;
    double expiry_ = 0;
    // An authorize() whose answer has not come back yet.
    bool authorizing_ = false;
    std::shared_ptr<Pending> pending_;
};

}  // namespace kits
