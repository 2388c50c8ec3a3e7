#include "CProtocolImpl.h"

#include <cstdio>

#include "AddStringLog.h"
#include "CHttpAction.h"
#include "CHttpClient.h"
#include "CHttpHeaderCollection.h"
#include "CProtocolParser.h"
#include "HttpContentLength.h"
#include "MD5Hash.h"

namespace {

constexpr unsigned kLogLevel = 7;
constexpr unsigned kDumpLevel = 4;
constexpr std::size_t kLongestText = CProtocolImpl::ETextSize - 1;
constexpr std::size_t kLongestUrl = CProtocolImpl::EUrlSize - 1;
constexpr std::size_t kLongestBody = CProtocolImpl::EHttpBodySize - 1;
constexpr const char* kXmlDeclaration = "<?xml version=\"1.0\" encoding=\"utf-8\"?>";

enum TAction {
    EActionLogin = 1,
    EActionRegister = 2,
    EActionHeartbeat = 4,
    EActionProfile = 5,
    EActionUpdateUserInfo = 7,
    EActionCheckVersion = 8,
};

std::string cut(const std::string& text, std::size_t longest)
{
    return text.substr(0, longest);
}

// The value as XML character data: the five markup characters as entities.
std::string escapeXml(const std::string& value)
{
    std::string escaped;
    escaped.reserve(value.size());
    for (const char c : value) {
        switch (c) {
            case '&': escaped += "&amp;"; break;
            case '<': escaped += "&lt;"; break;
            case '>': escaped += "&gt;"; break;
            case '"': escaped += "&quot;"; break;
            case '\'': escaped += "&apos;"; break;
            default: escaped += c;
        }
    }
    return escaped;
}

std::string element(const char* name, const std::string& value)
{
    return std::string("<") + name + ">" + escapeXml(value) + "</" + name + ">";
}

}  // namespace

CProtocolImpl::CProtocolImpl(MProtocolObserver& observer)
    : m_State(EUserLogin)
    , m_Observer(observer)
    , m_bBodyOverflow(false)
    , m_bHasContentLength(false)
    , m_ContentLength(0)
    , m_CurrentVersion(0)
    , m_IsRunning(false)
    , m_Action(0)
    , m_pHttpAction(std::make_unique<CHttpAction>())
{
    m_HttpBody.reserve(kLongestBody);
}

CProtocolImpl::~CProtocolImpl() = default;

void CProtocolImpl::Initialize()
{
    m_Parser = std::make_unique<CProtocolParser>();
    m_HttpRequest = std::make_unique<CHttpClient>(this);
}

void CProtocolImpl::SetUserName(const std::string& name) { m_UserName = cut(name, kLongestText); }
void CProtocolImpl::SetProfileID(const std::string& profileId) { m_ProfileID = cut(profileId, kLongestText); }
void CProtocolImpl::SetSSID(const std::string& ssid) { m_SSID = cut(ssid, kLongestText); }
void CProtocolImpl::SetMACAddress(const std::string& address) { m_MACAddress = cut(address, kLongestText); }
void CProtocolImpl::SetUpgradeServer(const std::string& url) { m_UpgradeServerUrl = cut(url, kLongestUrl); }
void CProtocolImpl::SetMD5Key(const std::string& key) { m_MD5Key = cut(key, kLongestText); }

std::string CProtocolImpl::LoginDigest(const std::string& key, const std::string& userName)
{
    const std::string text = cut(key + userName, kLongestText);
    unsigned char digest[16];
    MD5_Hash(reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()), digest);
    char hex[2 * sizeof digest + 1];
    for (std::size_t i = 0; i < sizeof digest; ++i) std::snprintf(hex + 2 * i, 3, "%02x", digest[i]);
    return std::string(hex, 2 * sizeof digest);
}

std::string CProtocolImpl::Document(std::initializer_list<std::pair<const char*, std::string>> elements,
                                    bool lastLineBreak)
{
    std::string xml = std::string(kXmlDeclaration) + "\r\n<message>\r\n";
    for (const auto& [name, value] : elements) xml += element(name, value) + "\r\n";
    xml += "</message>";
    if (lastLineBreak) xml += "\r\n";
    return xml;
}

