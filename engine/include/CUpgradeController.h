#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "MProtocolObserver.h"
#include "MUpgradeMgrObserver.h"

class CProtocolImpl;
class CUpgradeMgr;

// The owner's callback: (event, p1, p2, owner).
//   0 (0, 0)           the management login succeeded, or a newer package's download has started
//   0 (1, 0)           no newer package
//   1 (0, check type)  the download completed; GetDownloadFileName gives the file
//   2 (percent, type)  download progress
//  -1 (0, 0)           the login or the version check failed, or the reply named no usable package
//  -1 (error, type)    the download failed
using UpgradeEvent_Callback = void (*)(int event, int p1, int p2, void* owner);

// The engine's check for a newer package on the management server: logs on once per controller,
// asks for the configuration version and, when the reply names a newer package for the kind being
// checked (0 the application package, 1 the configuration file), downloads it into the storage
// folder. The server address, digest key, user name, profile id and download limit are the host's
// values, handed in through the setters below.
//
// Every step is reported through the callback, on the thread that started the check, and only
// while that thread serves the engine: Pelorus_RunUntil, or Pelorus_EventFd watched with
// Pelorus_Dispatch (PelorusRunLoop.h). Inside the callback, do not destroy this controller and do
// not call Pelorus_RunUntil or Pelorus_Dispatch; starting the next check is fine.
class CUpgradeController : public MProtocolObserver, public MUpgradeMgrObserver {
public:
    // The largest package a download may bring unless SetDownloadLimit says otherwise: 64 MiB.
    static constexpr std::uint64_t DefaultDownloadLimit = 64ull * 1024 * 1024;

    CUpgradeController();
    ~CUpgradeController() override;
    CUpgradeController(const CUpgradeController&) = delete;
    CUpgradeController& operator=(const CUpgradeController&) = delete;

    // Starts a check for a package newer than `version` of kind `type` (0 or 1).
    void StartCheck(int version, int type);
    // No event is sent before a callback is set; download events also need an owner.
    void SetNotify(UpgradeEvent_Callback notify, void* owner);
    // The folder downloads go into; the file name is appended directly, so it ends with "/".
    void SetStoragePath(const std::string& folder);
    void SetUpgradeServer(const std::string& url);
    void SetMD5Key(const std::string& key);
    void SetUserName(const std::string& name);
    void SetProfileID(const std::string& profileId);
    // The largest package (application or configuration file) a download may bring, in bytes. A
    // download whose server announces more, or sends more, fails like any broken download (event
    // -1 with the check type) and leaves no file.
    void SetDownloadLimit(std::uint64_t bytes);

    // The local path of the package being or last downloaded.
    std::string GetDownloadFileName() const;
    int GetCheckType() const;
    // Whether the last version-check reply names a newer package of the current check type.
    bool GetUpgradeFlag() const;

    // MProtocolObserver
    void OnProtocolNotify(TOperationState state, int result) override;
    // MUpgradeMgrObserver
    void OnBeginDownload(int code) override;
    void OnDownloadNotify(int percent, int type) override;
    void OnDownloadCompleted(int type) override;
    void OnDownloadError(int error, int type) override;

private:
    void Notify(int event, int p1, int p2);
    bool HasOwner() const;
    void OnVersionChecked(int result);

    std::unique_ptr<CProtocolImpl> m_ProtocolImpl;
    std::unique_ptr<CUpgradeMgr> m_pUpgradeMgr;
    UpgradeEvent_Callback m_pNotify;
    int m_CheckType;
    int m_CurrentVersion;
    void* m_pOwner;
    bool m_IsLogin;
};
