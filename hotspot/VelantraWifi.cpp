// The shared hotspot login object: set-up, delegate hand-over, start-up work, Wi-Fi stage checks
// and the plumbing of its exchanges.

#include "VelantraWifi.h"

#include "Clock.h"
#include "DelayedPerform.h"
#include "HttpUtil.h"
#include "InterfaceStep.h"
#include "Log.h"
#include "NoticeManager.h"
#include "ProvinceMapper.h"
#include "Reachability.h"
#include "Thread.h"
#include "Settings.h"
#include "URLRequest.h"
#include "Updater.h"
#include "UserDefaults.h"
#include "VelantraWifiDelegate.h"
#include "WifiUtil.h"

#include <algorithm>
#include <random>
#include <strings.h>

namespace {

constexpr const char* kNoWifiText = "请在“设置－WiFi”中打开并连接Velantra热点";
constexpr const char* kHotspotReadyText = "已连接Velantra热点，请“点击上网”。";
// The delay handed to performAfterDelay for delayRequest when initWithFile runs.
constexpr double kStartupWorkDelay = 8;

// Ignores letter case when comparing to kHotspotSSID.
bool isHotspotName(const std::string& ssid) {
    return strcasecmp(ssid.c_str(), VelantraWifi::kHotspotSSID) == 0;
}

std::string otherNetworkText(const std::string& ssid) {
    return "当前已连接到" + ssid + "网络";
}

}  // namespace

VelantraWifi& VelantraWifi::shareWifiManager() {
    // Lives as long as the process and is never destroyed: a destructor run at exit would reach
    // run-loop and notification services that are already gone.
    static VelantraWifi* const instance = std::make_unique<VelantraWifi>().release();
    return *instance;
}

// initWithFile replaces this WifiUtil with a new one.
VelantraWifi::VelantraWifi() : wifiUtil_(std::make_unique<WifiUtil>()) {}

// Only obtains the shared ProvinceMapper and throws the reference away, so the mapper is set up
// here rather than at its first lookup.
void VelantraWifi::prepareForLogins() {
    ProvinceMapper::sharedManager();
}

// Each step undoes something that refers back to this object: the delayed delayRequest, the
// reachability callback, the account-source lambda, and the live exchanges that report to it.
VelantraWifi::~VelantraWifi() {
    fnd::DelayedPerform::cancelPreviousPerformRequests(this);
    if (localWiFi_) localWiFi_->stopNotifier();
    if (accountSourceSet_) Updater::sharedManager().setLoginAccountSource({});
    for (const auto& exchange : exchanges_) {
        if (const auto util = exchange.lock()) util->cancel();
    }
}

// Can run again on the shared object, so every flag and counter is reset first. loadState runs
// before setDelegate so the states that setDelegate reports come from the restored login.
VelantraWifi& VelantraWifi::initWithFile(const std::string& stateFile, VelantraWifiDelegate* delegate) {
    wifiStage_ = kStageNotReady;
    readySSID_.reset();
    stateFile_ = stateFile;
    loginOroutlocked_ = cancelcheckNet_ = ischeckingNet_ = false;
    loginFailedTimes_ = findPointFailedTimes_ = logoutFailedTimes_ = fetchLeftTimes_ = 0;
    loginBytes_ = logoutBytes_ = 0;
    wifiUtil_ = std::make_unique<WifiUtil>();
    loadState();
    setDelegate(delegate);

    localWiFi_ = net::Reachability::forLocalWiFi();
    std::string error;
    // If the notifier cannot start, this is only logged: WifiStatusChanged is then not called from
    // here.
    if (!localWiFi_->startNotifier([this](net::Reachability::Status) { WifiStatusChanged(); }, error))
        fnd::Log::warning("hotspot: local Wi-Fi changes are not watched: " + error);

    touchSharedServices();
    // The lambda keeps this, which is why the destructor clears the source when accountSourceSet_
    // is set.
    Updater::sharedManager().setLoginAccountSource([this] { return getLoginAccountString(); });
    accountSourceSet_ = true;
    noticeManager_ = std::make_unique<NoticeManager>();
    // Registered under this object and the name "delayRequest", which is how the destructor's
    // cancel finds it.
    fnd::DelayedPerform::performAfterDelay(this, "delayRequest", kStartupWorkDelay, [this] { delayRequest(); });
    return *this;
}

// A null delegate gets no reports. Otherwise the Wi-Fi state is reported only when on the access
// point, and the login state is always reported.
void VelantraWifi::setDelegate(VelantraWifiDelegate* delegate) {
    delegate_ = delegate;
    if (delegate_ == nullptr) return;
    if (isApConnected()) wifiState(kWifiOnHotspot);
    loginState(connected() ? kLoginOnline : kLoginOffline);
}

