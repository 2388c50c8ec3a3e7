// The login road: probe, portal discovery (directly or behind HTML redirects), the login request and
// the gateway's authentication reply.

#include "VelantraWifi.h"

#include "AccountConfigUtil.h"
#include "Clock.h"
#include "DelayedPerform.h"
#include "FileUtil.h"
#include "FlushGroup.h"
#include "HttpUtil.h"
#include "InterfaceStep.h"
#include "Log.h"
#include "PercentEncoding.h"
#include "URLRequest.h"
#include "UserDefaults.h"
#include "VelantraWifiDelegate.h"
#include "WifiUtil.h"
#include "WisprReply.h"

namespace {

// Timeout of the probe request; the portal fetches and the login POST use a longer one.
constexpr int kProbeTimeout = 45;
constexpr double kPortalRequestTimeout = 60;
constexpr double kLoginReportDelay = 1;
constexpr const char* kProbePath = "/ppp.png";

// The appended code tells where the road ended. "(-2)" means an empty probe body or an empty
// redirect URL, "(-3)" a page with neither WISPr block nor redirect, and "(21010)" a failed probe.
std::string failureText(const char* code) {
    return std::string("连接超时或热点维护中,请稍后重试") + code;
}

}  // namespace

// The lock makes a second call during a login or logoff return at once. A running connectivity
// check is only flagged, so its answer is dropped. The redirect count starts again for each login.
void VelantraWifi::loginAsyn(const std::string& userName, const std::string& password) {
    (void)userName;
    (void)password;
    if (loginOroutlocked_) return;
    if (ischeckingNet_) cancelcheckNet_ = true;
    WifiUtil::markPortalOnline(WifiUtil::kInterfaceName);
    loginOroutlocked_ = true;
    redirectFetches_ = 0;
    statusMessage("正在查找网络认证入口...");
    statusView(kStatusBusy);
    dialEnabled(false);

    fnd::URLRequest probe(setting("probeUrl") + kProbePath,
                          fnd::URLRequest::CachePolicy::ReloadIgnoringLocalCacheData, kProbeTimeout);
    probe.setValueForHTTPHeaderField(kUserAgent, "User-Agent");
    startExchange(probe, "getLoginURL", 0);
}

// A 404 reads as the outside server being reached with the internet open. On the hotspot that
// restores the login and always asks for the balance. Elsewhere it only unlocks, leaving the dial
// as it was. Any other status takes the body as the portal's page.
void VelantraWifi::probeAnswered(HttpUtil& util) {
    if (util.statusCode() == 404) {
        if (isApConnected()) {
            restoreLoginFromProbe(true);
        } else {
            loginOroutlocked_ = false;
            statusMessage("您已连接到其他网络");
        }
        return;
    }
    findPointFailedTimes_ = 0;
    statusMessage("正在连接...");
    statusView(kStatusBusy);
    if (util.data().empty()) {
        endLogin(failureText("(-2)"));
        return;
    }
    portalPageArrived(util.data(), failureText("(-3)"));
}

// Only every second failure in a row raises the alert: fail, fail alerts, then the count restarts.
// An answered probe also clears it.
void VelantraWifi::probeFailed() {
    statusMessage(failureText("(21010)"));
    statusView(kStatusFailure);
    if (findPointFailedTimes_++ > 0) {
        findPointFailedTimes_ = 0;
        alert("连接失败，请尝试在“设置-WiFi”中重启WiFi，重新连接Velantra热点！", false);
    }
    dialFace(true);
    dialEnabled(true);
    loginOroutlocked_ = false;
}

// The block is cut from a copy, so the full page stays for the redirect search. Each followed
// redirect is counted: once kMaximumRedirects fetches have run, the next redirect found ends the
// login with `noRedirectText`.
void VelantraWifi::portalPageArrived(const std::string& page, const std::string& noRedirectText) {
    const auto [userName, password] = currentCredentials();
    std::string block = page;
    GetWisprDataFromData(block);
    const WisprReply reply(block);
    if (reply.messageType == WisprReply::kMessageRedirect) {
        loginWithUsername(userName, password, reply.loginUrl());
        return;
    }
    const auto next = HttpUtil::getNextURLRequestWithData(page);
    if (!next || redirectFetches_ >= kMaximumRedirects) {
        endLogin(noRedirectText);
        return;
    }
    ++redirectFetches_;
    FixwisprDataWithURL(*next, {}, {});
}

