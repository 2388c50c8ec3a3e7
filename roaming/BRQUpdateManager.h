#pragma once

#include "BRQModuleInfo.h"
#include "BRQObject.h"

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

// Brings the phone book up to date from the roaming update service: one update() runs the whole
// cycle on the calling thread (version check, download of each newer module into a staging
// folder beside the phone book, MD5 check, the new file moved into place) and posts
// kUpdateNotification after each stage.
class BRQUpdateManager : public BRQObject {
public:
    static constexpr const char* kUpdateNotification = "com.brisca.roaming.BRQUpdateNotification";

    // The "Info" types of the notification.
    enum UpdateStage : int {
        CycleStarted = 0,
        VersionCheckFailed = 1,
        NewVersionFound = 2,
        NoNewVersion = 3,
        DownloadStarting = 4,
        DownloadFailed = 5,
        UpdateSucceeded = 6,
        ApplyFailed = 7,
    };

    static BRQUpdateManager& sharedManager();

    BRQUpdateManager(const BRQUpdateManager&) = delete;
    BRQUpdateManager& operator=(const BRQUpdateManager&) = delete;

    // Runs the cycle: 0 when every module with a new version was downloaded and applied; 1101 a
    // cycle is running; 1102 the phone book is not writable; 1103 nothing new; 1104/1105 the
    // version check failed; 1106 a download failed; 1107 a download could not be applied.
    int update();

    // The date of the last successful update (seconds since 1970); now when none is recorded.
    double getLastUpdateTime() const;
    bool saveLastUpdateTime(double date) const;

    bool isFoundNewVersion();
    int startDownload();
    // Puts the downloaded file of the module at hand in place of the phone book once its MD5
    // matches: the old book is first brought to its last commit (BRQSqliteDatabase::recoverCommitted)
    // and what stands beside it removed, so that a kill at any step leaves the old book as committed
    // or the new one with nothing beside it. False, the old book kept, when a step fails.
    bool applyDataFile();
    // 32 lower-case hexadecimal digits, or nothing when the file cannot be read.
    static std::optional<std::string> fileMD5(const std::string& path);
    void postUpdateNotification(int type) const;

    bool running() const { return running_; }
    const std::string& downloadTempPath() const { return downloadTempPath_; }
    bool isDownloadFinished() const { return isDownloadFinished_; }
    void setIsDownloadFinished(bool finished) { isDownloadFinished_ = finished; }
    bool isDownloadSuccess() const { return isDownloadSuccess_; }
    void setIsDownloadSuccess(bool success) { isDownloadSuccess_ = success; }

private:
    BRQUpdateManager() = default;

    std::string lastUpdateTimePath() const;

    bool running_ = false;
    std::vector<BRQModuleInfo> _modulesInfo;
    std::size_t _moduleIndex = 0;
    std::string downloadTempPath_;
    bool isDownloadFinished_ = false;
    bool isDownloadSuccess_ = false;
};
