#include "BriscaWifiRoaming.h"

#include "BRQConfigDbManager.h"
#include "BRQLog.h"
#include "BRQLoginCollectedInfo.h"
#include "BRQPhoneBookDbConfigRecord.h"
#include "BRQPhoneBookDbManager.h"
#include "BRQPhoneBookDbRecord.h"
#include "BRQProfileHttpServer.h"
#include "BRQRollingFileOutput.h"
#include "BRQRootLogger.h"
#include "BRQSqliteDatabase.h"
#include "BRQUpdateManager.h"
#include "BRQWISPrLibOptions.h"
#include "BriscaHotspotInfo.h"
#include "BriscaPhoneBookInfo.h"
#include "BriscaResultCode.h"
#include "BriscaSDKInfo.h"
#include "Application.h"
#include "Bundle.h"
#include "Clock.h"
#include "DateFormat.h"
#include "FileManager.h"
#include "Log.h"
#include "Paths.h"
#include "PercentEncoding.h"
#include "Settings.h"
#include "Value.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>

namespace {

constexpr const char* kInvalidValue = "Invalid Value";
constexpr int kLowestPriority = 4;

BriscaHotspotInfo hotspotInfo(const BRQPhoneBookDbRecord& record) {
    BriscaHotspotInfo info;
    info.setSsid(record.ssid());
    info.setPriority(record.roamingPriority());
    info.setOperatorName(record.operatorName());
    info.setRate(record.retailRate());
    info.setRssi(0);
    info.setCountryName(record.countryName());
    info.setWepKey(record.wepKey());
    return info;
}

}  // namespace

BriscaWifiRoaming& BriscaWifiRoaming::sharedInstance() {
    static BriscaWifiRoaming instance;
    return instance;
}

BriscaWifiRoaming::BriscaWifiRoaming() = default;
BriscaWifiRoaming::~BriscaWifiRoaming() = default;

BRQWISPrLibOptions& BriscaWifiRoaming::options() {
    if (!options_) options_ = std::make_unique<BRQWISPrLibOptions>();
    return *options_;
}

std::unique_ptr<BRQWISPr> BriscaWifiRoaming::newClient() {
    auto client = std::make_unique<BRQWISPr>(options().loginTimeout());
    client->setPollWait(pollWait_);
    return client;
}

// ---- Options ----

int BriscaWifiRoaming::setOptionWithBOOL(int option, bool value) {
    if (option != OptionLogEnabled) return BriscaResultCode::UnknownOption;
    options().setIsLogEnabled(value);
    return BriscaResultCode::Success;
}

int BriscaWifiRoaming::setOptionWithInt(int option, int value) {
    switch (option) {
    case OptionLogLevel:
        if (value < BRQLogLevelDebug || value > BRQLogLevelError) return BriscaResultCode::OptionOutOfRange;
        options().setLogLevel(value);
        return BriscaResultCode::Success;
    case OptionLoginTimeout:
        if (value < 0) return BriscaResultCode::OptionOutOfRange;
        options().setLoginTimeout(value);
        return BriscaResultCode::Success;
    default:
        return BriscaResultCode::UnknownOption;
    }
}

int BriscaWifiRoaming::setOptionWithNSString(int option, const std::optional<std::string>& value) {
    if (!value) return BriscaResultCode::InvalidParameters;
    switch (option) {
    case OptionLogFilePath:
        options().setLogFilePath(*value);
        return BriscaResultCode::Success;
    case OptionPhoneBookFilePath:
        options().setPhoneBookFilePath(*value);
        return BriscaResultCode::Success;
    case OptionConfigFilePath:
        options().setConfigFilePath(*value);
        return BriscaResultCode::Success;
    default:
        return BriscaResultCode::UnknownOption;
    }
}

// ---- Set-up and release ----

