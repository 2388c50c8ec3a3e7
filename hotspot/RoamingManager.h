#pragma once

#include "Value.h"
#include "WISPrEngineObserver.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class CUpgradeController;
class NSWISPrEngine;
class RoamingManagerDelegate;

namespace fnd {
class TaskGroup;
}

namespace net {
class Reachability;
}

// Logs the user on and off at partner hotspots abroad with the home account (user name qualified
// with "@" and the realm, and the password). For the SSID the device is on it picks a path: the
// roaming library (BriscaWifiRoaming, its phone book "roamingpb.dat" in Documents), the WISPr engine
// (NSWISPrEngine, the rules file "wisprrules.dat"), or the library first and the engine after a
// library failure. It keeps the roaming login (login time, logoff address, user name) in
// "roamingstate.plist" in Documents, counts down a time card from the operator's balance service,
// sends the login and logout usage reports and tells the connection screen through its delegate.
//
// Threads: everything runs on the main thread, the connection screen's one-second watch too (a
// timer of the main loop). shardInstance(), connected() and isRoamingWISPrSSID() read only guarded
// values (the login time, the phone book's patterns, the engine's rules), so they stay safe to call
// from another thread. Library logins and logoffs and the balance request block the main thread
// until they end. The engine's results arrive later on the main run loop. The set-up reads the
// phone book's SSID patterns as a task of the worker pool (a book of a million partners takes a
// good fraction of a second), and the list reaches the manager on the main loop.
//
// Deployment settings: "engine.profileId" (the profile id given to the engine and its upgrade
// controller, "NN-<phone-book id>-NNNNNNNNNNNN-IOS-NN"), "engine.managementDigestKey",
// "engine.downloadLimit" (bytes an upgrade download may bring), and the engine's
// "engine.rulesKeyTable" and "engine.probeUrl", handed to it when it is made. The engine logs to
// "WISPr_Engine.log" in Documents.
class RoamingManager final : private WISPrEngineObserver {
public:
    // The path state of the current SSID.
    enum Path : int {
        PathLibrary = 0,   // known to the roaming library's phone book only
        PathEngine = 1,    // known to the engine's rules file only
        PathNone = 2,      // off Wi-Fi, no SSID, or an SSID known to neither
        PathBoth = 3,      // known to both: the library first, the engine after a library failure
    };

    static constexpr const char* kStateFileName = "roamingstate.plist";
    static constexpr const char* kProfileIdSetting = "engine.profileId";
    static constexpr const char* kDigestKeySetting = "engine.managementDigestKey";
    static constexpr const char* kRulesKeySetting = "engine.rulesKeyTable";
    static constexpr const char* kProbeUrlSetting = "engine.probeUrl";
    static constexpr const char* kDownloadLimitSetting = "engine.downloadLimit";

    // The one manager of the process, made on first use (also from two threads at once).
    static RoamingManager& shardInstance();

    // Reads the state file and restores the saved user name (the rest of the saved login once
    // set-up knows the SSID, from this same reading).
    RoamingManager();
    ~RoamingManager();
    RoamingManager(const RoamingManager&) = delete;
    RoamingManager& operator=(const RoamingManager&) = delete;

    // Not owned. On a roaming SSID the delegate hears Wi-Fi state 11 and the login state at once.
    void setDelegate(RoamingManagerDelegate* delegate);
    RoamingManagerDelegate* delegate() const { return delegate_; }

    // Sets up the roaming library, then the engine with its upgrade controller and the local Wi-Fi
    // watch, and classifies the current SSID. A second call first releases what the first one
    // made. The roaming library's SSID patterns are read off the main thread and arrive on the main
    // loop in a later pass, after the calls already queued there (never within this call). Until
    // they have arrived the library knows no SSID, as before the set-up: the SSID tests answer for
    // the engine alone and the path state is classified on that. Their arrival classifies the
    // current SSID again, takes up a login saved by an earlier run on the current roaming SSID (it
    // then counts as logged in, and the delegate hears it as after a login), and, on a roaming
    // SSID, has the hotspot login refresh its Wi-Fi state, so that the connection screen offers
    // the partner's network. The library is not set up while its phone book cannot be brought to
    // its last commit (RoamingBookRecovery). When the library's set-up fails there is no list to
    // wait for: the saved login is taken up on the main loop after the calls already queued there.
    // A saved login found away from the partners' networks waits: the device joining a roaming
    // SSID later in the run takes it up then, unless a login of this run came first.
    void initialObjects();
    // Whether initialObjects() has set the manager up (and releaseObject() has not undone it).
    bool objectsInitialized() const;
    // Whether the SSID patterns the last set-up reads have yet to arrive.
    bool supportedSSIDsPending() const { return ssidListPending_; }
    // Releases the library's module, the engine, the upgrade controller and the Wi-Fi watch, and
    // drops a list of SSID patterns still to arrive; SSID tests answer false afterwards until
    // initialObjects() runs again.
    void releaseObject();

