#include "CUpgradeController.h"

#include <cstdint>
#include <cstdlib>

#include "AddStringLog.h"
#include "CFileDownload.h"
#include "CHashMap.h"
#include "CProtocolImpl.h"
#include "CUpgradeMgr.h"
#include "HostLoop.h"

static_assert(CUpgradeController::DefaultDownloadLimit == CFileDownload::DefaultLimit,
              "the controller's documented limit is the downloader's own");

namespace {

enum TUpgradeEvent { EEventFailed = -1, EEventDone = 0, EEventDownloaded = 1, EEventProgress = 2 };

bool isKnownCheckType(int type)
{
    return type == 0 || type == 1;
}

}  // namespace

CUpgradeController::CUpgradeController()
    : m_ProtocolImpl(std::make_unique<CProtocolImpl>(*this))
    , m_pUpgradeMgr(std::make_unique<CUpgradeMgr>(*this))
    , m_pNotify(nullptr)
    , m_CheckType(0)
    , m_CurrentVersion(-1)
    , m_pOwner(nullptr)
    , m_IsLogin(false)
{
    m_ProtocolImpl->Initialize();
}

CUpgradeController::~CUpgradeController() = default;

void CUpgradeController::StartCheck(int version, int type)
{
    m_CheckType = type;
    m_CurrentVersion = version;
    if (!m_IsLogin) {
        m_ProtocolImpl->UserLogin();
    } else if (isKnownCheckType(type)) {
        m_ProtocolImpl->CheckAppConfigVersion(static_cast<std::uint32_t>(version));
    }
    WakeHostLoop();
}

void CUpgradeController::SetNotify(UpgradeEvent_Callback notify, void* owner)
{
    m_pNotify = notify;
    m_pOwner = owner;
}

void CUpgradeController::SetStoragePath(const std::string& folder) { m_pUpgradeMgr->SetAppPath(folder); }
void CUpgradeController::SetUpgradeServer(const std::string& url) { m_ProtocolImpl->SetUpgradeServer(url); }
void CUpgradeController::SetMD5Key(const std::string& key) { m_ProtocolImpl->SetMD5Key(key); }
void CUpgradeController::SetUserName(const std::string& name) { m_ProtocolImpl->SetUserName(name); }
void CUpgradeController::SetProfileID(const std::string& profileId) { m_ProtocolImpl->SetProfileID(profileId); }
void CUpgradeController::SetDownloadLimit(std::uint64_t bytes) { m_pUpgradeMgr->SetDownloadLimit(bytes); }

std::string CUpgradeController::GetDownloadFileName() const
{
    return m_pUpgradeMgr->GetDownloadFile();
}

int CUpgradeController::GetCheckType() const
{
    return m_CheckType;
}

bool CUpgradeController::GetUpgradeFlag() const
{
    const CHashMap* reply = m_ProtocolImpl->GetUpgradeMsg();
    if (reply == nullptr) return false;
    std::string code;
    reply->GetValue("code", code);
    if (std::atoi(code.c_str()) != 0) return false;
    std::string address;
    if (m_CheckType == 0) reply->GetValue("appurl", address);
    if (m_CheckType == 1) reply->GetValue("dataurl", address);
    std::string version;
    GetUpgradePackageVersion(address, version);
    return std::atoi(version.c_str()) > m_CurrentVersion;
}

void CUpgradeController::Notify(int event, int p1, int p2)
{
    // Progress comes with every piece of a download; the lines wait for the step's end.
    if (event != EEventProgress) FlushStringLog();
    if (m_pNotify != nullptr) m_pNotify(event, p1, p2, m_pOwner);
}

bool CUpgradeController::HasOwner() const
{
    return m_pNotify != nullptr && m_pOwner != nullptr;
}

void CUpgradeController::OnProtocolNotify(TOperationState state, int result)
{
    // Only 0 is success: a reply with another HTTP status is a failure too.
    if (state == EUserLogin) {
        if (result != 0) {
            Notify(EEventFailed, 0, 0);
            return;
        }
        m_IsLogin = true;
        Notify(EEventDone, 0, 0);
        if (isKnownCheckType(m_CheckType))
            m_ProtocolImpl->CheckAppConfigVersion(static_cast<std::uint32_t>(m_CurrentVersion));
        return;
    }
    if (state == EUpgradeAppConfig && HasOwner()) OnVersionChecked(result);
}

void CUpgradeController::OnVersionChecked(int result)
{
    if (result != 0) {
        Notify(EEventFailed, 0, 0);
        return;
    }
    if (!GetUpgradeFlag()) {
        Notify(EEventDone, 1, 0);
        return;
    }
    const bool started = m_pUpgradeMgr->ProcessUpgradeMsg(m_CheckType, m_ProtocolImpl->GetUpgradeMsg(),
                                                          static_cast<unsigned long>(m_CurrentVersion));
    Notify(started ? EEventDone : EEventFailed, 0, 0);
}

void CUpgradeController::OnBeginDownload(int /*code*/)
{
}

void CUpgradeController::OnDownloadNotify(int percent, int type)
{
    if (HasOwner()) Notify(EEventProgress, percent, type);
}

void CUpgradeController::OnDownloadCompleted(int type)
{
    if (HasOwner()) Notify(EEventDownloaded, 0, type);
}

void CUpgradeController::OnDownloadError(int error, int type)
{
    if (HasOwner()) Notify(EEventFailed, error, type);
}