int BriscaWifiRoaming::moduleInit() {
    if (initialized_) return BriscaResultCode::Success;
    const BRQWISPrLibOptions& settings = options();
    client_.reset();
    if (settings.logLevel() < BRQLogLevelDebug || settings.logLevel() > BRQLogLevelError) {
        return BriscaResultCode::GeneralFailure;
    }
    // The outputs of an earlier, failed set-up are replaced, so no line is written twice.
    BRQRootLogger::removeAllOutputs();
    std::string error;
    if (!BRQRootLogger::addOutputs(settings.logFilePath(), &error)) {
        fnd::Log::error("roaming log cannot be opened: " + error);
        return BriscaResultCode::GeneralFailure;
    }
    BRQ_LOG_DEBUG("intializing module ...");
    if (!fnd::FileManager::exists(settings.phoneBookFilePath())) {
        BRQ_LOG_ERROR("Can not find phonebook at %s", settings.phoneBookFilePath().c_str());
        return BriscaResultCode::PhoneBookNotFound;
    }
    if (!fnd::FileManager::exists(settings.configFilePath())) {
        BRQ_LOG_ERROR("Can not find config db at %s", settings.configFilePath().c_str());
        return BriscaResultCode::ConfigDbNotFound;
    }
    int result = BRQPhoneBookDbManager::sharedInstance().initWithDbPath(settings.phoneBookFilePath());
    if (result == BriscaResultCode::Success) result = BRQConfigDbManager::sharedInstance().initWithDbPath(settings.configFilePath());
    if (result != BriscaResultCode::Success) {
        BRQ_LOG_DEBUG("failed at file:%s:line:%d", __FILE__, __LINE__);
        return result;
    }
    BRQ_LOG_DEBUG("Roaming module initialized");
    initialized_ = true;
    return BriscaResultCode::Success;
}

int BriscaWifiRoaming::moduleRelease() {
    if (!initialized_) return BriscaResultCode::NotInitialized;
    options_.reset();
    client_.reset();
    collectedInfo_.reset();
    BRQRootLogger::removeAllOutputs();
    if (profileServer_) profileServer_->stop();
    initialized_ = false;
    return BriscaResultCode::Success;
}

// ---- Login and logoff ----

int BriscaWifiRoaming::loginWithSSID(const std::string& ssid, const std::string& userName, const std::string& password) {
    BRQ_LOG_DEBUG("try to login to %s with username:%s", ssid.c_str(), userName.c_str());
    if (!initialized_) {
        BRQ_LOG_DEBUG("Library uninitialized");
        return BriscaResultCode::NotInitialized;
    }
    if (ssid.empty() || userName.empty() || password.empty()) {
        BRQ_LOG_DEBUG("Invalid parameters");
        return BriscaResultCode::InvalidParameters;
    }
    client_ = newClient();
    collectedInfo_ = std::make_unique<BRQLoginCollectedInfo>();
    return client_->loginNetwork(ssid, userName, password, collectedInfo_.get());
}

int BriscaWifiRoaming::logoff() {
    BRQ_LOG_DEBUG("try to logoff");
    if (!initialized_) {
        BRQ_LOG_DEBUG("Library uninitialized");
        return BriscaResultCode::NotInitialized;
    }
    if (!client_) client_ = newClient();
    return client_->logoff();
}

int BriscaWifiRoaming::loginAbort() {
    if (!initialized_) return BriscaResultCode::NotInitialized;
    if (!client_) return BriscaResultCode::GeneralFailure;
    return client_->abortLogin();
}

int BriscaWifiRoaming::getLoginCollectedInfo(fnd::Value* dictionary) {
    if (!collectedInfo_ || dictionary == nullptr) return -1;
    if (!collectedInfo_->loginUrl()) collectedInfo_->setLoginUrl(std::string(kInvalidValue));
    if (!collectedInfo_->locationName()) collectedInfo_->setLocationName(std::string(kInvalidValue));
    dictionary->set("LoginUrl", *collectedInfo_->loginUrl());
    dictionary->set("LocationName", *collectedInfo_->locationName());
    return BriscaResultCode::Success;
}

// ---- Phone-book queries ----

