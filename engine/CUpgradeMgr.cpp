#include "CUpgradeMgr.h"

#include <cstdlib>

#include "AddStringLog.h"
#include "CFileDownload.h"
#include "CHashMap.h"
#include "MUpgradeMgrObserver.h"

namespace {

constexpr unsigned kLogLevel = 7;
constexpr const char* kPackageVersion = "1000";

// The package address of a reply for a check type: "appurl" for 0, "dataurl" for 1.
std::string packageAddress(const CHashMap& reply, int type)
{
    std::string address;
    if (type == 0) reply.GetValue("appurl", address);
    if (type == 1) reply.GetValue("dataurl", address);
    return address;
}

// A name the server chose is used only when it stays inside the storage folder.
bool isSafeFileName(const std::string& name)
{
    if (name.empty() || name == "." || name.find("..") != std::string::npos) return false;
    for (const char c : name) {
        if (c == '/' || c == '\\' || static_cast<unsigned char>(c) < 0x20) return false;
    }
    return true;
}

}  // namespace

CUpgradeMgr::CUpgradeMgr(MUpgradeMgrObserver& observer)
    : m_UpgradeType(0)
    , m_UpgradeFlag(0)
    , m_CurrentVersion(0)
    , m_Observer(observer)
    , m_pFileDownload(std::make_unique<CFileDownload>(*this))
{
}

CUpgradeMgr::~CUpgradeMgr() = default;

bool CUpgradeMgr::ProcessUpgradeMsg(int type, CHashMap* reply, unsigned long currentVersion)
{
    if (reply == nullptr) return false;
    std::string code;
    if (reply->GetValue("code", code) != 0 || code != "0") return false;
    std::string flag;
    reply->GetValue("type", flag);
    m_CurrentVersion = currentVersion;
    m_UpgradeType = type;
    m_strDldUrl = packageAddress(*reply, type);
    m_UpgradeFlag = std::atoi(flag.c_str());
    return StartUpgrade() == 0;
}

bool CUpgradeMgr::ProcessUpgradeMsg(int type, int flag, const std::string& address, unsigned long currentVersion)
{
    m_UpgradeType = type;
    m_UpgradeFlag = flag;
    m_strDldUrl = address;
    m_CurrentVersion = currentVersion;
    return StartUpgrade() == 0;
}

std::string CUpgradeMgr::LocalFileName(const std::string& address)
{
    const std::size_t query = address.find('?');
    const std::string path = query != std::string::npos && query > 0 ? address.substr(0, query) : address;
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos || slash == 0) return FallbackFileName;
    const std::string name = path.substr(slash + 1);
    return isSafeFileName(name) ? name : FallbackFileName;
}

int CUpgradeMgr::StartUpgrade()
{
    m_LocalFileName = m_AppPath + LocalFileName(m_strDldUrl);
    const int result = m_pFileDownload->StartDownloadFile(m_strDldUrl, m_LocalFileName);
    if (result != 0) {
        AddStringLog("upgrade download could not start: ", kLogLevel);
        AddStringLog(m_LocalFileName.c_str(), kLogLevel);
        AddStringLog("\r\n", kLogLevel);
    }
    return result;
}

void CUpgradeMgr::StopUpgrade()
{
    if (m_pFileDownload->IsRunning()) m_pFileDownload->StopDownload();
}

void CUpgradeMgr::SetAppPath(const std::string& folder)
{
    m_AppPath = folder;
}

void CUpgradeMgr::SetDownloadLimit(std::uint64_t bytes)
{
    m_pFileDownload->SetLimit(bytes);
}

int CUpgradeMgr::GetUpgradeType() const
{
    return m_UpgradeType;
}

int CUpgradeMgr::GetUpgradeFlag() const
{
    return m_UpgradeFlag;
}

std::string CUpgradeMgr::GetDownloadFile() const
{
    return m_LocalFileName;
}

void CUpgradeMgr::OnBeginDownload(int code)
{
    m_Observer.OnBeginDownload(code);
}

void CUpgradeMgr::OnDownloadNotify(int percent, int /*type*/)
{
    m_Observer.OnDownloadNotify(percent, m_UpgradeType);
}

void CUpgradeMgr::OnDownloadCompleted(int /*type*/)
{
    m_Observer.OnDownloadCompleted(m_UpgradeType);
}

void CUpgradeMgr::OnDownloadError(int error, int /*type*/)
{
    m_Observer.OnDownloadError(error, m_UpgradeType);
}

void GetUpgradePackageVersion(const std::string& address, std::string& version)
{
    if (!address.empty()) version = kPackageVersion;
}

bool CheckVersionForUpgrade(TOperationState operation, CHashMap* reply, unsigned long currentVersion)
{
    if (reply == nullptr) return false;
    std::string code;
    if (reply->GetValue("code", code) != 0 || code != "0") return false;
    std::string address;
    if (operation == EUpgradeApp) {
        reply->GetValue("appurl", address);
    } else if (operation == EUpgradeAppConfig) {
        reply->GetValue("dataurl", address);
    }
    if (address.empty()) return false;
    std::string version;
    GetUpgradePackageVersion(address, version);
    return std::strtoul(version.c_str(), nullptr, 10) > currentVersion;
}

bool GetAppConfigVersion(std::string& /*version*/, const std::string& /*path*/)
{
    return false;
}
