/*
 * Runs the OAuth 2 token exchange. startAuthorize pushes the authorise page, which reports the
 * caught code back through didReceiveAuthorizeCode. That code, or a user id and password, becomes
 * a POST to the access-token path on the configured API host. The one live request is held in
 * request_, and its result or failure becomes a delegate call. The root screen and delegate are
 * raw pointers set by the owner.
 */
#include "WBAuthorize.h"

#include "KYAuthorizeController.h"
#include "NavigationController.h"
#include "Settings.h"
#include "ViewController.h"

namespace {

std::string apiBase() {
    return fnd::Settings::shared().stringOr("kits.weibo.apiBaseUrl", "");
}

}  // namespace

WBAuthorize::WBAuthorize(std::string appKey, std::string appSecret)
    : appKey_(std::move(appKey)), appSecret_(std::move(appSecret)) {}

// Detaching before disconnecting keeps a late answer from reaching a destroyed object.
WBAuthorize::~WBAuthorize() {
    if (request_) {
        request_->setDelegate(nullptr);
        request_->disconnect();
    }
    rootViewController_ = nullptr;
    delegate_ = nullptr;
}

// Both this address and the token exchange read redirectURI_, so the two carry the same redirect
// address, as the code grant requires.
std::string WBAuthorize::authorizeURL() const {
    return kits::WBRequest::serializeURL(apiBase() + kAuthorizePath,
                                         fnd::Value::dictionary({{"client_id", appKey_},
                                                                 {"response_type", "code"},
                                                                 {"redirect_uri", redirectURI_},
                                                                 {"display", "mobile"}}));
}

void WBAuthorize::startAuthorize() {
    auto page = std::make_shared<KYAuthorizeController>();
    // The page reports the caught code back through didReceiveAuthorizeCode.
    page->setDelegate(this);
    page->setTitle("绑定新浪微博");
    page->setShareType(1);
    page->setAuthorizeURL(authorizeURL());
    page->setRedirectURI(redirectURI_);
    // Without a root screen inside a navigation controller, no page is shown and no code ever
    // arrives.
    if (rootViewController_) {
        if (ui::NavigationController* navigation = rootViewController_->navigationController())
            navigation->pushViewController(page, true);
    }
}

void WBAuthorize::startAuthorizeUsingUserID(const std::string& userID, const std::string& password) {
    // Skips the page and uses the password grant directly.
    requestAccessTokenWithUserID(userID, password);
}

void WBAuthorize::didReceiveAuthorizeCode(const std::string& code) {
    requestAccessTokenWithAuthorizeCode(code);
}

void WBAuthorize::requestAccessTokenWithAuthorizeCode(const std::string& code) {
    requestAccessToken(fnd::Value::dictionary({{"client_id", appKey_},
                                               {"client_secret", appSecret_},
                                               {"grant_type", "authorization_code"},
                                               {"redirect_uri", redirectURI_},
                                               {"code", code}}));
}

void WBAuthorize::requestAccessTokenWithUserID(const std::string& userID, const std::string& password) {
    requestAccessToken(fnd::Value::dictionary({{"client_id", appKey_},
                                               {"client_secret", appSecret_},
                                               {"grant_type", "password"},
                                               {"redirect_uri", redirectURI_},
                                               {"username", userID},
                                               {"password", password}}));
}

void WBAuthorize::requestAccessToken(fnd::Value parameters) {
    // An earlier exchange still running is detached and dropped, so only the newest one can reach
    // the delegate.
    if (request_) {
        request_->setDelegate(nullptr);
        request_->disconnect();
    }
    request_ = kits::WBRequest::requestWithURL(apiBase() + kAccessTokenPath, kits::WBRequest::Method::Post,
                                               std::move(parameters), this);
    request_->connect();
}

void WBAuthorize::dismissModalViewController() {
    if (rootViewController_) rootViewController_->dismissViewControllerAnimated(true);
}

void WBAuthorize::requestDidFinishLoadingWithResult(kits::WBRequest&, const fnd::Value& result) {
    // Cleared first, so request() is already null when the delegate hears.
    request_.reset();
    const fnd::Value& token = result["access_token"];
    const fnd::Value& uid = result["uid"];
    // A reply that is not a dictionary, or lacks the token or the user id, fails with
    // kMissingTokenCode (101) in the request error domain.
    if (!result.isDictionary() || token.isNull() || uid.isNull()) {
        if (delegate_)
            delegate_->authorizeDidFailWithError(kits::WBError{kits::WBRequest::kErrorDomain, kMissingTokenCode,
                                                               fnd::Value::dictionary({{"WeiBoSDKErrorCodeKey", "203"}})});
        return;
    }
    // The token and user id are passed as strings, and the lifetime is read as an integer.
    if (delegate_) delegate_->authorizeDidSucceedWithAccessToken(token.stringValue(), uid.stringValue(), result["expires_in"].integerValue());
}

void WBAuthorize::requestDidFailWithError(kits::WBRequest&, const kits::WBError& error) {
    // A transport or service error is passed through unchanged.
    request_.reset();
    if (delegate_) delegate_->authorizeDidFailWithError(error);
}
