#pragma once

#include "QQApiInterface.h"
#include "TencentOAuth.h"

#include <memory>

// The process-wide glue to the two QQ kits: it owns the QQ sign-in object (made with the QQ
// application id of the deployment settings, the glue as its delegate), remembers the target of
// the last QQ hand-off (scene 0 QQ friend, 1 QQ Zone), turns the sign-in kit's events and answers
// into notifications (object: the glue) and rewards a QQ send the QQ app reports as sent: channel
// 2 after a friend hand-off, 5 after a Zone one. Main thread.
class sdkCall : public kits::TencentSessionDelegate, public kits::QQApiInterfaceDelegate {
public:
    // The shared glue, made on first use.
    static sdkCall& getinstance();
    sdkCall(const sdkCall&) = delete;
    sdkCall& operator=(const sdkCall&) = delete;
    ~sdkCall() override;

    int scene() const { return scene_; }
    void setScene(int scene) { scene_ = scene; }
    kits::TencentOAuth& oauth() { return *oauth_; }

    // Signs out; the kit answers with "logoutSuccessed".
    void Logout();
    // The alert for an authorisation that has run out.
    static void showInvalidTokenOrOpenIDMessage();

    // The notification each QQ interface answer becomes.
    static const char* notificationName(kits::TencentApi api);

    void tencentDidLogin() override;
    void tencentDidNotLogin(bool cancelled) override;
    void tencentDidNotNetWork() override;
    void tencentDidLogout() override;
    void apiResponse(kits::TencentApi api, const kits::TencentAPIResponse& response) override;
    void onResp(const kits::QQBaseResp& resp) override;

private:
    sdkCall();
    void post(const char* name, fnd::Value userInfo = {});

    int scene_ = 0;
    std::unique_ptr<kits::TencentOAuth> oauth_;
};
