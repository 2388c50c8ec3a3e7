// The connectivity watch: a probe of the outside web server whose answers confirm, restore or end
// the login and count failures.

#include "VelantraWifi.h"

#include "HttpUtil.h"
#include "Reachability.h"
#include "URLRequest.h"
#include "VelantraWifiDelegate.h"

namespace {

// The same limit is given both to the request and to the exchange.
constexpr int kCheckTimeout = 15;
constexpr const char* kProbePath = "/ppp.png";
constexpr const char* kConnectionLostText = "当前网络较差,网络已断开,请重新连接";

}  // namespace

bool VelantraWifi::internetReachableViaWiFi() const {
    return net::Reachability::forInternet(setting("probeUrl"))->currentStatus() == net::Reachability::Status::ViaWiFi;
}

// The busy flag is set before the exchange starts, so a call made while a probe is out, or while a
// login or logoff holds the lock, does nothing.
void VelantraWifi::checkNetworkConnected() {
    if (ischeckingNet_ || loginOroutlocked_) return;
    if (!internetReachableViaWiFi()) return;
    ischeckingNet_ = true;
    const fnd::URLRequest probe(setting("probeUrl") + kProbePath,
                                fnd::URLRequest::CachePolicy::ReloadIgnoringLocalCacheData, kCheckTimeout);
    startExchange(probe, "checkNet", kCheckTimeout);
}

void VelantraWifi::dropRunningProbe() {
    if (ischeckingNet_) cancelcheckNet_ = true;
}

// The busy flag is cleared first. A pending cancel, set by dropRunningProbe or doLogoutAsyn,
// swallows exactly one answer.
void VelantraWifi::checkNetAnswered(HttpUtil& util) {
    ischeckingNet_ = false;
    if (cancelcheckNet_) {
        cancelcheckNet_ = false;
        return;
    }
    if (loginOroutlocked_) return;
    const int status = util.statusCode();
    // A 404 is taken as the outside server answering directly. It clears the failure count and
    // confirms, restores or ends the known state.
    if (status == 404) {
        if (delegate_) delegate_->reloadBannerViewIfNotLoaded();
        checkNetFailesTimes_ = 0;
        if (isApConnected()) {
            if (!connected()) {
                restoreLoginFromProbe(false);
            } else {
                wifiState(kWifiOnHotspot);
                loginState(kLoginOnline);
            }
        } else if (isRoamingApConnected()) {
            if (roamingEnabled()) {
                // A roaming login that the device's leaving forgot is still up at the gateway.
                resumeRoamingLogin();
                statusMessage("您已成功连接网络");
                statusView(kStatusSuccess);
            }
        } else {
            loginState(kLoginOffline);
            statusView(kStatusSuccess);
        }
        return;
    }
    if (isApConnected()) {
        // The count is compared before it is raised, so only answers other than 200 build it up.
        // From 0, the third such answer goes offline. doLogoutAsyn's value of 2 makes the next one
        // do so at once.
        if (checkNetFailesTimes_++ >= 2) {
            loginState(kLoginOffline);
            checkNetFailesTimes_ = 0;
            return;
        }
        if (status != 200) return;
        wifiState(kWifiOnHotspot);
        checkNetFailesTimes_ = 0;
        // A 200 while the login is believed up means the session is gone, so it is forgotten and
        // the dial is shown again.
        if (connected()) {
            resetVelantraWifiState();
            dialFace(true);
            refreshWifiState();
            statusMessage(kConnectionLostText);
            statusView(kStatusFailure);
        } else {
            statusMessage("已连接Velantra热点，请“点击上网”。");
            statusView(kStatusBusy);
        }
        return;
    }
    if (isRoamingApConnected()) {
        // The same loss applies to a roaming login, but only when roaming is enabled and its
        // manager reports a connection.
        if (status == 200 && roamingEnabled() && roamingConnected()) {
            resetRoamingLogin();
            dialFace(true);
            refreshWifiState();
            statusMessage(kConnectionLostText);
            statusView(kStatusFailure);
        }
        return;
    }
    loginState(kLoginOffline);
    statusView(kStatusFailure);
}

void VelantraWifi::checkNetFailed(HttpUtil& util) {
    ischeckingNet_ = false;
    if (cancelcheckNet_) {
        cancelcheckNet_ = false;
        return;
    }
    if (loginOroutlocked_) return;
    // Even on the failure path, a 404 counts as having reached the outside server.
    const bool openInternet = util.statusCode() == 404;
    if (!isApConnected()) {
        if (isRoamingApConnected()) return;
        loginState(kLoginOffline);
        if (openInternet) {
            statusView(kStatusSuccess);
            checkNetFailesTimes_ = 0;
        } else {
            statusView(kStatusFailure);
        }
        return;
    }
    if (openInternet) {
        checkNetFailesTimes_ = 0;
        return;
    }
    // Two immediate re-probes are allowed, and they can start because the busy flag was cleared
    // above. From 0, the third failure goes offline.
    if (checkNetFailesTimes_++ < 2) {
        checkNetworkConnected();
        return;
    }
    loginState(kLoginOffline);
    checkNetFailesTimes_ = 0;
}