void VelantraWifi::FixwisprDataWithURL(const std::string& url, const std::string& userName,
                                       const std::string& password) {
    (void)userName;
    (void)password;
    // An empty URL ends the login with "(-2)" instead of sending a request.
    if (url.empty()) {
        endLogin(failureText("(-2)"));
        return;
    }
    fnd::URLRequest request(url, fnd::URLRequest::CachePolicy::ReloadIgnoringLocalCacheData, kPortalRequestTimeout);
    request.setValueForHTTPHeaderField(kUserAgent, "User-Agent");
    startExchange(request, "FixwisprURL", 0);
}

void VelantraWifi::loginWithUsername(const std::optional<std::string>& userName,
                                     const std::optional<std::string>& password, const std::string& loginURL) {
    // An account without realm or password is not sent: the gateway would get "(null)".
    if (!userName || userName->empty() || !password) {
        endLogin("连接失败,用户名密码错误");
        return;
    }
    // The form body is percent-encoded, so its size in bytes is the Content-Length set below.
    const std::string body = "button=Login&UserName=" + fnd::PercentEncoding::encode(*userName) +
                             "&Password=" + fnd::PercentEncoding::encode(*password) +
                             "&FNAME=0&OriginatingServer=" + fnd::PercentEncoding::encode(setting("originatingServer"));
    fnd::URLRequest request(loginURL, fnd::URLRequest::CachePolicy::ReloadIgnoringLocalCacheData,
                            kPortalRequestTimeout);
    request.setHTTPMethod("POST");
    request.setValueForHTTPHeaderField(kUserAgent, "User-Agent");
    request.setValueForHTTPHeaderField("application/x-www-form-urlencoded", "Content-Type");
    request.setValueForHTTPHeaderField(std::to_string(body.size()), "Content-Length");
    request.setHTTPBody(body);
    startExchange(request, "Login", 0);
}

void VelantraWifi::loginAnswered(HttpUtil& util) {
    std::string block = util.data();
    GetWisprDataFromData(block);
    const WisprReply reply(block);
    // Any reply other than an authentication reply, including an empty or unparsed page, ends with
    // "(31000)".
    if (reply.messageType != WisprReply::kMessageAuthenticationReply) {
        endLogin("连接失败,远程服务器无响应(31000)");
    } else if (reply.isSuccess()) {
        loginSucceeded(reply);
    } else {
        loginRefused(reply.responseCode);
    }
}

void VelantraWifi::loginSucceeded(const WisprReply& reply) {
    // Opened before anything is read or saved, so what this login saves and reports shares one
    // interface reading. The delayed block below closes it.
    loginStep_ = std::make_unique<net::InterfaceStep>();
    loginTime_ = static_cast<std::int32_t>(fnd::Clock::now());
    const std::string logoff = reply.logoffUrl();
    logoffUrl_ = logoff.empty() ? std::nullopt : std::optional<std::string>(logoff);

    const auto [userName, password] = currentCredentials();
    username_.reset();
    // The realm is cut off: "alice@realm" keeps "alice", and a name without '@' is kept whole. The
    // password is kept only with a name.
    if (userName) username_ = userName->substr(0, userName->find('@'));
    if (username_) password_ = password;
    // Zero means no balance known yet, until a balance reply arrives.
    timecardLeft_ = 0;
    bool kept = true;
    {
        // What the login keeps (state file, defaults, keychain items, trust list) becomes durable
        // together, without the login waiting for the disk. The gateway holds the session from
        // now on: what ends it (the login and its logoff address) is written first, in the state
        // file and the defaults, so that a process ended at any later write leaves a login its
        // next run can log off.
        fnd::FlushGroup durable;
        // The login's saveState synchronises the defaults.
        if (logoffUrl_) fnd::UserDefaults::standardUserDefaults().setObject("lastLogoffURL", *logoffUrl_);
        kept = saveState();
        // keepLoginItems sits left of `&&`, so it runs even when saveState failed. Every write is
        // tried, and any failure clears `kept`.
        kept = keepLoginItems(username_ ? password_ : std::nullopt, logoffUrl_) && kept;
        if (username_ && !FileUtil::addToTrustList(*username_)) {
            fnd::Log::warning("hotspot: trust list not written");
            kept = false;
        }
    }
    if (!kept && delegate_) delegate_->velantraWifiDidFailToKeepLogin();

    loginState(kLoginOnline);
    dialFace(false);
    dialEnabled(true);
    loginFailedTimes_ = 0;
    startAdvertisingKits();
    // The reports go out one second later under the key "uploadLoginState". Resetting loginStep_
    // afterwards ends the shared interface step.
    fnd::DelayedPerform::performAfterDelay(this, "uploadLoginState", kLoginReportDelay, [this] {
        uploadLoginState();
        uploadLoginStateOther();
        loginStep_.reset();
    });
    localAlertnotificationAfterSeconds();
    loginOroutlocked_ = false;
}

