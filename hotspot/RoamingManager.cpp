// The roaming manager's set-up (roaming library, engine, upgrade controller, Wi-Fi watch), the
// classification of the current SSID and the saved roaming login.

#include "RoamingManager.h"

#include "RoamingManagerDelegate.h"

#include "BriscaWifiRoaming.h"
#include "Bundle.h"
#include "CaptiveNetwork.h"
#include "Clock.h"
#include "FileManager.h"
#include "Log.h"
#include "Paths.h"
#include "Pelorus.h"
#include "PropertyList.h"
#include "Reachability.h"
#include "RoamingBookRecovery.h"
#include "Settings.h"
#include "StoreFile.h"
#include "TaskGroup.h"
#include "Thread.h"
#include "UnreadableFile.h"
#include "UnreadableFileAlert.h"
#include "UserDefaults.h"
#include "VelantraWifi.h"

#include <algorithm>
#include <array>
#include <functional>

namespace {

constexpr const char* kMarker = ".*";

std::string rulesFileInDocuments() { return fnd::Paths::documentPath("wisprrules.dat"); }

// The phone-book pattern without the wildcard marker at its end, then at its start.
std::string_view patternText(std::string_view pattern) {
    if (pattern.ends_with(kMarker)) pattern.remove_suffix(2);
    if (pattern.starts_with(kMarker)) pattern.remove_prefix(2);
    return pattern;
}

// Looks at the roaming database at `path` with `look` and sets it aside, with whatever stands at
// its companions' names, when it cannot serve; with nothing at its name, what stands beside it was
// left by a database gone and is set aside alone, so that the bundle's copy starts without it.
// Returns whether nothing stands at the companions' names now: only then may the bundle's copy take
// a name left free, or a journal that could not be set aside would be played into it.
bool settleDatabase(const std::string& path, const std::string& what, const std::function<BRQPhoneBookCheck()>& look) {
    const std::array<std::string, 3> suffixes = BriscaWifiRoaming::databaseCompanionSuffixes();
    // What cannot be looked at counts as standing there.
    const auto stands = [](const std::string& name) {
        return fnd::FileManager::presence(name) != fnd::FileManager::Presence::Absent;
    };
    BRQPhoneBookCheck check;
    if (stands(path)) {
        check = look();
    } else {
        for (const std::string& suffix : suffixes)
            if (stands(path + suffix)) check = {BRQPhoneBookCheck::Verdict::Unusable, path + suffix + " stands beside no database"};
    }
    switch (check.verdict) {
    case BRQPhoneBookCheck::Verdict::Usable:
        break;
    case BRQPhoneBookCheck::Verdict::Unusable:
        fnd::UnreadableFile::setAside(path, {suffixes.begin(), suffixes.end()}, what, check.cause);
        break;
    case BRQPhoneBookCheck::Verdict::Unavailable:
        fnd::Log::warning(what + ": " + check.cause + "; it is kept, and roaming goes without it until it can be read");
        break;
    }
    return std::none_of(suffixes.begin(), suffixes.end(), [&](const std::string& suffix) { return stands(path + suffix); });
}

}  // namespace

RoamingManager& RoamingManager::shardInstance() {
    // Lives as long as the process and is never destroyed: a destructor run at exit would reach the
    // roaming library and run-loop services that are already gone.
    static RoamingManager* const instance = std::make_unique<RoamingManager>().release();
    return *instance;
}

RoamingManager::RoamingManager()
    : stateFile_(fnd::Paths::documentPath(kStateFileName)), alive_(std::make_shared<const bool>(true)) {
    loadState();
}

RoamingManager::~RoamingManager() { releaseObject(); }

void RoamingManager::setDelegate(RoamingManagerDelegate* delegate) {
    delegate_ = delegate;
    if (delegate_ != nullptr && currentSSIDisRoaming()) reportRoamingState();
}

void RoamingManager::reportRoamingState() {
    delegate_->velantraWifiDidWifiStateChanged(VelantraWifi::kWifiOnHotspot);
    delegate_->velantraWifiDidLoginStateChanged(connected() ? VelantraWifi::kLoginOnline : VelantraWifi::kLoginOffline);
}

