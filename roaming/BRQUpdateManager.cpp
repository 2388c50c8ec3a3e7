#include "BRQUpdateManager.h"

#include "BRQLog.h"
#include "BRQModuleAnsynchDownloader.h"
#include "BRQModuleInfoManager.h"
#include "BRQPhoneBookDbManager.h"
#include "BRQSqliteDatabase.h"
#include "BriscaResultCode.h"
#include "Clock.h"
#include "DateFormat.h"
#include "DiskFlush.h"
#include "FileManager.h"
#include "Md5.h"
#include "NotificationCenter.h"
#include "Paths.h"
#include "PropertyList.h"
#include "RunLoop.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace {

constexpr const char* kModuleFileName = "roamingpb.dat";

bool equalsIgnoringCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
    }
    return true;
}

// Clears `running` on every way out of a cycle once it was set.
class RunningFlag {
public:
    explicit RunningFlag(bool& flag) : flag_(flag) { flag_ = true; }
    ~RunningFlag() { flag_ = false; }
    RunningFlag(const RunningFlag&) = delete;
    RunningFlag& operator=(const RunningFlag&) = delete;

private:
    bool& flag_;
};

}  // namespace

BRQUpdateManager& BRQUpdateManager::sharedManager() {
    static BRQUpdateManager instance;
    return instance;
}

int BRQUpdateManager::update() {
    if (running_) {
        BRQ_LOG_DEBUG("Update is already in progress");
        return BriscaResultCode::UpdateRunning;
    }
    const std::string& phoneBookPath = BRQPhoneBookDbManager::sharedInstance().dbPath();
    if (phoneBookPath.empty() || ::access(phoneBookPath.c_str(), W_OK) != 0) {
        BRQ_LOG_DEBUG("phonebook path is not writable, quit upgrade process");
        return BriscaResultCode::PhoneBookNotWritable;
    }
    RunningFlag running(running_);
    postUpdateNotification(CycleStarted);

    BRQModuleInfoManager moduleInfo;
    const int checked = moduleInfo.queryModuleInfo();
    _modulesInfo = moduleInfo.modulesInfo();
    if (checked != BriscaResultCode::Success) {
        BRQ_LOG_DEBUG("Check new version process failed, error code is %d", checked);
        postUpdateNotification(VersionCheckFailed);
        return checked;
    }
    if (!isFoundNewVersion()) return BriscaResultCode::NoNewVersion;

    postUpdateNotification(DownloadStarting);
    const int downloaded = startDownload();
    if (downloaded != BriscaResultCode::Success) {
        BRQ_LOG_DEBUG("Download process failed, error code is %d", downloaded);
        return downloaded;
    }
    BRQ_LOG_DEBUG("Update Sucess");
    postUpdateNotification(UpdateSucceeded);
    return BriscaResultCode::Success;
}

bool BRQUpdateManager::isFoundNewVersion() {
    for (const BRQModuleInfo& module : _modulesInfo) {
        if (module.hasNewVersion()) {
            BRQ_LOG_DEBUG("New version found");
            postUpdateNotification(NewVersionFound);
            return true;
        }
    }
    BRQ_LOG_DEBUG("No update found");
    postUpdateNotification(NoNewVersion);
    return false;
}

int BRQUpdateManager::startDownload() {
    const std::string phoneBookPath = BRQPhoneBookDbManager::sharedInstance().dbPath();
    downloadTempPath_ = std::filesystem::path(phoneBookPath).parent_path().string() + "/BriscaUpgradeTemp" +
                        fnd::DateFormat("yyyyMMddHHmmssSSS").format(fnd::Clock::now());
    bool downloadFailed = false;
    bool applyFailed = false;
    for (std::size_t index = 0; index < _modulesInfo.size(); ++index) {
        const BRQModuleInfo& module = _modulesInfo[index];
        if (!module.hasNewVersion()) continue;
        isDownloadFinished_ = false;
        isDownloadSuccess_ = false;
        const std::string modulePath = downloadTempPath_ + "/" + kModuleFileName;
        BRQ_LOG_DEBUG("--- enter update by New version for %s found", module.moduleName().c_str());
        BRQ_LOG_DEBUG("Download temp directory is: %s", downloadTempPath_.c_str());
        BRQ_LOG_DEBUG("Download file to: %s", modulePath.c_str());

        BRQModuleAnsynchDownloader downloader(module.moduleName(), module.packageDURL(), module.remoteVersion(),
                                              modulePath);
        _moduleIndex = index;
        if (downloader.startReceiveWithDelegate(this) != 0) {
            isDownloadFinished_ = true;
            isDownloadSuccess_ = false;
        }
        BRQ_LOG_DEBUG("download module: %s Start", module.moduleName().c_str());
        while (!isDownloadFinished_) fnd::RunLoop::current().runOnce();
        BRQ_LOG_DEBUG("download module: %s Finished", module.moduleName().c_str());

        if (!isDownloadSuccess_) {
            BRQ_LOG_DEBUG("download failed, jump out");
            downloadFailed = true;
            break;
        }
        if (!applyDataFile()) {
            BRQ_LOG_DEBUG("apply failed, jump out");
            applyFailed = true;
            break;
        }
    }

    if (fnd::FileManager::exists(downloadTempPath_)) {
        BRQ_LOG_DEBUG("Delete download temp directory");
        BRQ_LOG_DEBUG(fnd::FileManager::remove(downloadTempPath_) ? "Delete download temp directory success"
                                                                   : "Delete download temp directory failed");
    }
    if (downloadFailed) {
        BRQ_LOG_DEBUG("download module: %s failed", _modulesInfo[_moduleIndex].moduleName().c_str());
        postUpdateNotification(DownloadFailed);
        return BriscaResultCode::DownloadFailed;
    }
    if (applyFailed) {
        BRQ_LOG_DEBUG("failed to apply data file: %s", _modulesInfo[_moduleIndex].moduleName().c_str());
        postUpdateNotification(ApplyFailed);
        return BriscaResultCode::ApplyFailed;
    }
    // Every new book is on disk by now.
    if (!saveLastUpdateTime(fnd::Clock::now())) BRQ_LOG_DEBUG("Can not save the last update time");
    return BriscaResultCode::Success;
}

