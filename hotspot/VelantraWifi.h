#pragma once

#include "Color.h"
#include "HttpUtilDelegate.h"
#include "Value.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace fnd {
class URLRequest;
}
namespace net {
class InterfaceStep;
class Reachability;
}

class HttpUtil;
class NoticeManager;
class VelantraWifiDelegate;
class WifiUtil;
class WisprReply;

// Logs the device on and off the operator's hotspots (SSID "Velantra") through the gateway's
// WISPr 1.0 smart-client exchange: a connectivity probe, the portal's WISPr block (directly or
// behind HTML redirects), the login POST and the logoff GET. It keeps the login state (login time,
// logoff address, account), classifies the current Wi-Fi network, watches connectivity, reads the
// time left on a time card and reports every change to its delegate, the connection screen.
//
// Everything runs on the main thread: the exchanges are asynchronous HttpUtil exchanges on the main
// run loop, except the logoff reply's redirect following, which spins the loop while it waits.
// refreshWifiState() called on another thread runs on the main thread and waits for it.
//
// A login, from the gateway's success to its usage reports a second later, is one step of the
// network interface lookups (net::InterfaceStep): what it saves, what its screen saves and its
// reports share one reading of the interface's address, MAC and counters and of the SSID; a reset
// of the login ends it sooner. A logoff's start (its reports) is a step of its own.
//
// Deployment settings: "hotspot.probeUrl" (the outside web server of the probe),
// "hotspot.originatingServer", "hotspot.timeCardServiceUrl", "hotspot.offerWallAppId",
// "hotspot.offerWallAppSecret", "hotspot.adPublisherKey".
class VelantraWifi : private HttpUtilDelegate {
public:
    static constexpr const char* kHotspotSSID = "Velantra";
    static constexpr const char* kUserAgent = "CDMA+WLAN";

    static constexpr int kStatusBusy = 22;
    static constexpr int kStatusSuccess = 24;
    static constexpr int kStatusFailure = 25;
    static constexpr int kWifiOnHotspot = 11;
    static constexpr int kWifiOtherNetwork = 12;
    static constexpr int kLoginOnline = 1;
    static constexpr int kLoginOffline = 2;

    // Wi-Fi stages.
    static constexpr int kStageNotReady = 4;
    static constexpr int kStageReady = -1;

    // Flags of getWifiDeviceStatus.
    static constexpr int kStatusAddress = 1;
    static constexpr int kStatusLinkAddress = 2;
    static constexpr int kStatusCounters = 4;

    // Seconds before the login reminder fires.
    static constexpr int kReminderDelay = 1800;
    // "FixwisprURL" fetches one login follows before it gives up with the "(-4)" text, and HTML
    // redirects one logoff reply follows before it counts as carrying no WISPr block.
    static constexpr int kMaximumRedirects = 10;

    // The process-wide instance, created on first use.
    static VelantraWifi& shareWifiManager();
    // Loads what logins read (the province table) ahead of the first login, which would load it
    // otherwise.
    static void prepareForLogins();

    VelantraWifi();
    ~VelantraWifi() override;
    VelantraWifi(const VelantraWifi&) = delete;
    VelantraWifi& operator=(const VelantraWifi&) = delete;

    // One-time set-up: state file path, delegate; restores the last login, watches the local Wi-Fi
    // link, creates the notice manager and schedules the start-up work 8 seconds later.
    VelantraWifi& initWithFile(const std::string& stateFile, VelantraWifiDelegate* delegate);
    VelantraWifiDelegate* delegate() const { return delegate_; }
    // Keeps `delegate` (not owned) and tells it the Wi-Fi state (on the hotspot) and login state;
    // nothing is looked up for no delegate.
    void setDelegate(VelantraWifiDelegate* delegate);
    // The start-up work: anonymous report name, login reports and advertising kits away from the
    // hotspot, notices.
    void delayRequest();
    // The local Wi-Fi link changed.
    void WifiStatusChanged();
    // The Wi-Fi stage check of the watch: with no login up, each network joined (the hotspot, a
    // partner's with roaming on, another) is announced once, and without Wi-Fi the dial is dimmed.
    void refreshWifiState();
    int checkWifiReady(int stage);

    // Interface facts.
    bool isApConnected();
    bool isRoamingApConnected();
    bool isWifiEnabled();

    // A portal login is up.
    bool connected() const { return loginTime_ != 0; }
    // Whole seconds since the login; -1 when not logged in.
    int connectTime() const;
    // A login or logoff runs.
    bool isActived() const { return loginOroutlocked_; }

    // Login road. Both arguments are ignored: the current account of the account store is read
    // when the portal answers.
    void loginAsyn(const std::string& userName, const std::string& password);
    void FixwisprDataWithURL(const std::string& url, const std::string& userName, const std::string& password);
    // `userName` is the realm-qualified name; nothing ends the login with a failure text.
    void loginWithUsername(const std::optional<std::string>& userName, const std::optional<std::string>& password,
                           const std::string& loginURL);