void CProtocolImpl::UserLogin()
{
    if (m_IsRunning) return;
    m_State = EUserLogin;
    const std::string xml = std::string(kXmlDeclaration) + "<message>" +
                            element("key", LoginDigest(m_MD5Key, m_UserName)) + element("uname", m_UserName) +
                            "</message>";
    SendAction(EActionLogin, xml);
}

void CProtocolImpl::SoftwareRegister()
{
    if (m_IsRunning) return;
    m_State = ESoftwareRegister;
    SendAction(EActionRegister, Document({{"sessionid", m_SessionID}, {"uname", m_UserName}, {"sid", m_ProfileID}}));
}

void CProtocolImpl::Heartbeat(int type)
{
    if (m_IsRunning) return;
    m_State = EHeartbeat;
    SendAction(EActionHeartbeat, Document({{"sessionid", m_SessionID},
                                           {"sid", m_ProfileID},
                                           {"uname", m_UserName},
                                           {"type", std::to_string(type)}}));
}

void CProtocolImpl::GetProfile()
{
    if (m_IsRunning) return;
    m_State = EGetProfile;
    SendAction(EActionProfile, Document({{"sessionid", m_SessionID}, {"sid", m_ProfileID}, {"uname", m_UserName}}));
}

void CProtocolImpl::PushlLog()
{
}

void CProtocolImpl::UpdateUserInfo(const std::string& name, const std::string& sex, const std::string& telephone,
                                   const std::string& phone, const std::string& age, const std::string& email)
{
    if (m_IsRunning) return;
    m_State = EUpdateUserInfo;
    SendAction(EActionUpdateUserInfo, Document({{"sessionid", m_SessionID},
                                                {"sid", m_ProfileID},
                                                {"uname", m_UserName},
                                                {"ssid", m_SSID},
                                                {"sex", sex},
                                                {"name", name},
                                                {"telphone", telephone},
                                                {"phone", phone},
                                                {"email", email},
                                                {"age", age}}));
}

void CProtocolImpl::CheckUpgradeVersion(int type, std::uint32_t version)
{
    if (m_IsRunning) return;
    m_CurrentVersion = version;
    std::string typeText;
    if (type == 0) {
        m_State = EUpgradeApp;
        typeText = "0";
    } else if (type == 1) {
        m_State = EUpgradeAppConfig;
        typeText = "1";
    }
    SendAction(EActionCheckVersion,
               Document({{"sessionid", m_SessionID}, {"sid", m_ProfileID}, {"type", typeText}, {"uname", m_UserName}},
                        false));
}

void CProtocolImpl::CheckAppVersion(std::uint32_t version)
{
    CheckUpgradeVersion(0, version);
}

void CProtocolImpl::CheckAppConfigVersion(std::uint32_t version)
{
    CheckUpgradeVersion(1, version);
}

void CProtocolImpl::SendAction(int action, const std::string& xml)
{
    if (m_IsRunning) return;
    char prefix[32];
    std::snprintf(prefix, sizeof prefix, "action=%02d", action);
    m_IsRunning = true;
    m_Action = action;
    m_pHttpAction->Clean();
    m_pHttpAction->Method = "POST";
    m_pHttpAction->Url = m_UpgradeServerUrl;
    m_pHttpAction->Data = prefix + xml;
    AfterExecute(2);
}

void CProtocolImpl::OnRun()
{
    m_HttpRequest = std::make_unique<CHttpClient>(this);
    m_HttpBody.clear();
    m_bBodyOverflow = false;
    m_bHasContentLength = false;
    m_ContentLength = 0;

    const std::string url = cut(m_pHttpAction->Url, kLongestUrl);
    CHttpHeaderCollection* headers = m_HttpRequest->GetRequestHeaders();
    headers->Insert("Content-Type", "application/x-www-form-urlencoded");
    headers->Insert("User-Agent", "PelorusConnection");
    const std::string& body = m_pHttpAction->Data;
    if (m_HttpRequest->PostUrl(url.c_str(), body.data(), static_cast<int>(body.size())) != 0) {
        AddStringLog(("request could not start:" + url + "\r\n").c_str(), kLogLevel);
        Report(-1);
        return;
    }
    AddStringLog(("request:" + url + "\r\n").c_str(), kLogLevel);
}