    // The SSID of the Wi-Fi interface; when none can be read, the last one read (nothing at first).
    std::optional<std::string> GetCurrentSSID();
    // Whether a phone-book pattern (".*" cut off its end, then off its start) is part of `ssid`.
    // The answer for the SSID last checked is kept with the patterns it was found in: asked again
    // for that SSID, the manager does not go through the patterns again.
    bool isBriscaWISPrSSID(std::string_view ssid) const;
    // Whether the phone book or the engine's rules know `ssid`. Safe from any thread.
    bool isRoamingWISPrSSID(std::string_view ssid) const;
    bool currentSSIDisRoaming();
    // Classifies the current network into a Path.
    void DiscoveryNetwork();
    // A change of the local Wi-Fi: classifies the network again and, on a roaming SSID, takes up a
    // saved login that still waits.
    void OnNetworkNotify();
    int state() const { return state_; }

    // Logs on at `ssid` by the path state, or logs off instead (returning false) while a login is
    // up. True when the library logged on or the engine started its login; false, after the
    // failure's alert and texts, otherwise. An engine login counts as online only when the engine
    // reports its success. A login that a reset forgot is no login up: its library session, which
    // the gateway may still hold, is ended quietly and the new login goes on.
    bool Login(const std::string& ssid, const std::string& user, const std::string& password);
    // Logs off through the path in use and always sends the two logout reports.
    void logoff();

    // Safe from any thread.
    bool connected() const { return loginTime_ != 0; }
    // Seconds since the login; -1 when not connected.
    int connectTime() const;
    // Seconds left on a time card; -1 when not connected or unknown, 0 when used up. The first
    // call after a login asks the balance service and waits for its answer.
    int timeLeft();
    // connectTime() and timeLeft() as "HH : MM : SS"; the time online reads 0 while not connected,
    // the time left is nothing while negative.
    std::string getLoginTimeString() const;
    std::optional<std::string> getTimeLeftString();
    const std::optional<std::string>& username() const { return username_; }

    // Forgets the roaming login without talking to a gateway and saves the state.
    void resetVelantraRoamingState();
    // Takes up again, from its start, the login of this run that the last reset forgot, when the
    // device is on that login's SSID: the caller found the internet open there, so the gateway
    // still holds the session (a Wi-Fi drop ends none). The delegate hears it as after a login.
    // False, changing nothing, when there is no such login or the device is elsewhere.
    bool resumeForgottenLogin();
    // Writes "roamingstate.plist" (owner-only, atomically; an empty dictionary while not
    // connected) and the time-card base under the user default "timeBase". False when the file
    // could not be written. While not connected before a login an earlier run saved has been taken
    // up (a quit during the start, or before the device joined a partner's network), nothing is
    // written: the saved login stays for a later join or the next start. A file that could not be
    // read for a reason that may pass is read again first: while it still cannot be, nothing is
    // written (false, and announced: fnd::StoreFile::noteFailedWrite); once it can, a saved login
    // it holds that this run never took up waits as after a start, unless this run is connected.
    bool saveState();
    // Takes up the saved state: the reading kept since the manager last read the file, or a new
    // one. The reading is kept until a set-up has taken up the saved login or the manager writes
    // the file.
    void loadState();