// Code 102 shows its text but is not counted. Other refusals open the account view at every second
// in a row. Unknown codes show 30000 plus the code, so 50 gives "(30050)". The sum is widened to
// 64 bits, so it cannot overflow for large codes.
void VelantraWifi::loginRefused(int responseCode) {
    std::string text;
    bool counted = true;
    switch (responseCode) {
    case 102:
        text = "连接失败(30102)";
        counted = false;
        break;
    case 100: text = "连接失败,用户名密码错误"; break;
    case 255: text = "连接失败,用户名密码错误(30255)"; break;
    default: text = "连接失败 (" + std::to_string(30000 + static_cast<std::int64_t>(responseCode)) + ")"; break;
    }
    statusMessage(text);
    statusView(kStatusFailure);
    if (counted && loginFailedTimes_++ > 0) {
        loginFailedTimes_ = 0;
        if (delegate_) delegate_->showAccountViewController();
    }
    dialFace(true);
    dialEnabled(true);
    loginOroutlocked_ = false;
}

void VelantraWifi::endLogin(const std::string& text) {
    statusMessage(text);
    statusView(kStatusFailure);
    dialFace(true);
    dialEnabled(true);
    loginOroutlocked_ = false;
}

std::pair<std::optional<std::string>, std::optional<std::string>> VelantraWifi::currentCredentials() {
    const auto account = AccountConfigUtil::GetConfig();
    // No configured account gives two empty values, which loginWithUsername turns into the
    // wrong-credentials text.
    if (!account) return {};
    return {AccountConfigUtil::GetUsernamePlusDomain(*account), AccountConfigUtil::GetPasswordFromConfig(*account)};
}

void VelantraWifi::restoreLoginFromProbe(bool balanceWithoutStoredLogin) {
    const auto& defaults = fnd::UserDefaults::standardUserDefaults();
    // A stored nonzero "lastLogintime" sets both the login time and the count-down base, so the
    // time left counts from that login. Without one, the login time is now and the base is left as
    // it was.
    const long lastLogin = defaults.integerForKey("lastLogintime");
    const bool restored = defaults.hasKey("lastLogintime") && lastLogin != 0;
    if (restored) {
        loginTime_ = timecardBase_ = static_cast<std::int32_t>(lastLogin);
    } else {
        loginTime_ = static_cast<std::int32_t>(fnd::Clock::now());
    }
    statusMessage("您已成功连接网络");
    statusView(kStatusSuccess);
    timecardLeft_ = 0;
    // probeAnswered passes true, so a probe that finds the hotspot open always asks for the
    // balance of the stored account.
    if (restored || balanceWithoutStoredLogin) {
        if (const auto account = getLoginAccountString()) fetchTimeCardInfo(*account);
    }
    loginState(kLoginOnline);
    dialFace(false);
    dialEnabled(true);
    loginOroutlocked_ = false;
}