int BriscaWifiRoaming::valueList(std::vector<std::string>* values, const char* field) {
    if (!initialized_) {
        BRQ_LOG_DEBUG("Library uninitialized");
        return BriscaResultCode::NotInitialized;
    }
    if (values == nullptr) {
        BRQ_LOG_DEBUG("the parameter is invalid!");
        return BriscaResultCode::InvalidParameters;
    }
    const int result = BRQPhoneBookDbManager::sharedInstance().getAllValues(values, field);
    if (result != BriscaResultCode::Success) BRQ_LOG_DEBUG("failed at file:%s:line:%d", __FILE__, __LINE__);
    return result;
}

int BriscaWifiRoaming::valueListByKey(std::vector<std::string>* values, const char* keyField, const std::string& key) {
    if (!initialized_) {
        BRQ_LOG_DEBUG("Library uninitialized");
        return BriscaResultCode::NotInitialized;
    }
    if (values == nullptr || key.empty()) {
        BRQ_LOG_DEBUG("the parameter is invalid!");
        return BriscaResultCode::InvalidParameters;
    }
    const int result = BRQPhoneBookDbManager::sharedInstance().getAllValues(values, "SSID", keyField, key);
    if (result != BriscaResultCode::Success) BRQ_LOG_DEBUG("failed at file:%s:line:%d", __FILE__, __LINE__);
    return result;
}

int BriscaWifiRoaming::getSupportedSSID(std::vector<std::string>* ssids) {
    return supportedSSIDRead()(ssids);
}

BriscaWifiRoaming::SupportedSSIDRead BriscaWifiRoaming::supportedSSIDRead() const {
    if (!initialized_) {
        return [](std::vector<std::string>*) {
            BRQ_LOG_DEBUG("Library uninitialized");
            return BriscaResultCode::NotInitialized;
        };
    }
    return [read = BRQPhoneBookDbManager::sharedInstance().ssidListRead()](std::vector<std::string>* ssids) {
        if (ssids == nullptr) {
            BRQ_LOG_DEBUG("the parameter is invalid!");
            return BriscaResultCode::InvalidParameters;
        }
        const int result = read(ssids);
        if (result != BriscaResultCode::Success) BRQ_LOG_DEBUG("failed at file:%s:line:%d", __FILE__, __LINE__);
        return result;
    };
}

int BriscaWifiRoaming::getRegionList(std::vector<std::string>* regions) {
    return valueList(regions, "CountryName");
}

int BriscaWifiRoaming::getOperatorList(std::vector<std::string>* operators) {
    return valueList(operators, "CustomerName");
}

int BriscaWifiRoaming::getSSIDByRegionName(std::vector<std::string>* ssids, const std::string& region) {
    return valueListByKey(ssids, "CountryName", region);
}

int BriscaWifiRoaming::getSSIDByOperatorName(std::vector<std::string>* ssids, const std::string& operatorName) {
    return valueListByKey(ssids, "CustomerName", operatorName);
}

int BriscaWifiRoaming::getHotspotInfoBySSID(BriscaHotspotInfo* info, const std::string& ssid) {
    BRQ_LOG_DEBUG("try to get hotspot information by ssid:%s", ssid.c_str());
    if (!initialized_) {
        BRQ_LOG_DEBUG("Library uninitialized");
        return BriscaResultCode::NotInitialized;
    }
    if (info == nullptr || ssid.empty()) {
        BRQ_LOG_DEBUG("Invalid parameters");
        return BriscaResultCode::InvalidParameters;
    }
    BRQPhoneBookDbRecord record;
    const int result = BRQPhoneBookDbManager::sharedInstance().getRecord(&record, "SSID", ssid);
    if (result != BriscaResultCode::Success) {
        BRQ_LOG_DEBUG("failed at file:%s:line:%d", __FILE__, __LINE__);
        return result;
    }
    *info = hotspotInfo(record);
    return BriscaResultCode::Success;
}

