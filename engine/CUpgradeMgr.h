#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "MFileDownloadObserver.h"
#include "TOperationState.h"

class CFileDownload;
class CHashMap;
class MUpgradeMgrObserver;

// Turns the management server's version-check reply into a download: the package address the
// reply gives for the kind being checked ("appurl" for type 0, the application package; "dataurl"
// for type 1, the configuration file) is fetched by a CFileDownload into the storage folder, and
// the downloader's reports go on to the owner with the check type added.
class CUpgradeMgr : public MFileDownloadObserver {
public:
    // The file name used when the address names no usable one.
    static constexpr const char* FallbackFileName = "temp.zip";

    explicit CUpgradeMgr(MUpgradeMgrObserver& observer);
    virtual ~CUpgradeMgr();
    CUpgradeMgr(const CUpgradeMgr&) = delete;
    CUpgradeMgr& operator=(const CUpgradeMgr&) = delete;

    // Starts the download the reply names for `type`; false when the reply's "code" is not
    // exactly "0" or the download could not start.
    bool ProcessUpgradeMsg(int type, CHashMap* reply, unsigned long currentVersion);
    // Starts the download of `address` for `type`; false when it could not start.
    bool ProcessUpgradeMsg(int type, int flag, const std::string& address, unsigned long currentVersion);
    // Downloads the package address into the storage folder under the address's last path
    // segment (without its query), or FallbackFileName when that segment is empty, ".", holds ".."
    // or a path separator. 0 when the download started, -1 otherwise.
    int StartUpgrade();
    void StopUpgrade();

    // The storage folder; the file name is appended directly, so it ends with "/".
    void SetAppPath(const std::string& folder);
    // The largest package a download may bring (CFileDownload::SetLimit).
    void SetDownloadLimit(std::uint64_t bytes);
    int GetUpgradeType() const;
    int GetUpgradeFlag() const;
    // The local path of the package being or last downloaded.
    std::string GetDownloadFile() const;

    // The local file name for a package address.
    static std::string LocalFileName(const std::string& address);

    // MFileDownloadObserver
    void OnBeginDownload(int code) override;
    void OnDownloadNotify(int percent, int type) override;
    void OnDownloadCompleted(int type) override;
    void OnDownloadError(int error, int type) override;

private:
    std::string m_strDldUrl;
    std::string m_LocalFileName;
    std::string m_AppPath;
    int m_UpgradeType;
    int m_UpgradeFlag;
    unsigned long m_CurrentVersion;
    MUpgradeMgrObserver& m_Observer;
    std::unique_ptr<CFileDownload> m_pFileDownload;
};

// The version of the package at `address`: every offered package counts as "1000"; an empty
// address leaves `version` as it is.
void GetUpgradePackageVersion(const std::string& address, std::string& version);
// Whether the reply offers a newer package for the operation (EUpgradeApp: "appurl",
// EUpgradeAppConfig: "dataurl") than `currentVersion`.
bool CheckVersionForUpgrade(TOperationState operation, CHashMap* reply, unsigned long currentVersion);
// Reads nothing: false.
bool GetAppConfigVersion(std::string& version, const std::string& path);