    // Logoff and connectivity watch.
    void doLogoutAsyn();
    void resetVelantraWifiState();
    void checkNetworkConnected();
    // A roaming login or logoff starts: a probe under way answers for the network as it was
    // before, so its answer is dropped, as at the start of a login or logoff here.
    void dropRunningProbe();
    int checkNetFailesTimes() const { return checkNetFailesTimes_; }
    void setCheckNetFailesTimes(int times) { checkNetFailesTimes_ = times; }

    // Time-card balance. fetchTimeCardInfo always returns -1.
    int fetchTimeCardInfo(const std::string& account);
    // Seconds left on the card; -1 when not logged in, -2 when the card's balance or the count-down
    // from it has come to nothing (and for an account that is no time card, which has no balance),
    // 0 while a time card's balance has not arrived (and at the first call after a login).
    int timeLeft();
    std::optional<std::string> getTimeLeftString();
    std::string getLoginTimeString() const;

    // Persistence.
    void loadState();
    // Writes the state file (when it changed) and the login defaults; does nothing before
    // initWithFile. False when the state file could not be written. A state file that the load
    // could not read for a reason that may pass is read again first: while it still cannot be,
    // it is not written (and that is announced: fnd::StoreFile::noteFailedWrite); once it can, the
    // state of this run is written over it, with the user name and logoff address this run does
    // not know taken from it (the login up may be the one it keeps; logged off, the next start
    // restores them), unless a logoff of this run ended that login.
    bool saveState();
    std::optional<std::string> getLoginAccountString() const;
    std::optional<std::string> getLoginPasswordString() const;
    // The reporting form of an account: the name, "@" and its realm (or its province's fixed-line
    // realm, or its province id); the name alone when the province map knows nothing of it.
    std::optional<std::string> getUsernameWithDomain(const std::string& userName) const;

    // Usage reports and the reminder.
    void uploadLoginState();
    void uploadLoginStateOther();
    void uploadLogoutState();
    void uploadLogoutStateOther();
    void localAlertnotificationAfterSeconds();
    void startAdvertisingKits();

    // WISPr pages. Replaces `data` by the WISPr block it holds, if any.
    static void GetWisprDataFromData(std::string& data);
    // True when `data` now holds a WISPr block alone, after following at most kMaximumRedirects
    // meta or script redirects with blocking GETs.
    bool FixWisprData(std::string& data);
    // One blocking exchange; returns the status (0 without response). `head` is not used.
    int DoHttpRequest(const std::string& url, const std::string& method, const fnd::Value& head,
                      const std::string& param, std::string* data, int* error);

    // Facts of the Wi-Fi interface ("IP", "MAC", "IN_BYTE", "OUT_BYTE") for the kStatus* flags.
    static fnd::Value getWifiDeviceStatus(int flags);
    // "%.2fB" up to 10240 bytes, then divided by 1024 with K, M, G or T; wide enough for the
    // interface's unsigned 32-bit counters as well as the signed counts of the reports.
    static std::string byteToString(std::int64_t bytes);
    // Appends the clock text of `seconds` to `text` and returns it.
    static std::string& formatDateString(std::string& text, int seconds, bool startFromHour);
    static ui::Color colorFromHexRGB(const std::optional<std::string>& hex);

    // Properties.
    const std::string& stateFile() const { return stateFile_; }
    const std::optional<std::string>& logoffUrl() const { return logoffUrl_; }
    void setLogoffUrl(std::optional<std::string> url) { logoffUrl_ = std::move(url); }
    const std::optional<std::string>& username() const { return username_; }
    void setUsername(std::optional<std::string> name) { username_ = std::move(name); }
    const std::optional<std::string>& password() const { return password_; }
    void setPassword(std::optional<std::string> password) { password_ = std::move(password); }
    const std::optional<std::string>& currentGetleftcardUsername() const { return currentGetleftcardUsername_; }
    bool logEnabled() const { return logEnabled_; }
    void setLogEnabled(bool enabled) { logEnabled_ = enabled; }

private:
    // Delegate calls that do nothing without a delegate.
    void statusMessage(const std::string& text);
    void statusView(int look);
    void wifiState(int state);
    void loginState(int state);
    void dialFace(bool connectFace);
    void dialEnabled(bool enabled);
    void alert(const std::string& text, bool shouldProceed);

    // A fresh exchange with this object as delegate; kept so the destructor can end it.
    void startExchange(const fnd::URLRequest& request, const std::string& action, int timeout);
    // The deployment value "hotspot.<key>"; empty when missing.
    static std::string setting(const std::string& key);
    // The shared services the login relies on, made at set-up.
    void touchSharedServices();