int BriscaWifiRoaming::getHotspotInfoByRegionName(std::vector<BriscaHotspotInfo>* infos, const std::string& region) {
    if (!initialized_) {
        BRQ_LOG_DEBUG("Library uninitialized");
        return BriscaResultCode::NotInitialized;
    }
    if (infos == nullptr || region.empty()) {
        BRQ_LOG_DEBUG("the parameter is invalid!");
        return BriscaResultCode::InvalidParameters;
    }
    std::vector<BRQPhoneBookDbRecord> records;
    const int result = BRQPhoneBookDbManager::sharedInstance().getAllRecords(&records, "CountryName", region);
    if (result != BriscaResultCode::Success) {
        BRQ_LOG_DEBUG("failed at file:%s:line:%d", __FILE__, __LINE__);
        return result;
    }
    infos->clear();
    for (const BRQPhoneBookDbRecord& record : records) {
        BriscaHotspotInfo info = hotspotInfo(record);
        info.setAuthType(record.authType());
        infos->push_back(std::move(info));
    }
    return BriscaResultCode::Success;
}

// ---- Hotspot selection ----

int BriscaWifiRoaming::selectHotspotInfo(BriscaHotspotInfo* selected, std::vector<BriscaHotspotInfo>* hotspots) {
    BRQ_LOG_DEBUG("try to select hotspot from given hotspot array");
    if (!initialized_) {
        BRQ_LOG_DEBUG("Library uninitialized");
        return BriscaResultCode::NotInitialized;
    }
    if (selected == nullptr || hotspots == nullptr) {
        BRQ_LOG_DEBUG("Invalid parameters");
        return BriscaResultCode::InvalidParameters;
    }
    if (hotspots->empty()) return BriscaResultCode::NoHotspotSelected;

    const BriscaHotspotInfo* choice = nullptr;
    for (BriscaHotspotInfo& candidate : *hotspots) {
        if (candidate.ssid().empty()) {
            BRQ_LOG_DEBUG("SSID of the record in select hotspot list is nil");
            return BriscaResultCode::InvalidParameters;
        }
        BRQPhoneBookDbRecord record;
        if (BRQPhoneBookDbManager::sharedInstance().getRecord(&record, "SSID", candidate.ssid()) != BriscaResultCode::Success) {
            continue;
        }
        candidate.setPriority(record.roamingPriority());
        candidate.setRate(record.retailRate());
        candidate.setWepKey(record.wepKey());
        candidate.setOperatorName(record.operatorName());
        candidate.setCountryName(record.countryName());
        if (candidate.priority() < 0 || candidate.priority() > kLowestPriority) {
            BRQ_LOG_DEBUG("invalid priority: %d for ssid: %s", candidate.priority(), candidate.ssid().c_str());
            continue;
        }
        if (choice == nullptr) {
            choice = &candidate;
            continue;
        }
        const int choiceLevel = calculateSignal(choice->rssi(), kHotspotSignalLevels);
        const int candidateLevel = calculateSignal(candidate.rssi(), kHotspotSignalLevels);
        if ((choiceLevel <= 2 && candidate.rssi() > choice->rssi()) ||
            (candidateLevel > 2 && candidate.priority() < choice->priority())) {
            choice = &candidate;
        }
    }
    if (choice == nullptr) return BriscaResultCode::NoHotspotSelected;
    *selected = *choice;
    return BriscaResultCode::Success;
}

int BriscaWifiRoaming::calculateSignal(int rssi, int levels) const {
    constexpr int kFloor = -100;
    constexpr int kTopLevelFrom = -55;
    if (levels < 2 || rssi <= kFloor) return 0;
    if (rssi >= kTopLevelFrom) return levels - 1;
    // 45 dB spread over the levels below the top one; more levels than decibels make steps of one.
    const int step = std::max(1, (kTopLevelFrom - kFloor) / (levels - 1));
    return std::min((rssi - kFloor) / step, levels - 1);
}

// ---- Library and phone-book facts ----

int BriscaWifiRoaming::getSDKInfo(BriscaSDKInfo* info) {
    if (info == nullptr) return BriscaResultCode::InvalidParameters;
    if (!initialized_) return BriscaResultCode::NotInitialized;
    info->setVersion(kSDKVersion);
    info->setLastUpdateTime(static_cast<long>(fnd::DateFormat("yyyy-MM-dd HH:mm:ss").parse(kSDKDate).value_or(0)));
    info->setFileName(options().SDKFileName());
    info->setFullFilePath(options().SDKFilePath());
    return BriscaResultCode::Success;
}