void RoamingManager::initialObjects() {
    releaseObject();
    if (const std::string stateFile = fnd::Paths::documentPath(kStateFileName); stateFile != stateFile_) {
        stateFile_ = stateFile;
        savedState_.reset();
        savedLoginWaits_ = true;
    }
    InitializeBriscaObject();
    InitializePelorusObject();
    DiscoveryNetwork();
    // The saved login can be matched with a roaming SSID only once the library's patterns are
    // known: it is taken up as they arrive. It is taken up after what the main loop holds already:
    // a report queued before the set-up (the hotspot login's "offline" as the screen registers
    // with it) must not end a login it never knew.
    if (ssidListPending_) return;
    fnd::Thread::performOnMain(
        [this, alive = std::weak_ptr<const bool>(alive_)] {
            if (alive.lock()) restoreSavedLogin();
        },
        false);
}

bool RoamingManager::objectsInitialized() const {
    std::lock_guard lock(mutex_);
    return m_pWISPrEngine != nullptr;
}

bool RoamingManager::restoreSavedLogin() {
    if (!objectsInitialized()) return false;
    if (connected()) {
        // A login made since supersedes the saved one.
        savedLoginWaits_ = false;
        return false;
    }
    // Away from the partners' networks the saved login waits for the device to join one.
    if (!currentSSIDisRoaming()) {
        // A file that could not be read may hold one: it still waits.
        if (!savedStateHoldsLogin() && !stateUnread_) savedLoginWaits_ = false;
        return false;
    }
    loadState();
    savedLoginWaits_ = stateUnread_;
    // Taken up: a later set-up reads the file again.
    savedState_.reset();
    if (!connected()) return false;
    // A login of an earlier run is one that succeeded: the next tap ends it as any other.
    m_bLoginOK = true;
    forgottenLoginTime_ = 0;
    loginSSID_ = GetCurrentSSID();
    if (delegate_ != nullptr) {
        reportRoamingState();
        delegate_->switchConnectButtonOnMainThread(false);
    }
    refreshHotspotStage();
    return true;
}

bool RoamingManager::savedStateHoldsLogin() {
    const fnd::Value& saved = savedState();
    return saved.isDictionary() && saved.contains("LastDate");
}

void RoamingManager::InitializeBriscaObject() {
    BriscaWifiRoaming& library = BriscaWifiRoaming::sharedInstance();
    library.setOptionWithBOOL(BriscaWifiRoaming::OptionLogEnabled, false);
    if (library.setOptionWithInt(BriscaWifiRoaming::OptionLogLevel, 0) != 0) return;
    // The roaming databases come from outside, and a writer of one killed midway may have left its
    // journal or write-ahead log beside it: the phone book is first brought to its last commit by
    // SQLite (its later reads, as immutable, look at nothing beside it), the configuration store is
    // rolled back as its check opens it. A database that cannot serve would leave roaming off for
    // good: it is set aside with whatever stands beside it, under names that keep them together (so
    // that none of its journal is played into the bundle's copy, and SQLite reading what was set
    // aside finds its journal), and the bundle's database is taken in its place as at a first start.
    // One that could not be read this time (out of descriptors, an I/O error, a lock held) may be
    // sound: it stays, and roaming does without it until it can be read. A phone book that could not
    // be brought to its last commit is not read at all (its file holds what was never committed):
    // roaming goes without the library until a start brings it there, and a second start in a row
    // that cannot sets it aside (RoamingBookRecovery). What a database gone left beside its name and
    // could not be set aside keeps the bundle's copy out: roaming goes without it.
    const std::string phoneBook = fnd::Paths::documentPath("roamingpb.dat");
    RoamingBookRecovery recovery(phoneBook);
    const bool phoneBookBesideFree = settleDatabase(phoneBook, "roaming phone book", [&] {
        const BRQPhoneBookCheck recovered = recovery.recover();
        return recovered.verdict == BRQPhoneBookCheck::Verdict::Usable ? BriscaWifiRoaming::checkPhoneBook(phoneBook) : recovered;
    });
    const bool phoneBookUnrecovered = recovery.settle();
    const std::string store = fnd::Paths::documentPath("roamingcfg.dat");
    const bool storeBesideFree =
        settleDatabase(store, "roaming configuration store", [&] { return BriscaWifiRoaming::checkConfigStore(store); });
    if (phoneBookUnrecovered) return;
    const struct {
        const char* name;
        const char* type;
        int option;
        bool besideFree;
    } files[] = {{"roaming", "log", BriscaWifiRoaming::OptionLogFilePath, true},
                 {"roamingpb", "dat", BriscaWifiRoaming::OptionPhoneBookFilePath, phoneBookBesideFree},
                 {"roamingcfg", "dat", BriscaWifiRoaming::OptionConfigFilePath, storeBesideFree}};
    for (const auto& file : files) {
        const std::string name = std::string(file.name) + "." + file.type;
        const std::optional<std::string> source = fnd::Bundle::main().pathForResource(file.name, file.type);
        if (!fnd::FileManager::exists(fnd::Paths::documentPath(name)) && source) {
            std::string error;
            if (!file.besideFree)
                fnd::Log::warning("roaming: " + name + " not copied to Documents: what stands beside its name was not set aside");
            else if (!fnd::FileManager::copy(*source, fnd::Paths::documentPath(name), &error))
                fnd::Log::warning("roaming: " + name + " not copied to Documents: " + error);
        }
        if (library.setOptionWithNSString(file.option, fnd::Paths::documentPath(name)) != 0) return;
    }
    if (library.moduleInit() != 0) return;
    // A book of many partners is read for a good fraction of a second: not on the main thread.
    ssidListRead_ = std::make_unique<fnd::TaskGroup>();
    ssidListPending_ = true;
    ssidListRead_->run(
        [read = library.supportedSSIDRead()] {
            std::vector<std::string> ssids;
            return read(&ssids) == 0 ? std::optional(std::move(ssids)) : std::nullopt;
        },
        [this](std::optional<std::vector<std::string>> ssids) { supportedSSIDsArrived(std::move(ssids)); });
    debug("InitializeBrisca...");
}

