// The logoff road: a GET of the gateway's logoff address, retried on transport failures, whose reply
// must carry a WISPr logoff confirmation.

#include "VelantraWifi.h"

#include "Application.h"
#include "FlushGroup.h"
#include "HttpUtil.h"
#include "InterfaceStep.h"
#include "NotificationCenter.h"
#include "URLRequest.h"
#include "UserDefaults.h"
#include "VelantraWifiDelegate.h"
#include "WisprReply.h"

namespace {

constexpr int kLogoffTimeout = 30;
constexpr int kLogoffRetries = 2;
constexpr const char* kNoLogoffText = "客户端登出失败，请到“设置”中将WiFi关闭来尝试断开网络，以免给您造成损失。";
constexpr const char* kLogoffUnconfirmedText =
    "网络异常，无法正常断开网络。请到“设置”中将WiFi关闭来尝试断开网络，以免给您造成损失。";
constexpr const char* kLogoffFailedText = "断开网络失败,可尝试手动关闭WiFi";

}  // namespace

void VelantraWifi::doLogoutAsyn() {
    if (loginOroutlocked_) return;
    // A step of its own, also within the second a login's step stays open for its reports.
    const net::InterfaceStep logoff;
    if (ischeckingNet_) cancelcheckNet_ = true;
    dialEnabled(false);
    loginOroutlocked_ = true;

    logoffUrl_ = findLogoffAddress();
    if (!logoffUrl_ || logoffUrl_->empty()) {
        alert(kNoLogoffText, false);
        dialEnabled(true);
        loginOroutlocked_ = false;
        checkNetFailesTimes_ = 2;
        checkNetworkConnected();
        return;
    }
    statusMessage("正在断开网络，请稍候...");
    statusView(kStatusBusy);
    if (logoutFailedTimes_ == 0) {
        uploadLogoutState();
        uploadLogoutStateOther();
    }
    fnd::URLRequest request(*logoffUrl_);
    request.setValueForHTTPHeaderField(kUserAgent, "User-Agent");
    startExchange(request, "Logout", kLogoffTimeout);
}

std::optional<std::string> VelantraWifi::findLogoffAddress() const {
    if (logoffUrl_) return logoffUrl_;
    if (auto stored = fnd::UserDefaults::standardUserDefaults().stringForKey("lastLogoffURL")) return stored;
    return keychainLogoffAddress();
}

void VelantraWifi::logoutAnswered(HttpUtil& util) {
    if (util.statusCode() != 200) {
        alert(kNoLogoffText, false);
        dialEnabled(true);
        loginOroutlocked_ = false;
        statusMessage(kLogoffFailedText);
        return;
    }
    std::string page = util.data();
    const bool hasBlock = FixWisprData(page);
    const WisprReply reply = hasBlock ? WisprReply(page) : WisprReply();
    if (reply.isSuccess()) {
        logoutSucceeded();
        return;
    }
    alert(kLogoffUnconfirmedText, true);
    dialEnabled(true);
    loginOroutlocked_ = false;
    statusMessage(kLogoffFailedText);
}

void VelantraWifi::logoutSucceeded() {
    logoutFailedTimes_ = 0;
    statusMessage("您已成功断开网络");
    statusView(kStatusSuccess);
    loginTime_ = 0;
    timecardBase_ = 0;
    auto& defaults = fnd::UserDefaults::standardUserDefaults();
    defaults.setObject("timeBase", "0");
    logoffUrl_.reset();
    username_.reset();
    password_.reset();
    loggedOffHere_ = true;
    dialFace(true);
    dialEnabled(true);
    loginOroutlocked_ = false;
    for (const char* key : {"lastAccount", "lastDuration", "lastLogintime", "lastFlux"})
        defaults.removeObjectForKey(key);
    loginBytes_ = logoutBytes_ = 0;
    {
        // The state file, the defaults and the keychain become durable together, without the
        // logoff waiting for the disk. The gateway ended the session: the state file forgets it
        // first, so that a process ended at any later write does not come back logged on.
        fnd::FlushGroup durable;
        // Writes the state file and synchronises the defaults changed above with its own.
        saveState();
        removeLastPassword();
    }
    fnd::NotificationCenter::defaultCenter().post("accountConfig");
    ui::Application::sharedApplication().cancelAllLocalNotifications();
}

void VelantraWifi::logoutFailed() {
    loginOroutlocked_ = false;
    if (logoutFailedTimes_ < kLogoffRetries) {
        ++logoutFailedTimes_;
        doLogoutAsyn();
        return;
    }
    logoutFailedTimes_ = 0;
    alert(kLogoffUnconfirmedText, true);
    dialEnabled(true);
    statusMessage(kLogoffFailedText);
}

void VelantraWifi::resetVelantraWifiState() {
    // The login is forgotten: so is its step.
    loginStep_.reset();
    loginTime_ = 0;
    timecardBase_ = 0;
    saveState();
    ui::Application::sharedApplication().cancelAllLocalNotifications();
}