BRQPhoneBookCheck BriscaWifiRoaming::checkPhoneBook(const std::string& path) {
    return BRQPhoneBookDbManager::check(path);
}

BRQPhoneBookCheck BriscaWifiRoaming::recoverPhoneBook(const std::string& path) {
    return BRQPhoneBookDbManager::recover(path);
}

BRQPhoneBookCheck BriscaWifiRoaming::checkConfigStore(const std::string& path) {
    return BRQConfigDbManager::check(path);
}

std::array<std::string, 3> BriscaWifiRoaming::databaseCompanionSuffixes() {
    return BRQSqliteDatabase::companionSuffixes();
}

int BriscaWifiRoaming::getPhoneBookInfo(BriscaPhoneBookInfo* info) {
    if (!initialized_) return BriscaResultCode::NotInitialized;
    if (info == nullptr) return BriscaResultCode::InvalidParameters;
    BRQPhoneBookDbConfigRecord config;
    const int result = BRQPhoneBookDbManager::sharedInstance().getConfigRecord(&config);
    if (result != BriscaResultCode::Success) return result;
    info->setVersion(config.pbVersion());
    info->setLastUpdateTime(static_cast<long>(BRQUpdateManager::sharedManager().getLastUpdateTime()));
    info->setFileName(options().phoneBookFileName());
    info->setFullFilePath(options().phoneBookFilePath());
    return BriscaResultCode::Success;
}

int BriscaWifiRoaming::setPhoneBookInfo(const BriscaPhoneBookInfo* info) {
    if (info == nullptr) return BriscaResultCode::InvalidParameters;
    if (!initialized_) return BriscaResultCode::NotInitialized;
    const BRQConfigDbManager& config = BRQConfigDbManager::sharedInstance();
    int result = config.setValue(info->version(), "PhonebookVersion");
    if (result == BriscaResultCode::Success) result = config.setValue(std::to_string(info->lastUpdateTime()), "PhonebookLastUpdateTime");
    return result;
}

// ---- Log export ----

int BriscaWifiRoaming::getSDKLogFile(std::string* path) {
    BRQ_LOG_DEBUG("try to get log file");
    if (!initialized_) {
        BRQ_LOG_DEBUG("library uninitialized");
        return BriscaResultCode::NotInitialized;
    }
    if (path == nullptr) return BriscaResultCode::InvalidParameters;
    BRQ_LOG_DEBUG("get SDKLog checkpoint 1");
    const std::string logFile = options().logFilePath();
    const std::string backup = BRQRollingFileOutput::backupPath(logFile);

    char stamp[64];
    std::snprintf(stamp, sizeof stamp, "roaming%f", fnd::Clock::now());
    std::error_code ignored;
    const std::string temporary = (std::filesystem::temp_directory_path(ignored) / stamp).string();
    BRQ_LOG_DEBUG("Try to create temp log file at:%s", temporary.c_str());
    std::string error;
    if (fnd::FileManager::exists(temporary) && !fnd::FileManager::remove(temporary, &error)) {
        BRQ_LOG_DEBUG("Can not remove file at:%s, with error:%s", temporary.c_str(), error.c_str());
        return BriscaResultCode::GeneralFailure;
    }
    BRQ_LOG_DEBUG("Check if %s exists", backup.c_str());
    if (fnd::FileManager::exists(backup)) {
        BRQ_LOG_DEBUG("Find backup log file:%s, copy it.", backup.c_str());
        if (!fnd::FileManager::copy(backup, temporary, &error)) {
            BRQ_LOG_DEBUG("Can not copy backup log file to path:%s, with error:%s", temporary.c_str(), error.c_str());
            return BriscaResultCode::GeneralFailure;
        }
    } else if (!fnd::FileManager::writeAtomically(temporary, " ")) {
        BRQ_LOG_DEBUG("Failed to create temp file at path:%s", temporary.c_str());
        return BriscaResultCode::GeneralFailure;
    }
    const std::optional<std::string> current = fnd::FileManager::readFile(logFile);
    if (!current || current->empty()) {
        BRQ_LOG_DEBUG("Failed to read data from current log file");
        return BriscaResultCode::GeneralFailure;
    }
    std::ofstream out(temporary, std::ios::binary | std::ios::app);
    out << *current;
    out.close();
    if (!out) {
        BRQ_LOG_DEBUG("Failed to append the current log to %s", temporary.c_str());
        return BriscaResultCode::GeneralFailure;
    }
    *path = temporary;
    return BriscaResultCode::Success;
}