    // The roaming manager as far as the hotspot login asks it.
    static bool roamingEnabled();
    static bool isRoamingSSID(const std::optional<std::string>& ssid);
    static bool roamingConnected();
    static void resetRoamingLogin();
    static void resumeRoamingLogin();

    // Login road steps.
    void probeAnswered(HttpUtil& util);
    void probeFailed();
    void portalPageArrived(const std::string& page, const std::string& noRedirectText);
    void loginAnswered(HttpUtil& util);
    void loginSucceeded(const WisprReply& reply);
    void loginRefused(int responseCode);
    // Ends the login road with a failure text: look 25, connect face, dial button enabled.
    void endLogin(const std::string& text);
    // The realm-qualified user name and password of the current account.
    static std::pair<std::optional<std::string>, std::optional<std::string>> currentCredentials();
    // Keeps the login's password and logoff address in the keychain, both in one write (none when
    // it holds them already). False when the keychain could not be written.
    static bool keepLoginItems(const std::optional<std::string>& password, const std::optional<std::string>& logoffUrl);
    static std::optional<std::string> keychainLogoffAddress();
    static std::optional<std::string> lastPassword();
    static void removeLastPassword();
    std::optional<std::string> findLogoffAddress() const;
    // What the state file holds, if anything; a file set aside is told to the person, and
    // stateUnread_ says whether the read failed for a reason that may pass.
    std::optional<fnd::Value> readStateFile();
    // Reads the state file again after a load that could not (see saveState); false while it still
    // cannot be read.
    bool readStateAgain();

    // Logoff and watch steps.
    void logoutAnswered(HttpUtil& util);
    void logoutSucceeded();
    void logoutFailed();
    void checkNetAnswered(HttpUtil& util);
    void checkNetFailed(HttpUtil& util);
    // A probe found the internet open on the hotspot: the login is up. The login time comes from
    // "lastLogintime" (or now); the balance is asked for the restored time, and also without one
    // when `balanceWithoutStoredLogin`. A login found so with no logoff address anywhere is told
    // as any other; a tap on the dial then tells the person to leave the Wi-Fi (doLogoutAsyn).
    void restoreLoginFromProbe(bool balanceWithoutStoredLogin);
    bool internetReachableViaWiFi() const;

    // Balance steps.
    void balanceAnswered(HttpUtil& util);
    void balanceFailed();

    // Reports.
    std::uint32_t bytesSinceLogin() const;
    std::string locationText() const;
    std::optional<std::string> provinceText() const;

    void httputilDidFinishLoading(HttpUtil& util) override;
    void httputilDidfailed(HttpUtil& util) override;
    void httputilDidDebugMessage(const std::string& message) override;

    VelantraWifiDelegate* delegate_ = nullptr;
    std::int32_t loginTime_ = 0;
    // Seconds left as of the login's last good balance reply; 0 until one arrives.
    std::int32_t timecardLeft_ = 0;
    std::int32_t timecardBase_ = 0;
    std::uint32_t outByteBase_ = 0;
    std::uint32_t inByteBase_ = 0;
    std::unique_ptr<WifiUtil> wifiUtil_;
    std::int32_t wifiStage_ = kStageNotReady;
    // The SSID on which the ready stage was last found.
    std::optional<std::string> readySSID_;
    bool logEnabled_ = false;
    std::int32_t loginFailedTimes_ = 0;
    std::int32_t findPointFailedTimes_ = 0;
    std::int32_t logoutFailedTimes_ = 0;
    std::int32_t fetchLeftTimes_ = 0;
    std::int32_t checkNetFailesTimes_ = 0;
    std::uint32_t loginBytes_ = 0;
    std::uint32_t logoutBytes_ = 0;
    bool loginOroutlocked_ = false;
    bool cancelcheckNet_ = false;
    bool ischeckingNet_ = false;
    std::unique_ptr<NoticeManager> noticeManager_;
    std::string stateFile_;
    // The last load could not read the state file for a reason that may pass: it stays, unread.
    bool stateUnread_ = false;
    // A logoff of this run ended the login: the user name and logoff address that an unread state
    // file may hold are not taken from it.
    bool loggedOffHere_ = false;
    std::optional<std::string> logoffUrl_;
    std::optional<std::string> username_;
    std::optional<std::string> password_;
    std::optional<std::string> currentGetleftcardUsername_;

    // "FixwisprURL" fetches of the running login.
    int redirectFetches_ = 0;
    std::unique_ptr<net::Reachability> localWiFi_;
    // Open from a login's success until its reports have gone out.
    std::unique_ptr<net::InterfaceStep> loginStep_;
    // The update check asks this object for the login account.
    bool accountSourceSet_ = false;
    std::vector<std::weak_ptr<HttpUtil>> exchanges_;
};
