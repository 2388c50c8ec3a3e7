/*
 * Runs a QQ sign-in inside the application. authorize() shows a sheet through AppSwitch, and the
 * choice is opened back into the application as a "tencent<appId>://qzapp/auth" address, which
 * HandleOpenURL routes to the live object's readAnswer. A successful answer sets the token, open
 * id and expiry that isSessionValid checks, and both request methods refuse to run without them.
 * Request answers are posted to the main queue and reach their receiver only if the object still
 * exists then, and for sendAPIRequest only if the callback's entry is still in Pending.
 */
#include "TencentOAuth.h"

#include "AppSwitch.h"
#include "Clock.h"
#include "Dispatch.h"
#include "Md5.h"
#include "URLComponents.h"

#include <algorithm>
#include <cstdlib>

namespace kits {

// The callbacks of the requests still running, by request number.
struct TencentOAuth::Pending {
    // Pairs of request number and callback; an entry leaves when its answer is delivered or when
    // cancelRequests withdraws its callback.
    std::vector<std::pair<int, TencentApiCallback*>> callbacks;
    int next = 0;
};

namespace {

// Holds the most recently constructed object; destroying an older object afterwards leaves the
// newer one in place.
TencentOAuth*& liveObject() {
    static TencentOAuth* object = nullptr;
    return object;
}

}  // namespace

TencentOAuth::TencentOAuth(std::string appId, TencentSessionDelegate* delegate)
    : appId_(std::move(appId)), delegate_(delegate), pending_(std::make_shared<Pending>()) {
    liveObject() = this;
}

TencentOAuth::~TencentOAuth() {
    if (liveObject() == this) liveObject() = nullptr;
}

std::string TencentOAuth::registeredAppId() {
    return liveObject() ? liveObject()->appId_ : std::string();
}

bool TencentOAuth::isSessionValid() const {
    return !accessToken_.empty() && fnd::Clock::now() < expiry_;
}

bool TencentOAuth::authorize(const std::vector<std::string>& permissions, bool) {
    if (appId_.empty()) return false;
    const std::string scheme = "tencent" + appId_;
    authorizing_ = true;
    // A choice of 0 is authorisation; any other choice is answered as a cancel.
    AppSwitch::show("QQ登录", "授权" + std::to_string(permissions.size()) + "项权限", {"授权"}, [scheme](int chosen) {
        std::string answer = scheme + "://qzapp/auth?result=" + (chosen == 0 ? "ok" : "cancel");
        if (chosen == 0) {
            const double now = fnd::Clock::now();
            // The token is the MD5 hex of the scheme and the current time, and the open id is the
            // first 16 hex digits of the MD5 of the scheme alone, so one appId always yields the
            // same open id.
            answer += "&access_token=" + fnd::Md5::hex(scheme + std::to_string(now)) +
                      "&openid=" + fnd::Md5::hex(scheme).substr(0, 16) + "&expires_in=" + std::to_string(kLifetime);
        }
        AppSwitch::openInApplication(answer, kSourceApplication);
    });
    return true;
}

bool TencentOAuth::HandleOpenURL(const std::string& url, const std::string& sourceApplication) {
    TencentOAuth* object = liveObject();
    return object && sourceApplication == kSourceApplication && object->readAnswer(url);
}

bool TencentOAuth::readAnswer(const std::string& url) {
    const auto components = fnd::URLComponents::parse(url);
    if (!authorizing_ || !components || components->scheme() != "tencent" + appId_ || components->host() != "qzapp" ||
        components->path() != "/auth")
        return false;
    // Cleared before the answer is judged, so a repeated answer, even a failing one, is refused as
    // unawaited.
    authorizing_ = false;
    const auto token = components->queryValue("access_token");
    const auto openId = components->queryValue("openid");
    // A result other than "ok", or a missing or empty token or open id, is a failed sign-in; the
    // delegate hears "cancelled" only when the result is exactly "cancel".
    if (components->queryValue("result") != "ok" || !token || token->empty() || !openId || openId->empty()) {
        if (delegate_) delegate_->tencentDidNotLogin(components->queryValue("result") == "cancel");
        return true;
    }
    accessToken_ = *token;
    openId_ = *openId;
    // A missing expires_in counts as 0, which leaves the expiry at now, so the session is already
    // invalid; with expires_in=7776000 it lasts that many seconds from this moment.
    expiry_ = fnd::Clock::now() + std::atof(components->queryValue("expires_in").value_or("0").c_str());
    if (delegate_) delegate_->tencentDidLogin();
    return true;
}

void TencentOAuth::logout(TencentSessionDelegate* delegate) {
    accessToken_.clear();
    openId_.clear();
    expiry_ = 0;
    // The delegate passed in here is told, not the stored one; authorizing_ is left unchanged.
    if (delegate) delegate->tencentDidLogout();
}

bool TencentOAuth::getUserInfo() {
    if (!isSessionValid()) return false;
    // The member's address is captured so the answer uses whichever delegate is current when it
    // runs; the weak pointer guards that read and fails once the object and its Pending are gone.
    TencentSessionDelegate* const* delegate = &delegate_;
    std::weak_ptr<Pending> alive = pending_;
    TencentAPIResponse response;
    response.jsonResponse = fnd::Value::dictionary({{"ret", 0}, {"nickname", "QQ用户"}});
    fnd::Dispatch::asyncMain([alive, delegate, response] {
        if (alive.lock() && *delegate) (*delegate)->apiResponse(TencentApi::GetUserInfo, response);
    });
    return true;
}

bool TencentOAuth::sendAPIRequest(const WeiBoPicPostRequest& request, TencentApiCallback* callback) {
    if (!isSessionValid()) return false;
    // Numbers only grow, so an answer never matches the entry of a later request that uses the
    // same callback.
    const int number = pending_->next++;
    pending_->callbacks.emplace_back(number, callback);
    std::weak_ptr<Pending> alive = pending_;
    TencentAPIResponse response;
    // Empty content is answered with retCode 1 and detailRetCode 4; any other answer keeps zero
    // codes.
    if (request.content.empty()) {
        response.retCode = 1;
        response.detailRetCode = 4;
        response.errorMsg = "内容为空";
    }
    fnd::Dispatch::asyncMain([alive, number, response] {
        const auto pending = alive.lock();
        if (!pending) return;
        auto& callbacks = pending->callbacks;
        const auto found = std::find_if(callbacks.begin(), callbacks.end(), [number](const auto& entry) { return entry.first == number; });
        if (found == callbacks.end()) return;
        TencentApiCallback* target = found->second;
        // The entry is removed before the callback runs, so the callback may send or cancel
        // requests without disturbing this search.
        callbacks.erase(found);
        if (target) target->cgiRequestDidFinish(response);
    });
    return true;
}

void TencentOAuth::cancelRequests(TencentApiCallback* callback) {
    // Removes every entry holding this callback, so all their queued answers find nothing; a null
    // callback removes the entries that were sent with none.
    std::erase_if(pending_->callbacks, [callback](const auto& entry) { return entry.second == callback; });
}

}  // namespace kits
