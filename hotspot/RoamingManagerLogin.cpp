// Roaming login and logoff by path: the roaming library (blocking), the engine (its outcome
// arrives through the observer), or the library first and the engine after a library failure.

#include "RoamingManager.h"

#include "RoamingManagerDelegate.h"

#include "AlertView.h"
#include "BriscaWifiRoaming.h"
#include "Clock.h"
#include "NSWISPrEngine.h"
#include "UserDefaults.h"
#include "VelantraWifi.h"

#include <memory>

namespace {

constexpr const char* kLoggingOffText = "正在断开网络，请稍候...";
constexpr const char* kLoggedOffText = "您已成功断开网络";
constexpr const char* kLoginFailedText = "国际漫游热点连接失败";
constexpr const char* kLoggedInText = "您已成功连接国际漫游热点";
constexpr const char* kLogoffFailedText = "断开网络失败";

// The engine's execute states up to this one are stages of a login; 5 and 6 those of a logoff.
constexpr int kLastLoginStage = 3;
constexpr int kFirstLogoffStage = 5;
constexpr int kLastLogoffStage = 6;

}  // namespace

void RoamingManager::alert(const std::string& title, const std::string& message) {
    std::make_shared<ui::AlertView>(title, message, nullptr, "OK")->show();
}

bool RoamingManager::Login(const std::string& ssid, const std::string& user, const std::string& password) {
    // A probe's answer from before the login (a portal page, say) would end the login it never saw.
    VelantraWifi::shareWifiManager().dropRunningProbe();
    if (m_bLoginOK) {
        if (connected()) {
            logoffInstead();
            return false;
        }
        endForgottenSession();
    }
    if (!engineKnows(ssid) && !isBriscaWISPrSSID(ssid)) {
        alert("Login fails", "Login failes,Not support current ssid");
        return false;
    }
    BriscaWifiRoaming& library = BriscaWifiRoaming::sharedInstance();
    const int path = state_;
    switch (path) {
        case PathLibrary:
            if (library.loginWithSSID(ssid, user, password) != 0) {
                alert("Login fails", "Login failes brisca");
                m_bLoginOK = false;
                failure(kLoginFailedText);
                debug("login brisca failed!");
                return false;
            }
            m_bLoginOK = true;
            loginSucceeded(user, path);
            return true;
        case PathEngine:
            if (!startEngineLogin(ssid, user, password)) {
                alert("Login fails", "Login failes pelorus");
                failure(kLoginFailedText);
                engineLoginFailed();
                return false;
            }
            return true;
        case PathBoth:
            if (library.loginWithSSID(ssid, user, password) == 0) {
                m_bLoginOK = true;
                loginSucceeded(user, path);
                return true;
            }
            debug("login brisca failed!");
            if (!startEngineLogin(ssid, user, password)) {
                failure(kLoginFailedText);
                engineLoginFailed();
                return false;
            }
            return true;
        default:
            m_bLoginOK = false;
            return false;
    }
}

bool RoamingManager::startEngineLogin(const std::string& ssid, const std::string& user, const std::string& password) {
    if (!m_pWISPrEngine || !m_pWISPrEngine->Login(ssid, user, password)) return false;
    engineLoginPending_ = true;
    pendingUser_ = user;
    pendingPath_ = state_;
    return true;
}

// The engine's login failed to start or ended in an error: keep its logoff address, if any.
void RoamingManager::engineLoginFailed() {
    debug("login pelorus failed!");
    if (logoffUrl_) {
        logoffUrl_.reset();
        std::string url;
        if (m_pWISPrEngine && m_pWISPrEngine->GetLogoffUrl(url)) logoffUrl_ = url;
    }
}

// The login flagged is no longer up: a reset forgot it (the device left the partner's network, or
// its link dropped), and the gateway, never told, may still hold its session, where a new login
// would find the internet open and fail. Back on that login's network the library ends its session
// quietly: the person asked for a login, not a logoff. Elsewhere that gateway is out of reach, and
// the engine logs on over a session still open, so neither is asked.
void RoamingManager::endForgottenSession() {
    const bool onItsNetwork = loginSSID_ && GetCurrentSSID() == loginSSID_;
    if (onItsNetwork && (state_ == PathLibrary || state_ == PathBoth)) {
        const int result = BriscaWifiRoaming::sharedInstance().logoff();
        debug(result == 0 ? "logoff brisca success!" : "logoff brisca failed!");
    }
    m_bLoginOK = false;
    forgottenLoginTime_ = 0;
}

void RoamingManager::loginSucceeded(const std::string& user, int path) {
    loginTime_ = static_cast<std::int64_t>(fnd::Clock::now());
    // This login supersedes the one an earlier run saved: what the file holds from now on is ours.
    savedLoginWaits_ = false;
    forgottenLoginTime_ = 0;
    loginSSID_ = GetCurrentSSID();
    username_ = user.substr(0, user.find('@'));
    timecardLeft_ = 0;
    reportLoginUp();
    status(kLoggedInText);
    uploadLoginState();
    uploadLoginStateOther(path);
}

// The screen shows the login up whoever started it: the connection screen's own dial, the account
// list's login after a switch, the engine's later report.
void RoamingManager::reportLoginUp() {
    if (delegate_ == nullptr) return;
    delegate_->velantraWifiDidLoginStateChanged(VelantraWifi::kLoginOnline);
    delegate_->switchConnectButtonOnMainThread(false);
}