void RoamingManager::supportedSSIDsArrived(std::optional<std::vector<std::string>> ssids) {
    ssidListPending_ = false;
    if (ssids) {
        std::lock_guard lock(mutex_);
        supportSSIDArray_ = std::move(ssids);
        lastPatternCheck_.reset();
    }
    // What was classified without the patterns is classified again.
    DiscoveryNetwork();
    // On a roaming SSID the connection screen offers the partner's network.
    if (!restoreSavedLogin()) refreshHotspotStage();
}

// The hotspot login's Wi-Fi check on a roaming SSID: it offers the partner's network, or, for a
// login taken up again (no dial of this run made it), finds the ready stage without an invitation,
// so that the end of that login leaves its logoff's text on the strip as the end of any other does.
void RoamingManager::refreshHotspotStage() {
    VelantraWifi& wifi = VelantraWifi::shareWifiManager();
    if (wifi.delegate() != nullptr && currentSSIDisRoaming()) wifi.refreshWifiState();
}

void RoamingManager::InitializePelorusObject() {
    const fnd::Settings& settings = fnd::Settings::shared();
    SetEngineLogFile(fnd::Paths::documentPath("WISPr_Engine.log"));
    auto engine = std::make_unique<NSWISPrEngine>(
        static_cast<WISPrEngineObserver*>(this),
        WISPrEngineSettings{settings.stringOr(kRulesKeySetting, ""), settings.stringOr(kProbeUrlSetting, "")});
    m_pUpgradeController = std::make_unique<CUpgradeController>();
    m_pUpgradeController->SetNotify(RoamingUpgrade_EventNotify, this);
    m_bLoginOK = false;
    engineLoginPending_ = false;

    m_pReachability = net::Reachability::forLocalWiFi();
    std::string error;
    if (!m_pReachability->startNotifier([this](net::Reachability::Status) { OnNetworkNotify(); }, error))
        fnd::Log::warning("roaming: the Wi-Fi watch did not start: " + error);

    {
        std::lock_guard lock(mutex_);
        m_pWISPrEngine = std::move(engine);
    }
    const std::string documentsRules = rulesFileInDocuments();
    fnd::Log::info("roaming: rules file " + documentsRules);
    if (fnd::FileManager::exists(documentsRules))
        setPhonebook(documentsRules);
    else
        setPhonebook(fnd::Bundle::main().path() + "/wisprrules.dat");

    m_pUpgradeController->SetUserName("UserName");
    m_pUpgradeController->SetMD5Key(settings.stringOr(kDigestKeySetting, ""));
    const std::string storage = fnd::Paths::documentPath("UpgradePackage/");
    if (!fnd::FileManager::createDirectories(storage, &error))
        fnd::Log::warning("roaming: the upgrade folder was not made: " + error);
    m_pUpgradeController->SetStoragePath(storage);
    m_pUpgradeController->SetProfileID(settings.stringOr(kProfileIdSetting, ""));
    m_pUpgradeController->SetDownloadLimit(static_cast<std::uint64_t>(
        settings.integerOr(kDownloadLimitSetting, CUpgradeController::DefaultDownloadLimit)));
    debug("InitializePelorusObject...");
}

