#include "CWISPrController.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "AddStringLog.h"
#include "CWISPrRulesReaderExt.h"
#include "CWISPrUtil.h"

namespace {

constexpr unsigned kLogLevel = 7;

template <size_t Size>
void keep(char (&field)[Size], const char* text)
{
    std::memset(field, 0, Size);
    if (text != nullptr) std::strncpy(field, text, Size - 1);
}

}  // namespace

CWISPrController::CWISPrController(const WISPrEngineSettings& settings)
    : m_pWISPrUtil(std::make_unique<CWISPrUtil>(*this)),
      m_pWISPrRulesReader(std::make_unique<CWISPrRulesReaderExt>()),
      m_ProbeUrl(settings.probeUrl)
{
    if (!m_pWISPrRulesReader->SetKeyTable(settings.rulesKeyTable)) {
        AddStringLog("rules key table is not 512 hexadecimal characters\r\n", kLogLevel);
    }
}

CWISPrController::~CWISPrController() = default;

void CWISPrController::SetNotify(WISPrNotify_Callback notify, void* owner)
{
    m_pNotify = notify;
    m_Owner = owner;
}

void CWISPrController::SetPhonebook(const char* path, const char* profileId)
{
    if (!m_pWISPrRulesReader) return;
    if (path != nullptr && *path != '\0') m_pWISPrRulesReader->SetRulesFile(path);
    keep(m_szProfileID, profileId);
}

bool CWISPrController::IsWISPrSSID(const char* ssid) const
{
    return m_pWISPrRulesReader && m_pWISPrRulesReader->IsWISPrSSID(ssid);
}

bool CWISPrController::GetPrefixAndSuffix(const char* ssid, char* prefix, int prefixLength, char* suffix,
                                          int suffixLength) const
{
    return m_pWISPrRulesReader &&
           m_pWISPrRulesReader->GetPrefixAndSuffix(ssid, prefix, prefixLength, suffix, suffixLength);
}

bool CWISPrController::GetSecureKey(const char* ssid, char* key, int length) const
{
    return m_pWISPrRulesReader && m_pWISPrRulesReader->GetSecureKey(ssid, key, length);
}

void CWISPrController::GetPhonebookVersion(char* buffer, int length) const
{
    if (m_pWISPrRulesReader) m_pWISPrRulesReader->GetVersion(buffer, length);
}

void CWISPrController::SetLoginSSID(const char* ssid)
{
    keep(m_szSSID, ssid);
}

void CWISPrController::SetUserName(const char* user, const char* password)
{
    keep(m_strUserName, user);
    keep(m_strPassword, password);
}

bool CWISPrController::Login()
{
    if (!m_pWISPrRulesReader) return false;
    char phoneBookId[256] = {};
    m_pWISPrRulesReader->GetPhoneBookID(phoneBookId, sizeof phoneBookId - 1);

    const char* first = std::strchr(m_szProfileID, '-');
    if (first == nullptr) {
        AddStringLog("not set profile id\r\n", kLogLevel);
        return false;
    }
    const char* second = std::strchr(first + 1, '-');
    if (second == nullptr) {
        AddStringLog("profile id format error\r\n", kLogLevel);
        return false;
    }
    if (std::string(first + 1, second) != phoneBookId) {
        AddStringLog("profile id not match phonebook id,error\r\n", kLogLevel);
        return false;
    }

    char line[512];
    std::snprintf(line, sizeof line, "loing user:[%s]\r\n", m_strUserName);
    AddStringLog(line, kLogLevel);

    return m_pWISPrUtil->Login(m_strUserName, m_strPassword, m_ProbeUrl.c_str());
}

bool CWISPrController::Logoff()
{
    return m_pWISPrUtil->Logoff();
}

TExecuteState CWISPrController::GetExecuteState() const
{
    return m_ExecuteState;
}

CWISPrUtil* CWISPrController::GetWISPrUtil() const
{
    return m_pWISPrUtil.get();
}

void CWISPrController::Reuse()
{
    m_pWISPrUtil = std::make_unique<CWISPrUtil>(*this);
}

int CWISPrController::NotifyOwner(int event, std::intptr_t p1, std::intptr_t p2)
{
    if (m_pNotify == nullptr) return 1;
    return m_pNotify(event, p1, p2, m_Owner);
}

void CWISPrController::OnBeginExecute(TExecuteState state)
{
    m_ExecuteState = state;
}

void CWISPrController::OnExecuteNotify(TExecuteState state)
{
    m_ExecuteState = state;
}

void CWISPrController::OnExecuteComplete(TExecuteState state)
{
    m_ExecuteState = state;
    if (state == ELogoff) {
        NotifyOwner(1, 0, 0);
    } else if (state == ELogin) {
        NotifyOwner(0, m_pWISPrUtil->IsWisprMode() ? 1 : 0, 0);
    }
}

void CWISPrController::OnExecuteError(TExecuteState state, int code)
{
    m_ExecuteState = state;
    NotifyOwner(-1, code, 0);
}

int CWISPrController::OnHttpsVerifyCert(const t_SslCertData* cert, const char*)
{
    return NotifyOwner(2, reinterpret_cast<std::intptr_t>(cert), 0);
}
