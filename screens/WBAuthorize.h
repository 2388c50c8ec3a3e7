#pragma once

#include "KYAuthorizeDelegate.h"
#include "WBEngine.h"
#include "WBRequest.h"

#include <memory>
#include <string>

namespace ui {
class ViewController;
}

// The microblog web authorisation by the OAuth 2 code grant: shows the service's authorise page
// (KYAuthorizeController, pushed onto the root screen's navigation controller), takes the code the
// page caught, exchanges it for the access token over HTTPS and tells the delegate (the engine) the
// token, the user id and the lifetime, or the failure. The service's API host is the deployment
// setting "kits.weibo.apiBaseUrl"; key, secret and redirect address come from the engine. At most
// one token exchange runs. Main thread; root screen and delegate are not owned.
class WBAuthorize : public kits::WBAuthorizer, public KYAuthorizeDelegate, private kits::WBRequestDelegate {
public:
    static constexpr const char* kAuthorizePath = "/oauth2/authorize";
    static constexpr const char* kAccessTokenPath = "/oauth2/access_token";
    static constexpr int kMissingTokenCode = 101;

    WBAuthorize(std::string appKey, std::string appSecret);
    ~WBAuthorize() override;

    const std::string& appKey() const { return appKey_; }
    const std::string& appSecret() const { return appSecret_; }
    const std::string& redirectURI() const { return redirectURI_; }
    void setRedirectURI(std::string uri) { redirectURI_ = std::move(uri); }
    ui::ViewController* rootViewController() const { return rootViewController_; }
    void setRootViewController(ui::ViewController* controller) { rootViewController_ = controller; }
    kits::WBAuthorizeDelegate* delegate() const { return delegate_; }
    void setDelegate(kits::WBAuthorizeDelegate* delegate) { delegate_ = delegate; }
    const std::shared_ptr<kits::WBRequest>& request() const { return request_; }

    // The authorise page's address.
    std::string authorizeURL() const;

    void startAuthorize() override;
    void startAuthorizeUsingUserID(const std::string& userID, const std::string& password);
    void didReceiveAuthorizeCode(const std::string& code) override;
    void requestAccessTokenWithAuthorizeCode(const std::string& code);
    void requestAccessTokenWithUserID(const std::string& userID, const std::string& password);
    void dismissModalViewController();

private:
    void requestAccessToken(fnd::Value parameters);
    void requestDidFinishLoadingWithResult(kits::WBRequest& request, const fnd::Value& result) override;
    void requestDidFailWithError(kits::WBRequest& request, const kits::WBError& error) override;

    std::string appKey_;
    std::string appSecret_;
    std::string redirectURI_;
    ui::ViewController* rootViewController_ = nullptr;
    kits::WBAuthorizeDelegate* delegate_ = nullptr;
    std::shared_ptr<kits::WBRequest> request_;
};
