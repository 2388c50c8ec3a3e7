#include "NSWISPrEngine.h"

#include <cstdio>

#include "AddStringLog.h"
#include "CWISPrController.h"
#include "CWISPrUtil.h"
#include "HostLoop.h"
#include "WISPrEngineObserver.h"

namespace {

constexpr unsigned kLogLevel = 7;
constexpr size_t kLongestDecoration = 32;
constexpr size_t kLongestText = 255;

// At most `longest` characters of the NUL-terminated text.
std::string cutText(const char* text, size_t longest)
{
    return std::string(text).substr(0, longest);
}

}  // namespace

int WISPr_EventNotify(int event, std::intptr_t p1, std::intptr_t p2, void* owner)
{
    if (owner == nullptr) return 0;
    auto* engine = static_cast<NSWISPrEngine*>(owner);
    if (event != 2) {
        engine->OnEventNotify(event, static_cast<int>(p1));
        return 0;
    }
    if (p2 == 0) return 1;
    return engine->OnHttpsVerifyCert(reinterpret_cast<const _SslCertData*>(p1),
                                     reinterpret_cast<const char*>(p2));
}

NSWISPrEngine::NSWISPrEngine(WISPrEngineObserver* observer, const WISPrEngineSettings& settings)
    : m_pController(std::make_unique<CWISPrController>(settings)), m_pObserver(observer)
{
    m_pController->SetNotify(WISPr_EventNotify, this);
}

NSWISPrEngine::~NSWISPrEngine() = default;

void NSWISPrEngine::SetPhonebook(const std::string& path, const std::string& profileId)
{
    m_pController->SetPhonebook(path.c_str(), profileId.c_str());
}

bool NSWISPrEngine::IsWISPrSSID(const std::string& ssid) const
{
    return m_pController->IsWISPrSSID(ssid.c_str());
}

std::string NSWISPrEngine::GetPhonebookVersion() const
{
    char version[256] = {};
    m_pController->GetPhonebookVersion(version, kLongestText);
    return version;
}

bool NSWISPrEngine::Login(const std::string& ssid, const std::string& user, const std::string& password)
{
    if (ssid.empty()) return false;
    char prefix[256] = {};
    char suffix[256] = {};
    if (!m_pController->GetPrefixAndSuffix(ssid.c_str(), prefix, kLongestText, suffix, kLongestText)) {
        char line[256];
        std::snprintf(line, sizeof line, "cann't find ssid in phonebook:[%s]\r\n", ssid.c_str());
        AddStringLog(line, kLogLevel);
        FlushStringLog();
        return false;
    }
    const std::string loginName = cutText(prefix, kLongestDecoration) + cutText(user.c_str(), kLongestText) +
                                  cutText(suffix, kLongestDecoration);

    m_pController->SetLoginSSID(ssid.c_str());
    m_pController->SetUserName(loginName.c_str(), password.c_str());
    if (m_pController->Login()) {
        WakeHostLoop();
        return true;
    }
    // The console's lines of the refusal; a started login's go out with its first step.
    FlushStringLog();
    return false;
}

void NSWISPrEngine::Logoff()
{
    if (m_pController->GetWISPrUtil()->IsWisprMode() && m_pController->Logoff()) {
        WakeHostLoop();
        return;
    }
    if (m_pObserver != nullptr) m_pObserver->OnLogoff(0);
}

void NSWISPrEngine::Logoff(const std::string& logoffUrl)
{
    if (!logoffUrl.empty() && m_pController->GetWISPrUtil()->Logoff(logoffUrl.c_str())) {
        WakeHostLoop();
        return;
    }
    if (m_pObserver != nullptr) m_pObserver->OnLogoff(0);
}

bool NSWISPrEngine::GetLogoffUrl(std::string& logoffUrl) const
{
    const std::string known = m_pController->GetWISPrUtil()->GetLogoffURL();
    if (known.empty()) return false;
    logoffUrl = known;
    return true;
}

int NSWISPrEngine::GetExecuteState() const
{
    return m_pController->GetExecuteState();
}

bool NSWISPrEngine::IsWisprMode() const
{
    return m_pController->GetWISPrUtil()->IsWisprMode();
}

bool NSWISPrEngine::IsRunning() const
{
    return m_pController->GetWISPrUtil()->IsRunning();
}

void NSWISPrEngine::SetObserver(WISPrEngineObserver* observer)
{
    m_pObserver = observer;
}

WISPrEngineObserver* NSWISPrEngine::m_Observer() const
{
    return m_pObserver;
}

void NSWISPrEngine::OnEventNotify(int event, int p1)
{
    if (m_pObserver == nullptr) return;
    switch (event) {
    case 0:
        m_pObserver->OnLogin(0, p1);
        break;
    case 1:
        m_pObserver->OnLogoff(p1);
        break;
    case -1:
        m_pObserver->OnError(p1);
        break;
    default:
        break;
    }
}

int NSWISPrEngine::OnHttpsVerifyCert(const _SslCertData*, const std::string&)
{
    return 1;
}