void VelantraWifi::delayRequest() {
    auto& defaults = fnd::UserDefaults::standardUserDefaults();
    if (!defaults.hasKey("fakeUsername")) {
        std::random_device random;
        // Each part falls in 1000..9999, so the value is "161" followed by 8 digits: 1234 and 5678
        // give "16112345678". It is made once and kept in the defaults.
        const auto part = [&] { return 1000 + static_cast<std::uint32_t>(random()) % 9000; };
        const std::uint32_t first = part();
        const std::uint32_t second = part();
        defaults.setObject("fakeUsername", "161" + std::to_string(first) + std::to_string(second));
        defaults.synchronize();
    }
    // Only off the access point: with a stored username, both login reports are sent again before
    // the advertising kits start.
    if (!isApConnected()) {
        if (username_) {
            uploadLoginState();
            uploadLoginStateOther();
        }
        startAdvertisingKits();
    }
    noticeManager_->requestNotices();
}

void VelantraWifi::WifiStatusChanged() {
    // The probe URL comes from the "hotspot.probeUrl" setting. An unreachable internet shows the
    // failure look and offline without checking the network.
    if (net::Reachability::forInternet(setting("probeUrl"))->currentStatus() == net::Reachability::Status::NotReachable) {
        statusMessage(kNoWifiText);
        loginState(kLoginOffline);
        statusView(kStatusFailure);
        return;
    }
    if (!isApConnected()) {
        // The failure counter is preset to 2 before the network check starts.
        checkNetFailesTimes_ = 2;
        checkNetworkConnected();
    }
}

void VelantraWifi::refreshWifiState() {
    // Re-runs itself on the main thread, so this path writes wifiStage_ only there.
    if (!fnd::Thread::isMainThread()) {
        fnd::Thread::performOnMain([this] { refreshWifiState(); }, true);
        return;
    }
    wifiStage_ = checkWifiReady(wifiStage_);
}

// Returns the stage the caller stores. The ready branches also write wifiStage_ and readySSID_
// themselves.
int VelantraWifi::checkWifiReady(int stage) {
    const auto ssid = wifiUtil_->currentSSID();
    const bool loginUp = connected() || (roamingEnabled() && roamingConnected());
    if (!ssid) {
        statusMessage(kNoWifiText);
        loginState(kLoginOffline);
        statusView(kStatusFailure);
        // With a login up or a login or logout locked, the stage is kept even with no Wi-Fi:
        // returning wifiStage_ keeps the stage the object holds, not the one passed in.
        if (loginUp || loginOroutlocked_) return wifiStage_;
        // Off Wi-Fi with no login up the dial has nothing to do, as at a start off Wi-Fi, and the
        // network joined next is announced as any first one is.
        dialEnabled(false);
        return kStageNotReady;
    }
    // With no login up, another network than the one the ready stage was found on is announced as
    // a first one is: the strip and the dial follow the device between the hotspot and partners'.
    if (stage == kStageReady && !loginUp && !loginOroutlocked_ && ssid != readySSID_) stage = kStageNotReady;
    if (stage != kStageReady) {
        // While a login or logout is locked, a stage that is not ready stays as it is, with no
        // reports.
        if (loginOroutlocked_) return stage;
        if (isHotspotName(*ssid)) {
            wifiStage_ = kStageReady;
            readySSID_ = ssid;
            wifiState(kWifiOnHotspot);
            // A login restored at the start is up already: the dial would log it off, so the
            // strip keeps the login's own text instead of the invitation to log on.
            if (connected()) return kStageReady;
            statusMessage(kHotspotReadyText);
            statusView(kStatusBusy);
            return kStageReady;
        }
        if (roamingEnabled() && isRoamingSSID(*ssid)) {
            wifiStage_ = kStageReady;
            readySSID_ = ssid;
            wifiState(kWifiOnHotspot);
            // A roaming login taken up from an earlier run is up already, as a restored hotspot
            // login is: no invitation, and its logoff's text then stays on the strip.
            if (roamingConnected()) return kStageReady;
            statusMessage("您已连接到合作伙伴" + *ssid + "的WiFi，请点击上网!");
            statusView(kStatusBusy);
            return kStageReady;
        }
        // On any other network the stage comes back unchanged, so it stays not ready.
        wifiState(kWifiOtherNetwork);
        statusMessage(otherNetworkText(*ssid));
        return stage;
    }
    // The stage is already ready and a login is up. Only a lost or weak access point is reported,
    // as an alert passed false.
    if (connected()) {
        if (!isApConnected()) alert("当前Velantra热点未连接或信号不够稳定", false);
        return kStageReady;
    }
    if (roamingEnabled() && roamingConnected()) {
        if (!isRoamingApConnected()) alert("当前国际漫游热点未连接或信号不够稳定", false);
        return kStageReady;
    }
    // Still on the hotspot or a roaming SSID with no login: the stage stays ready and nothing is
    // repeated.
    if (isHotspotName(*ssid) || (roamingEnabled() && isRoamingSSID(*ssid))) return kStageReady;
    wifiState(kWifiOtherNetwork);
    statusMessage(otherNetworkText(*ssid));
    return kStageNotReady;
}