void RoamingManager::setPhonebook(const std::string& rulesPath) {
    std::lock_guard lock(mutex_);
    m_pWISPrEngine->SetPhonebook(rulesPath, fnd::Settings::shared().stringOr(kProfileIdSetting, ""));
}

void RoamingManager::releaseObject() {
    // A read under way is left to end on its worker, its list dropped.
    if (ssidListRead_) ssidListRead_->cancel(0);
    ssidListRead_.reset();
    ssidListPending_ = false;
    if (m_pReachability) m_pReachability->stopNotifier();
    m_pReachability.reset();
    BriscaWifiRoaming& library = BriscaWifiRoaming::sharedInstance();
    if (library.initialized()) library.moduleRelease();
    m_pUpgradeController.reset();
    std::unique_ptr<NSWISPrEngine> engine;
    {
        std::lock_guard lock(mutex_);
        engine = std::move(m_pWISPrEngine);
        supportSSIDArray_.reset();
        lastPatternCheck_.reset();
    }
    engineLoginPending_ = false;
}

std::optional<std::string> RoamingManager::GetCurrentSSID() {
    net::CaptiveNetwork& network = net::CaptiveNetwork::shared();
    std::lock_guard lock(mutex_);
    for (const std::string& interfaceName : network.supportedInterfaces()) {
        if (std::optional<net::NetworkInfo> info = network.currentNetworkInfo(interfaceName)) {
            m_CurrentSSID = info->ssid;
            break;
        }
    }
    return m_CurrentSSID;
}

bool RoamingManager::isBriscaWISPrSSID(std::string_view ssid) const {
    if (ssid.empty()) return false;
    std::lock_guard lock(mutex_);
    if (!supportSSIDArray_) return false;
    if (lastPatternCheck_ && lastPatternCheck_->first == ssid) return lastPatternCheck_->second;
    ++patternScans_;
    const auto partOfSSID = [ssid](const std::string& pattern) {
        const std::string_view text = patternText(pattern);
        return !text.empty() && ssid.find(text) != std::string_view::npos;
    };
    const bool known = std::any_of(supportSSIDArray_->begin(), supportSSIDArray_->end(), partOfSSID);
    lastPatternCheck_.emplace(std::string(ssid), known);
    return known;
}

bool RoamingManager::engineKnows(const std::string& ssid) const {
    std::lock_guard lock(mutex_);
    return m_pWISPrEngine && m_pWISPrEngine->IsWISPrSSID(ssid);
}

bool RoamingManager::isRoamingWISPrSSID(std::string_view ssid) const {
    if (ssid.empty()) return false;
    return isBriscaWISPrSSID(ssid) || engineKnows(std::string(ssid));
}

bool RoamingManager::currentSSIDisRoaming() {
    const std::optional<std::string> ssid = GetCurrentSSID();
    return ssid && isRoamingWISPrSSID(*ssid);
}

void RoamingManager::DiscoveryNetwork() {
    if (!m_pReachability) return;
    switch (m_pReachability->currentStatus()) {
        case net::Reachability::Status::NotReachable:
        case net::Reachability::Status::ViaWWAN:
            state_ = PathNone;
            return;
        case net::Reachability::Status::ViaWiFi:
            break;
    }
    const std::optional<std::string> ssid = GetCurrentSSID();
    if (!ssid) {
        state_ = PathNone;
        return;
    }
    const bool engine = engineKnows(*ssid);
    const bool library = isBriscaWISPrSSID(*ssid);
    state_ = engine && library ? PathBoth : engine ? PathEngine : library ? PathLibrary : PathNone;
}

void RoamingManager::OnNetworkNotify() {
    DiscoveryNetwork();
    // Before the patterns have arrived no SSID is known to be a partner's: their arrival looks.
    if (savedLoginWaits_ && !ssidListPending_ && state_ != PathNone) restoreSavedLogin();
}