int BriscaWifiRoaming::getSDKLog(std::unique_ptr<std::istream>* stream) {
    BRQ_LOG_DEBUG("try to get log stream");
    if (stream == nullptr) {
        BRQ_LOG_DEBUG("invalid paramenters");
        return BriscaResultCode::InvalidParameters;
    }
    std::string path;
    if (getSDKLogFile(&path) != BriscaResultCode::Success) {
        BRQ_LOG_DEBUG("Failed to get SDK log file");
        return BriscaResultCode::GeneralFailure;
    }
    auto file = std::make_unique<std::ifstream>(path, std::ios::binary);
    if (!*file) return BriscaResultCode::GeneralFailure;
    *stream = std::move(file);
    return BriscaResultCode::Success;
}

// ---- Profiles and update ----

int BriscaWifiRoaming::installRemoteProfile() {
    BRQ_LOG_DEBUG("try to install network profile from remote server");
    if (!initialized_) {
        BRQ_LOG_DEBUG("Library uninitialized");
        return BriscaResultCode::NotInitialized;
    }
    std::string customerId;
    if (const int result = BRQConfigDbManager::sharedInstance().getValue(&customerId, "CustomerID");
        result != BriscaResultCode::Success) {
        BRQ_LOG_DEBUG("failed at file:%s:line:%d", __FILE__, __LINE__);
        return result;
    }
    const std::string host = fnd::Settings::shared().stringOr("roaming.profileServerHost", "");
    if (host.empty()) {
        BRQ_LOG_DEBUG("profile server host is not set");
        return BriscaResultCode::GeneralFailure;
    }
    const std::string address = "https://" + host + "/t/iphone/Network_Profile_" +
                                fnd::PercentEncoding::encode(customerId) + ".mobileconfig";
    if (!ui::Application::sharedApplication().openURL(address)) {
        BRQ_LOG_DEBUG("Open URL failed");
        return BriscaResultCode::GeneralFailure;
    }
    return BriscaResultCode::Success;
}

int BriscaWifiRoaming::installDefaultProfile() {
    BRQ_LOG_DEBUG("try to install default network profile");
    if (!initialized_) {
        BRQ_LOG_DEBUG("Library uninitialized");
        return BriscaResultCode::NotInitialized;
    }
    if (!profileServer_) profileServer_ = std::make_unique<BRQProfileHttpServer>();
    std::string error;
    // What a page of the server uploads lands in Documents, apart from the bundle it serves.
    if (!profileServer_->start(fnd::Bundle::main().path(), fnd::Paths::documentPath("Uploads"),
                               fnd::Bundle::main().infoString("CFBundleName"), &error)) {
        BRQ_LOG_DEBUG("Failed to start HTTP Server: %s", error.c_str());
        return BriscaResultCode::GeneralFailure;
    }
    const std::string address = "http://127.0.0.1:" + std::to_string(profileServer_->port()) + kDefaultProfilePath;
    if (!ui::Application::sharedApplication().openURL(address)) {
        BRQ_LOG_DEBUG("Open URL failed");
        return BriscaResultCode::GeneralFailure;
    }
    return BriscaResultCode::Success;
}

int BriscaWifiRoaming::upgrade() {
    return BRQUpdateManager::sharedManager().update();
}

int BriscaWifiRoaming::profileServerPort() const {
    return profileServer_ && profileServer_->isRunning() ? profileServer_->port() : 0;
}