    // Events of the engine's upgrade controller (see UpgradeEvent_Callback).
    void OnUpgradeEvent(int event, int p1, int p2);

private:
    // Takes up the saved login when the device is on a roaming SSID; true when it did.
    bool restoreSavedLogin();
    bool savedStateHoldsLogin();
    void refreshHotspotStage();
    // What the state file held: the reading kept, or a new one kept from now.
    const fnd::Value& savedState();
    void InitializeBriscaObject();
    void supportedSSIDsArrived(std::optional<std::vector<std::string>> ssids);
    void InitializePelorusObject();
    void setPhonebook(const std::string& rulesPath);
    bool InstallUpgradePackage(const std::string& path, int checkType);
    bool engineKnows(const std::string& ssid) const;
    void logoffInstead();
    bool startEngineLogin(const std::string& ssid, const std::string& user, const std::string& password);
    void engineLoginFailed();
    void engineLogoff();
    void endForgottenSession();
    void loginSucceeded(const std::string& user, int path);
    void reportLoginUp();
    void libraryLoggedOff(bool withDebugText);
    void clearLogin();
    void reportRoamingState();

    // Reports and the balance.
    void uploadLoginState();
    void uploadLoginStateOther(int path);
    void uploadLogoutState(std::int64_t loginTime);
    void uploadLogoutStateOther(int path, std::int64_t loginTime);
    int fetchTimeCardInfo(const std::string& account);

    // Delegate and alert helpers.
    void status(const std::string& text) const;
    // A failure's status text, with the failure look.
    void failure(const std::string& text) const;
    void debug(const std::string& text) const;
    static void alert(const std::string& title, const std::string& message);

    // WISPrEngineObserver
    void OnConnect(int code) override;
    void OnDisconnect() override;
    void OnLogin(int result, int wispr) override;
    void OnLogoff(int code) override;
    void OnError(int code) override;

    // Tests count the passes through the patterns.
    friend struct RoamingManagerTestAccess;

    // Guarded by mutex_, so that the reads of the class comment are safe from any thread; set on the
    // main thread, by the set-up, the release and the arrival of the patterns' read.
    mutable std::mutex mutex_;
    std::optional<std::string> m_CurrentSSID;
    std::optional<std::vector<std::string>> supportSSIDArray_;
    // The SSID last checked against supportSSIDArray_ and the answer; dropped with the patterns.
    mutable std::optional<std::pair<std::string, bool>> lastPatternCheck_;
    mutable std::uint64_t patternScans_ = 0;
    std::unique_ptr<NSWISPrEngine> m_pWISPrEngine;

    // The read of the SSID patterns that the last set-up started.
    std::unique_ptr<fnd::TaskGroup> ssidListRead_;
    bool ssidListPending_ = false;

    std::unique_ptr<net::Reachability> m_pReachability;
    std::unique_ptr<CUpgradeController> m_pUpgradeController;
    std::atomic<bool> m_bLoginOK{false};
    // An engine login was started and has not reported yet.
    bool engineLoginPending_ = false;
    std::string pendingUser_;
    int pendingPath_ = PathNone;
    RoamingManagerDelegate* delegate_ = nullptr;
    std::atomic<int> state_{PathLibrary};
    std::optional<std::string> username_;
    std::string stateFile_;
    // What the state file held when last read (null when it was missing or unreadable), until a
    // set-up has taken it up or the manager writes the file; nothing when it is to be read again.
    std::optional<fnd::Value> savedState_;
    // The last read of the state file failed for a reason that may pass: the file stays, unread
    // (it may hold a login), and every look at it reads it again.
    bool stateUnread_ = false;
    // Whether the state file's saved login still waits to be taken up (or found gone): from the
    // making of the manager, and anew for a state file at another path, until a set-up on a
    // roaming SSID or a later join of one looked at it (and could read it), a set-up found none,
    // or a login of this run succeeded.
    bool savedLoginWaits_ = true;
    std::optional<std::string> logoffUrl_;
    std::atomic<std::int64_t> loginTime_{0};
    // The SSID the login up was made or restored on.
    std::optional<std::string> loginSSID_;
    // The start of the login that the last reset forgot while it was flagged (m_bLoginOK); 0 when
    // there is none to take up again.
    std::int64_t forgottenLoginTime_ = 0;
    int timecardLeft_ = 0;
    std::int64_t timecardBase_ = 0;
    std::uint32_t outByteBase_ = 0;
    std::uint32_t inByteBase_ = 0;
    // Calls queued on the main loop run only while this is alive.
    std::shared_ptr<const bool> alive_;
};

// The upgrade controller's callback, with the manager as owner.
void RoamingUpgrade_EventNotify(int event, int p1, int p2, void* owner);