// State file.

const fnd::Value& RoamingManager::savedState() {
    if (!savedState_ || stateUnread_) {
        fnd::StoreFile::Contents stored = fnd::StoreFile::read(stateFile_, fnd::StoreFile::Form::PropertyList,
                                                               fnd::Value::Type::Dictionary, "roaming state");
        // The login it held may still be open at the gateway: the person hears where the file went.
        if (stored.aside) UnreadableFileAlert::show(stateFile_, *stored.aside);
        stateUnread_ = stored.kept;
        savedState_ = std::move(stored.root).value_or(fnd::Value());
    }
    return *savedState_;
}

void RoamingManager::loadState() {
    const fnd::Value& saved = savedState();
    if (!saved.isDictionary()) return;
    if (saved.get("UserName").isString()) username_ = saved.get("UserName").string();
    if (!saved.contains("LastDate") || !currentSSIDisRoaming()) return;
    // Only a start in the past is a login time; anything else leaves the login out.
    const std::int64_t loginTime = saved.get("LastDate").integerValue();
    if (loginTime <= 0 || loginTime > static_cast<std::int64_t>(fnd::Clock::now())) return;
    if (saved.get("OffURL").isString()) logoffUrl_ = saved.get("OffURL").string();
    loginTime_ = loginTime;
    inByteBase_ = static_cast<std::uint32_t>(saved.get("InBytes").integerValue());
    outByteBase_ = static_cast<std::uint32_t>(saved.get("OutBytes").integerValue());
}

bool RoamingManager::saveState() {
    if (stateUnread_) {
        // Read again before it is written over.
        savedState();
        if (stateUnread_) {
            fnd::Log::error("roaming: the state was not saved: its file could not be read, and is not written over "
                            "until it is");
            fnd::StoreFile::noteFailedWrite(stateFile_);
            return false;
        }
        // A saved login that this run never saw waits to be taken up, as after a start, unless a
        // login of this run supersedes it.
        if (!connected() && savedStateHoldsLogin()) savedLoginWaits_ = true;
    }
    // A quit before the set-up has looked at a saved login must not write it away: the next start
    // could not take it up (nor end it at the gateway, which still holds the session).
    if (!connected() && savedLoginWaits_ && savedStateHoldsLogin()) return true;
    fnd::Value state = fnd::Value::dictionary();
    if (connected()) {
        if (logoffUrl_) state.set("OffURL", *logoffUrl_);
        if (username_) state.set("UserName", *username_);
        state.set("LastDate", loginTime_.load());
        state.set("InBytes", inByteBase_);
        state.set("OutBytes", outByteBase_);
    }
    // The file holds this state now: a restore reads it again.
    savedState_.reset();
    std::string error;
    const bool written = fnd::PropertyList::writeFileUnlessHeld(stateFile_, state, &error);
    if (!written) {
        fnd::Log::error("roaming: the state was not saved: " + error);
        fnd::StoreFile::noteFailedWrite(stateFile_);
    }
    fnd::UserDefaults::standardUserDefaults().setObject("timeBase", std::to_string(timecardBase_));
    return written;
}

void RoamingManager::resetVelantraRoamingState() {
    // The gateway was not told: the login may be taken up again while it still holds the session.
    if (connected() && m_bLoginOK) forgottenLoginTime_ = loginTime_;
    loginTime_ = 0;
    timecardBase_ = 0;
    saveState();
}

bool RoamingManager::resumeForgottenLogin() {
    if (connected() || !m_bLoginOK || forgottenLoginTime_ == 0) return false;
    if (!loginSSID_ || GetCurrentSSID() != loginSSID_) return false;
    loginTime_ = std::exchange(forgottenLoginTime_, 0);
    reportLoginUp();
    refreshHotspotStage();
    return true;
}

// Delegate and alert helpers.

void RoamingManager::status(const std::string& text) const {
    if (delegate_ != nullptr) delegate_->velantraWifiDidChangeStatusMessage(text);
}

void RoamingManager::failure(const std::string& text) const {
    status(text);
    if (delegate_ != nullptr) delegate_->velantraWifiDidChangeStatusView(VelantraWifi::kStatusFailure);
}

void RoamingManager::debug(const std::string& text) const {
    if (delegate_ != nullptr) delegate_->velantraWifiDidDebugMessage(text);
}