// Reads "hotspot." + key, or empty when unset.
std::string VelantraWifi::setting(const std::string& key) {
    return fnd::Settings::shared().stringOr("hotspot." + key, "");
}

// Gives -1 with no login, the same marker RoamingManager::connectTime uses.
int VelantraWifi::connectTime() const {
    if (!connected()) return -1;
    return static_cast<int>(static_cast<std::int64_t>(fnd::Clock::now()) - loginTime_);
}

// This and the helpers after it report nothing when no delegate is set.
void VelantraWifi::statusMessage(const std::string& text) {
    if (delegate_) delegate_->velantraWifiDidChangeStatusMessage(text);
}

void VelantraWifi::statusView(int look) {
    if (delegate_) delegate_->velantraWifiDidChangeStatusView(look);
}

void VelantraWifi::wifiState(int state) {
    if (delegate_) delegate_->velantraWifiDidWifiStateChanged(state);
}

void VelantraWifi::loginState(int state) {
    if (delegate_) delegate_->velantraWifiDidLoginStateChanged(state);
}

void VelantraWifi::dialFace(bool connectFace) {
    if (delegate_) delegate_->switchConnectButtonOnMainThread(connectFace);
}

void VelantraWifi::dialEnabled(bool enabled) {
    if (delegate_) delegate_->velantraDailButtonStateChangedOnMainthread(enabled);
}

void VelantraWifi::alert(const std::string& text, bool shouldProceed) {
    if (delegate_) delegate_->showAlertViewOnZentravoView(text, shouldProceed);
}

void VelantraWifi::startExchange(const fnd::URLRequest& request, const std::string& action, int timeout) {
    // Holds only weak references. Expired ones are pruned on each start, and the list never keeps
    // an exchange alive, while the destructor can still cancel those that are.
    std::erase_if(exchanges_, [](const std::weak_ptr<HttpUtil>& exchange) { return exchange.expired(); });
    const auto util = HttpUtil::create();
    util->setAction(action);
    util->setTimeout(timeout);
    util->DoHttpRequest(request, this);
    exchanges_.push_back(util);
}

// Dispatches on the action name given in startExchange. An unknown action is ignored. For
// FixwisprURL the page handler gets the (-4) text to use.
void VelantraWifi::httputilDidFinishLoading(HttpUtil& util) {
    const std::string& action = util.action();
    if (action == "getLoginURL") {
        probeAnswered(util);
    } else if (action == "FixwisprURL") {
        portalPageArrived(util.data(), "连接超时或热点维护中,请稍后重试(-4)");
    } else if (action == "Login") {
        loginAnswered(util);
    } else if (action == "Logout") {
        logoutAnswered(util);
    } else if (action == "checkNet") {
        checkNetAnswered(util);
    } else if (action == "getLefttime") {
        balanceAnswered(util);
    }
}

// Same names as the success dispatch. A failed FixwisprURL or Login ends the login with its own
// text, and the rest go to their own failure handlers.
void VelantraWifi::httputilDidfailed(HttpUtil& util) {
    const std::string& action = util.action();
    if (action == "getLoginURL") {
        probeFailed();
    } else if (action == "FixwisprURL") {
        endLogin("连接超时或热点维护中,请稍后重试(-5)");
    } else if (action == "Login") {
        endLogin("连接失败,远程服务器无响应");
    } else if (action == "Logout") {
        logoutFailed();
    } else if (action == "checkNet") {
        checkNetFailed(util);
    } else if (action == "getLefttime") {
        balanceFailed();
    }
}

void VelantraWifi::httputilDidDebugMessage(const std::string& message) {
    // Debug texts reach the delegate only while logEnabled_ is set.
    if (logEnabled_ && delegate_) delegate_->velantraWifiDidDebugMessage(message);
}