bool BRQUpdateManager::applyDataFile() {
    BRQModuleInfo& module = _modulesInfo[_moduleIndex];
    const std::string modulePath = downloadTempPath_ + "/" + kModuleFileName;
    const std::string phoneBookPath = BRQPhoneBookDbManager::sharedInstance().dbPath();
    const std::string checksum = fileMD5(modulePath).value_or("");
    BRQ_LOG_DEBUG("filechecksum: %s", checksum.c_str());
    BRQ_LOG_DEBUG("checksume from server is %s", module.phonebookCheckSum().c_str());
    if (checksum.empty() || module.phonebookCheckSum().empty() || !equalsIgnoringCase(checksum, module.phonebookCheckSum())) {
        BRQ_LOG_DEBUG("Checksum error");
        return false;
    }
    BRQ_LOG_DEBUG("Checksum OK");
    // The old book goes as it was last committed: a journal or write-ahead log a writer of it left
    // is brought into it first, and what stays beside it is removed, durably, before the new file
    // takes its name. A kill at any step then leaves the old book as committed, or the new one with
    // nothing of the old one's beside it (the next set-up would play an old journal into it). A
    // book that cannot be brought to its last commit stays as it is: the update is not applied.
    std::string error;
    if (!BRQSqliteDatabase::recoverCommitted(phoneBookPath, &error)) {
        BRQ_LOG_DEBUG("Can not bring %s to its last commit: %s", phoneBookPath.c_str(), error.c_str());
        return false;
    }
    if (!BRQSqliteDatabase::removeCompanions(phoneBookPath, &error)) {
        BRQ_LOG_DEBUG("Can not remove %s", error.c_str());
        return false;
    }
    const std::string folder = std::filesystem::path(phoneBookPath).parent_path().string();
    if (!fnd::DiskFlush::folder(folder)) {
        BRQ_LOG_DEBUG("Can not flush the folder %s: %s", folder.c_str(), std::strerror(errno));
        return false;
    }
    // The new file replaces the old one in one step, durably: the downloaded data is flushed to
    // disk before the rename and the folder after it. When that fails the update is not recorded,
    // so that a power loss cannot leave an empty book whose update counts as done.
    if (!fnd::FileManager::move(modulePath, phoneBookPath, &error)) {
        BRQ_LOG_DEBUG("Can not move file %s to %s: %s", modulePath.c_str(), phoneBookPath.c_str(), error.c_str());
        return false;
    }
    // What a writer of the old book still at work put beside it meanwhile is the old book's too.
    if (!BRQSqliteDatabase::removeCompanions(phoneBookPath, &error)) {
        BRQ_LOG_DEBUG("Can not remove %s", error.c_str());
        return false;
    }
    module.setLocalVersion(module.remoteVersion());
    return true;
}

std::optional<std::string> BRQUpdateManager::fileMD5(const std::string& path) {
    BRQ_LOG_DEBUG("calc md5 checksum for %s", path.c_str());
    std::ifstream file(path, std::ios::binary);
    if (!file) return std::nullopt;
    fnd::Md5 md5;
    char buffer[1024];
    while (file.read(buffer, sizeof buffer) || file.gcount() > 0) {
        md5.update(std::string_view(buffer, static_cast<std::size_t>(file.gcount())));
    }
    if (file.bad()) return std::nullopt;
    return fnd::Md5::hex(md5.finish());
}

void BRQUpdateManager::postUpdateNotification(int type) const {
    fnd::Value::Dictionary info;
    info["Info"] = fnd::Value(type);
    if ((type == DownloadFailed || type == ApplyFailed) && _moduleIndex < _modulesInfo.size()) {
        const BRQModuleInfo& module = _modulesInfo[_moduleIndex];
        BRQ_LOG_DEBUG("failed module name is %s, failed module version is %s", module.moduleName().c_str(),
                      module.remoteVersion().c_str());
        info["ModuleName"] = fnd::Value(module.moduleName());
        info["ModuleVersion"] = fnd::Value(module.remoteVersion());
    }
    fnd::NotificationCenter::defaultCenter().post(kUpdateNotification, this, fnd::Value(info));
}

std::string BRQUpdateManager::lastUpdateTimePath() const {
    return fnd::Paths::caches() + "/lastUpdateTime";
}

double BRQUpdateManager::getLastUpdateTime() const {
    const std::optional<fnd::Value> stored = fnd::PropertyList::readFile(lastUpdateTimePath());
    if (stored && stored->isArray() && !stored->arrayItems().empty()) {
        if (std::optional<double> date = stored->arrayItems().front().asDate()) return *date;
    }
    return fnd::Clock::now();
}

bool BRQUpdateManager::saveLastUpdateTime(double date) const {
    fnd::Value::Array dates{fnd::Value::date(date)};
    std::string error;
    if (!fnd::PropertyList::writeFile(lastUpdateTimePath(), fnd::Value(dates), &error)) {
        BRQ_LOG_DEBUG("%s", error.c_str());
        return false;
    }
    return true;
}