void CProtocolImpl::RequestBegin()
{
}

void CProtocolImpl::ReceiveHeaders()
{
    m_bHasContentLength = GetContentLength(*m_HttpRequest->GetResponseHeaders(), m_ContentLength);
}

int CProtocolImpl::ReceiveNotify(const char* bytes, int offset, int length)
{
    if (bytes == nullptr || length <= offset) return 1;
    std::size_t count = static_cast<std::size_t>(length - offset);
    if (m_bHasContentLength) {
        // Bytes past the announced length are not part of the reply.
        const std::uint64_t missing = m_ContentLength > m_HttpBody.size() ? m_ContentLength - m_HttpBody.size() : 0;
        if (count > missing) count = static_cast<std::size_t>(missing);
    }
    if (m_HttpBody.size() + count > kLongestBody) {
        m_bBodyOverflow = true;
        return 0;
    }
    m_HttpBody.append(bytes + offset, count);
    if (m_bHasContentLength && m_HttpBody.size() >= m_ContentLength) return 0;
    return static_cast<int>(count);
}

int CProtocolImpl::ReadReply()
{
    const int status = m_HttpRequest->GetHttpCode();
    // The body as far as its first NUL, as the log takes texts.
    AddStringLog((std::string(m_HttpBody.c_str()) + "\r\n").c_str(), kDumpLevel);
    if (status != 200) {
        AddConsoleLog("Http Error Code:" + std::to_string(status) + "\r\n");
        // A status that does not read as a positive number must not pass for success.
        return status > 0 ? status : -1;
    }
    if (m_bBodyOverflow) {
        AddStringLog("reply too long\r\n", kLogLevel);
        return -1;
    }
    if (m_bHasContentLength && m_HttpBody.size() < m_ContentLength) {
        AddStringLog("reply cut short\r\n", kLogLevel);
        return -1;
    }
    if (!m_Parser) return -1;

    const TOperationState requested = m_State;
    const int result = m_Parser->ProcessResponse(m_State, m_HttpBody.data(), static_cast<int>(m_HttpBody.size()));
    if (m_State == requested) {
        // A reply that keeps the state must answer the request that was sent.
        char expected[8];
        std::snprintf(expected, sizeof expected, "%02d", m_Action);
        if (m_HttpBody.compare(0, 2, expected) != 0) return -1;
    }
    if (m_State == EUserLogin && result == 0) {
        // Only a `code` of "0" is a successful login; any other code refuses it.
        if (!m_Parser->GetLoginResult()) return -1;
        m_SessionID = cut(m_Parser->GetSessionID(), kLongestText);
    }
    return result;
}

void CProtocolImpl::RequestCompleted()
{
    Report(ReadReply());
}

void CProtocolImpl::RequestError()
{
    Report(-1);
}

void CProtocolImpl::Report(int result)
{
    m_IsRunning = false;
    FlushStringLog();
    m_Observer.OnProtocolNotify(m_State, result);
}

int CProtocolImpl::VerifySSLCert(const t_SslCertData* /*cert*/)
{
    return 1;
}

std::uint32_t CProtocolImpl::GetCurrentVersion() const { return m_CurrentVersion; }
CHashMap* CProtocolImpl::GetProfileMsg() const { return m_Parser ? m_Parser->GetProfileMessage() : nullptr; }
CHashMap* CProtocolImpl::GetUpgradeMsg() const { return m_Parser ? m_Parser->GetUpgradeMsg() : nullptr; }
CHashMap* CProtocolImpl::GetPushMessage() const { return m_Parser ? m_Parser->GetPushMessage() : nullptr; }
const std::string& CProtocolImpl::GetSessionID() const { return m_SessionID; }
bool CProtocolImpl::IsRunning() const { return m_IsRunning; }