// A login flagged as up: the tap logs off instead.
void RoamingManager::logoffInstead() {
    status(kLoggingOffText);
    BriscaWifiRoaming& library = BriscaWifiRoaming::sharedInstance();
    switch (state_) {
        case PathLibrary:
            if (library.logoff() != 0) {
                alert("Logoff fails", "Logoff failes");
                debug("logoff brisca failed!");
                return;
            }
            break;
        case PathEngine:
            engineLogoff();
            return;
        case PathBoth:
            if (library.logoff() != 0) {
                engineLogoff();
                return;
            }
            break;
        default:
            return;
    }
    status(kLoggedOffText);
    debug("logoff brisca success!");
    clearLogin();
    if (delegate_ != nullptr) delegate_->velantraWifiDidLoginStateChanged(VelantraWifi::kLoginOffline);
    m_bLoginOK = false;
    saveState();
}

void RoamingManager::clearLogin() {
    loginTime_ = 0;
    timecardBase_ = 0;
    fnd::UserDefaults::standardUserDefaults().setObject("timeBase", "0");
    logoffUrl_.reset();
    forgottenLoginTime_ = 0;
}

void RoamingManager::logoff() {
    // A probe's answer from before the logoff (the internet open) would call the device online.
    VelantraWifi::shareWifiManager().dropRunningProbe();
    const std::int64_t loginTime = loginTime_;
    const int path = state_;
    status(kLoggingOffText);
    BriscaWifiRoaming& library = BriscaWifiRoaming::sharedInstance();
    switch (path) {
        case PathLibrary:
            if (library.logoff() != 0) {
                alert("Logoff fails", "Logoff failes");
                failure(kLogoffFailedText);
                debug("logoff brisca failed!");
            } else {
                libraryLoggedOff(true);
            }
            break;
        case PathEngine:
            engineLogoff();
            break;
        case PathBoth:
            if (library.logoff() != 0) {
                engineLogoff();
            } else {
                libraryLoggedOff(false);
            }
            break;
        default:
            m_bLoginOK = false;
            break;
    }
    uploadLogoutState(loginTime);
    uploadLogoutStateOther(path, loginTime);
}

// The engine logs off the gateway of its own last login; a login restored from the state file is
// one the engine never ran, so its saved logoff address is used.
void RoamingManager::engineLogoff() {
    if (!m_pWISPrEngine) return;
    std::string url;
    if (!m_pWISPrEngine->GetLogoffUrl(url) && logoffUrl_)
        m_pWISPrEngine->Logoff(*logoffUrl_);
    else
        m_pWISPrEngine->Logoff();
}

void RoamingManager::libraryLoggedOff(bool withDebugText) {
    m_bLoginOK = false;
    status(kLoggedOffText);
    clearLogin();
    if (delegate_ != nullptr) delegate_->velantraWifiDidLoginStateChanged(VelantraWifi::kLoginOffline);
    if (withDebugText) debug("logoff brisca success!");
    if (delegate_ != nullptr) {
        delegate_->switchConnectButtonOnMainThread(true);
        delegate_->velantraDailButtonStateChangedOnMainthread(true);
    }
    saveState();
}

// Engine observer.

void RoamingManager::OnConnect(int) {}

void RoamingManager::OnDisconnect() {}

void RoamingManager::OnLogin(int result, int wispr) {
    if (result != 0) return;
    std::string url;
    if (m_pWISPrEngine && m_pWISPrEngine->GetLogoffUrl(url)) logoffUrl_ = url;
    if (wispr == 0 || wispr == 1) alert("Login", "You are online");
    m_bLoginOK = true;
    debug("login pelorus success!");
    if (engineLoginPending_) {
        engineLoginPending_ = false;
        loginSucceeded(pendingUser_, pendingPath_);
    }
}

void RoamingManager::OnLogoff(int) {
    alert("Logoff", "Logoff scusessfully");
    m_bLoginOK = false;
    status(kLoggedOffText);
    clearLogin();
    if (delegate_ != nullptr) {
        delegate_->velantraWifiDidLoginStateChanged(VelantraWifi::kLoginOffline);
        delegate_->switchConnectButtonOnMainThread(true);
        delegate_->velantraDailButtonStateChangedOnMainthread(true);
    }
    saveState();
}

void RoamingManager::OnError(int) {
    const int stage = m_pWISPrEngine ? m_pWISPrEngine->GetExecuteState() : 0;
    if (stage <= kLastLoginStage) {
        debug("error:login pelorus failed!");
    } else if (stage == kFirstLogoffStage || stage == kLastLogoffStage) {
        debug("error:logoff pelorus failed!");
    } else {
        alert("Error", "Error message is Unknown");
        debug("unkonw error!");
    }
    if (!engineLoginPending_) return;
    // The started login ended in an error: the screen goes back to offline.
    engineLoginPending_ = false;
    alert("Login fails", "Login failes pelorus");
    failure(kLoginFailedText);
    engineLoginFailed();
    if (delegate_ != nullptr) {
        delegate_->velantraWifiDidLoginStateChanged(VelantraWifi::kLoginOffline);
        delegate_->switchConnectButtonOnMainThread(true);
        delegate_->velantraDailButtonStateChangedOnMainthread(true);
    }
}
