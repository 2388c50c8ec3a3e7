#pragma once

#include "WBRequest.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace ui {
class ViewController;
}

namespace kits {

// Takes the outcome of a web authorisation.
class WBAuthorizeDelegate {
public:
    virtual ~WBAuthorizeDelegate() = default;
    virtual void authorizeDidSucceedWithAccessToken(const std::string& accessToken, const std::string& userID,
                                                    long long expiresIn) = 0;
    virtual void authorizeDidFailWithError(const WBError& error) = 0;
};

// A web authorisation the application runs for the engine (the authorise page and the code
// exchange); it reports to the engine through WBAuthorizeDelegate.
class WBAuthorizer {
public:
    virtual ~WBAuthorizer() = default;
    virtual void startAuthorize() = 0;
};

class WBEngine;

class WBEngineDelegate {
public:
    virtual ~WBEngineDelegate() = default;
    virtual void engineDidLogIn(WBEngine& engine) { (void)engine; }
    virtual void engineDidFailToLogIn(WBEngine& engine, const WBError& error) { (void)engine, (void)error; }
    virtual void engineDidLogOut(WBEngine& engine) { (void)engine; }
    virtual void engineNotAuthorized(WBEngine& engine) { (void)engine; }
    virtual void engineAuthorizeExpired(WBEngine& engine) { (void)engine; }
    virtual void engineAlreadyLoggedIn(WBEngine& engine) { (void)engine; }
    virtual void engineDidSucceedToSendWeibo(WBEngine& engine, const fnd::Value& result) { (void)engine, (void)result; }
    virtual void engineDidFailToSendWeibo(WBEngine& engine, const WBError& error) { (void)engine, (void)error; }
};

// The microblog web kit's engine, used when the Weibo client is missing. It keeps the
// authorisation (access token, user id, expiry) in the keychain across launches, runs a log-in
// through the authoriser the application makes for it, and posts statuses to the microblog
// service ("kits.weibo.apiBaseUrl" + "/2/statuses/update.json") over HTTPS. Neither the token nor
// the secret is ever logged. Main thread; delegate and root screen are not owned.
class WBEngine : public WBAuthorizeDelegate, private WBRequestDelegate {
public:
    static constexpr const char* kKeychainService = "kits.weibo.authorization";
    using AuthorizerFactory = std::function<std::unique_ptr<WBAuthorizer>(WBEngine& engine)>;

    WBEngine(std::string appKey, std::string appSecret);
    ~WBEngine() override;

    const std::string& appKey() const { return appKey_; }
    const std::string& appSecret() const { return appSecret_; }
    const std::string& redirectURI() const { return redirectURI_; }
    void setRedirectURI(std::string uri) { redirectURI_ = std::move(uri); }
    ui::ViewController* rootViewController() const { return rootViewController_; }
    void setRootViewController(ui::ViewController* controller) { rootViewController_ = controller; }
    WBEngineDelegate* delegate() const { return delegate_; }
    void setDelegate(WBEngineDelegate* delegate) { delegate_ = delegate; }
    bool isUserExclusive() const { return userExclusive_; }
    void setIsUserExclusive(bool exclusive) { userExclusive_ = exclusive; }
    // Makes the authoriser of each log-in.
    void setAuthorizerFactory(AuthorizerFactory factory) { authorizerFactory_ = std::move(factory); }

    // A user id, a token and an expiry are held.
    bool isLoggedIn() const;
    bool isAuthorizeExpired() const;
    const std::string& userID() const { return userID_; }

    void logIn();
    void logOut();
    void sendWeiBoWithText(const std::string& text);

    void authorizeDidSucceedWithAccessToken(const std::string& accessToken, const std::string& userID,
                                            long long expiresIn) override;
    void authorizeDidFailWithError(const WBError& error) override;

private:
    void requestDidFinishLoadingWithResult(WBRequest& request, const fnd::Value& result) override;
    void requestDidFailWithError(WBRequest& request, const WBError& error) override;
    void readAuthorization();
    void storeAuthorization();
    void forgetAuthorization();

    std::string appKey_;
    std::string appSecret_;
    std::string redirectURI_;
    ui::ViewController* rootViewController_ = nullptr;
    WBEngineDelegate* delegate_ = nullptr;
    bool userExclusive_ = false;
    AuthorizerFactory authorizerFactory_;
    std::unique_ptr<WBAuthorizer> authorizer_;
    std::shared_ptr<WBRequest> request_;
    std::string accessToken_;
    std::string userID_;
    double expireTime_ = 0;
};

}  // namespace kits
