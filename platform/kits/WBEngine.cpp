/*
 * Holds a Weibo web log-in and posts statuses with it. The constructor reloads the token, user id
 * and expiry kept in the keychain under kKeychainService and the app key. A successful authoriser
 * report stores them again, and logOut or an expired send removes them. logIn needs an authoriser
 * factory set beforehand, and sendWeiBoWithText needs a log-in. Each outcome is reported to the
 * delegate when one is set.
 */
#include "WBEngine.h"

#include "Clock.h"
#include "Json.h"
#include "Keychain.h"
#include "Log.h"
#include "Settings.h"

namespace kits {

namespace {

sec::KeychainItem authorizationItem(const std::string& appKey) {
    sec::KeychainItem item;
    item.service = WBEngine::kKeychainService;
    item.account = appKey;
    return item;
}

}  // namespace

WBEngine::WBEngine(std::string appKey, std::string appSecret)
    : appKey_(std::move(appKey)), appSecret_(std::move(appSecret)) {
    readAuthorization();
}

WBEngine::~WBEngine() {
    // The delegate is cleared first so the request can no longer call back into the engine;
    // disconnect then cancels the exchange.
    if (request_) {
        request_->setDelegate(nullptr);
        request_->disconnect();
    }
}

bool WBEngine::isLoggedIn() const {
    // Expiry is not compared with the clock here; sendWeiBoWithText checks that separately through
    // isAuthorizeExpired.
    return !userID_.empty() && !accessToken_.empty() && expireTime_ > 0;
}

bool WBEngine::isAuthorizeExpired() const {
    return fnd::Clock::now() > expireTime_;
}

void WBEngine::logIn() {
    if (isLoggedIn()) {
        if (delegate_) delegate_->engineAlreadyLoggedIn(*this);
        // Without user exclusivity an existing log-in is reported and a new authorisation is
        // started anyway.
        if (userExclusive_) return;
    }
    if (!authorizerFactory_) {
        // With no factory the log-in fails at once with code 100 in the request error domain.
        if (delegate_) delegate_->engineDidFailToLogIn(*this, WBError{WBRequest::kErrorDomain, 100, fnd::Value::dictionary()});
        return;
    }
    // Replacing the authoriser destroys any earlier one still held.
    authorizer_ = authorizerFactory_(*this);
    authorizer_->startAuthorize();
}

void WBEngine::logOut() {
    forgetAuthorization();
    if (delegate_) delegate_->engineDidLogOut(*this);
}

void WBEngine::sendWeiBoWithText(const std::string& text) {
    if (!isLoggedIn()) {
        if (delegate_) delegate_->engineNotAuthorized(*this);
        return;
    }
    if (isAuthorizeExpired()) {
        forgetAuthorization();
        if (delegate_) delegate_->engineAuthorizeExpired(*this);
        return;
    }
    // A post still running is ended without a callback, so only the newest post reports back.
    if (request_) request_->disconnect();
    const std::string url = fnd::Settings::shared().stringOr("kits.weibo.apiBaseUrl", "") + "/2/statuses/update.json";
    request_ = WBRequest::requestWithURL(url, WBRequest::Method::Post,
                                         fnd::Value::dictionary({{"access_token", accessToken_}, {"status", text}}), this);
    request_->connect();
}

void WBEngine::authorizeDidSucceedWithAccessToken(const std::string& accessToken, const std::string& userID,
                                                  long long expiresIn) {
    accessToken_ = accessToken;
    userID_ = userID;
    // expiresIn is seconds from now: 3600 at a clock of 1000 gives an expiry of 4600.
    expireTime_ = fnd::Clock::now() + static_cast<double>(expiresIn);
    storeAuthorization();
    if (delegate_) delegate_->engineDidLogIn(*this);
}

void WBEngine::authorizeDidFailWithError(const WBError& error) {
    if (delegate_) delegate_->engineDidFailToLogIn(*this, error);
}

void WBEngine::requestDidFinishLoadingWithResult(WBRequest&, const fnd::Value& result) {
    // Dropping the request here does not destroy it in the middle of its call, because WBRequest
    // holds its own reference while it reports.
    request_.reset();
    if (delegate_) delegate_->engineDidSucceedToSendWeibo(*this, result);
}

void WBEngine::requestDidFailWithError(WBRequest&, const WBError& error) {
    request_.reset();
    if (delegate_) delegate_->engineDidFailToSendWeibo(*this, error);
}

void WBEngine::readAuthorization() {
    const auto copied = sec::Keychain().copy(authorizationItem(appKey_));
    // A missing or unreadable item leaves the engine logged out, and nothing is logged.
    if (copied.status != sec::KeychainStatus::success) return;
    const auto stored = fnd::Json::parse(std::string(copied.data.begin(), copied.data.end()));
    if (!stored) return;
    accessToken_ = (*stored)["accessToken"].stringValue();
    userID_ = (*stored)["userID"].stringValue();
    expireTime_ = (*stored)["expireTime"].doubleValue();
}

void WBEngine::storeAuthorization() {
    const std::string text = fnd::Json::write(fnd::Value::dictionary(
        {{"accessToken", accessToken_}, {"userID", userID_}, {"expireTime", expireTime_}}));
    const std::span<const std::uint8_t> data(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
    sec::Keychain keychain;
    const sec::KeychainItem item = authorizationItem(appKey_);
    sec::KeychainStatus status = keychain.update(item, data);
    // Update is tried first and add only when no item exists, so an existing item is overwritten
    // and a new one created only when there is none.
    if (status == sec::KeychainStatus::itemNotFound) status = keychain.add(item, data);
    // Only the status description is logged, never the stored text.
    if (status != sec::KeychainStatus::success)
        fnd::Log::warning("microblog kit: the authorisation was not kept: " + sec::Keychain::describe(status));
}

void WBEngine::forgetAuthorization() {
    accessToken_.clear();
    userID_.clear();
    expireTime_ = 0;
    const sec::KeychainStatus status = sec::Keychain().deleteItem(authorizationItem(appKey_));
    // A missing item already means nothing is kept, so it is not reported.
    if (status != sec::KeychainStatus::success && status != sec::KeychainStatus::itemNotFound)
        fnd::Log::warning("microblog kit: the authorisation was not removed: " + sec::Keychain::describe(status));
}

}  // namespace kits
