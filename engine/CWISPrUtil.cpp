#include "CWISPrUtil.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <vector>

#include "AddStringLog.h"
#include "AsciiCase.h"
#include "CHttpClient.h"
#include "CHttpHeaderCollection.h"
#include "CWisprMessage.h"
#include "Timer.h"

namespace {

constexpr unsigned kLogLevel = 7;
constexpr size_t kLongestAddress = 4095;
constexpr size_t kLongestLoginBody = 2047;
constexpr size_t kLongestTagName = 255;
constexpr const char* kOpeningTag = "<WISPAccessGatewayParam";
constexpr const char* kClosingTag = "</WISPAccessGatewayParam>";
constexpr const char* kDeclaration = "<?xml version=\"1.0\" encoding=\"utf-8\" ?>";
constexpr const char* kRepairedElements[] = {"LoginURL", "LogoffURL", "AbortLoginURL", "NextURL",
                                             "LoginResultsURL", "RedirectionURL", "AccessProcedure",
                                             "AccessLocation", "LocationName", "ReplyMessage"};

void log(const std::string& text)
{
    AddStringLog(text.c_str(), kLogLevel);
}

bool isBlank(char c)
{
    return std::isspace(static_cast<unsigned char>(c)) != 0;
}

void trim(std::string& text)
{
    const auto first = std::find_if_not(text.begin(), text.end(), isBlank);
    const auto last = std::find_if_not(text.rbegin(), text.rend(), isBlank).base();
    text = first < last ? std::string(first, last) : std::string();
}

size_t findIgnoringCase(const std::string& text, const std::string& what, size_t from = 0)
{
    return asciiLowered(text).find(asciiLowered(what), from);
}

// Whether the body holds an <html> start tag ("<html" followed by ">" or white space).
bool hasHtmlTag(const std::string& body)
{
    const std::string lower = asciiLowered(body);
    for (size_t at = lower.find("<html"); at != std::string::npos; at = lower.find("<html", at + 1)) {
        const size_t after = at + 5;
        if (after < lower.size() && (lower[after] == '>' || isBlank(lower[after]))) return true;
    }
    return false;
}

void cut(std::string& text, size_t longest)
{
    if (text.size() > longest) text.resize(longest);
}

}  // namespace

CWISPrUtil::CWISPrUtil(IWISPrObserver& observer)
    : m_Observer(observer),
      m_pWisprMsg(std::make_unique<CWisprMessage>()),
      m_pCurrentAction(std::make_unique<CHttpAction>())
{
}

CWISPrUtil::~CWISPrUtil()
{
    CancelTimers();
    Cancel();
}

bool CWISPrUtil::Login(const char* user, const char* password, const char* probeUrl)
{
    if (m_bIsRunning) return false;
    m_bIsRunning = true;
    m_pCurrentAction->Clean();
    m_ProbeUrl = probeUrl != nullptr ? probeUrl : "";
    m_pCurrentAction->Url = m_ProbeUrl;
    m_pCurrentAction->Method = "GET";
    SetUserInfo(user, password);
    m_RedirectCount = m_PollCount = m_AbortCount = 0;
    m_State = EFindLoginURL;
    return StartExecute(EFindLoginURL);
}

bool CWISPrUtil::Logoff()
{
    // A logoff replaces whatever step was under way.
    EndStep();
    CancelTimers();
    Cancel();
    if (m_LogoffUrl.empty()) {
        m_bIsLoginOK = false;
        m_bIsRunning = false;
        m_State = ELogoff;
        return false;
    }
    m_pCurrentAction->Clean();
    m_pCurrentAction->Url = m_LogoffUrl;
    m_pCurrentAction->Method = "GET";
    m_State = EDoingLogoff;
    m_bIsRunning = true;
    m_RedirectCount = m_PollCount = m_AbortCount = 0;
    return StartExecute(EDoingLogoff);
}

bool CWISPrUtil::Logoff(const char* logoffUrl)
{
    if (logoffUrl == nullptr || *logoffUrl == '\0') return false;
    m_LogoffUrl = logoffUrl;
    return Logoff();
}

TExecuteState CWISPrUtil::GetState() const
{
    return m_State;
}

bool CWISPrUtil::IsLoginOK() const
{
    return m_bIsLoginOK;
}

bool CWISPrUtil::IsRunning() const
{
    return m_bIsRunning;
}

bool CWISPrUtil::IsWisprMode() const
{
    return m_IsWisprMode;
}

std::string CWISPrUtil::GetLogoffURL() const
{
    return m_LogoffUrl;
}

std::string CWISPrUtil::GetCurrentURL() const
{
    return m_pHttpClient ? std::string(m_pHttpClient->GetRequestUrl()) : std::string();
}

void CWISPrUtil::SetUserInfo(const char* user, const char* password)
{
    m_UserName = user != nullptr ? user : "";
    m_Password = password != nullptr ? password : "";
}

bool CWISPrUtil::StartExecute(TExecuteState state)
{
    m_State = state;
    Cancel();
    if (m_DelayTimer) m_DelayTimer->invalidate();
    m_DelayTimer.reset();
    if (m_pCurrentAction->Delay > 0) {
        m_DelayTimer = fnd::Timer::schedule(m_pCurrentAction->Delay, false,
                                            [this](fnd::Timer&) { AfterExecute(2); });
    } else {
        AfterExecute(2);
    }
    return true;
}

void CWISPrUtil::OnRun()
{
    CHttpAction& step = *m_pCurrentAction;
    if (step.Url.empty() || step.Method.empty()) {
        Fail(-1);
        return;
    }
    m_pHttpClient.reset();
    trim(step.Url);
    m_pHttpClient = std::make_unique<CHttpClient>(this);
    m_HttpBody.clear();
    m_bBodyTooLong = false;
    m_ContentLength = 0;
    m_bStepEnded = false;

    CHttpHeaderCollection* headers = m_pHttpClient->GetRequestHeaders();
    headers->Insert("User-Agent", "PelorusConnect");
    headers->Insert("Pragma", "no-cache");
    headers->Insert("Cache-Control", "no-cache");

    int result = -1;
    if (step.Method == "GET") {
        result = m_pHttpClient->GetUrl(step.Url.c_str());
        log("CWISPrUtil::StartExecute--0\r\n");
    } else if (step.Method == "POST") {
        headers->Insert("Content-Type", "application/x-www-form-urlencoded");
        result = m_pHttpClient->PostUrl(step.Url.c_str(), step.Data.data(), static_cast<int>(step.Data.size()));
        log("CWISPrUtil::StartExecute--1\r\n");
    }
    if (m_bStepEnded) return;  // the client reported the outcome already
    if (result != 0) {
        EndStep();
        Fail(-1);
        return;
    }
    m_StepTimer = fnd::Timer::schedule(StepTimeout, false, [this](fnd::Timer&) {
        log("CWISPrUtil: step timed out\r\n");
        EndStep();
        m_pHttpClient.reset();
        Fail(-1);
    });
}

void CWISPrUtil::RequestBegin()
{
    if (!m_bStepEnded) m_Observer.OnBeginExecute(m_State);
}

void CWISPrUtil::ReceiveHeaders() {}

int CWISPrUtil::ReceiveNotify(const char* bytes, int, int length)
{
    if (m_bStepEnded || bytes == nullptr || length <= 0) return 0;
    if (m_HttpBody.size() + static_cast<size_t>(length) > MaxBodySize) {
        m_bBodyTooLong = true;
        return 0;
    }
    const size_t searchFrom = m_HttpBody.size() > 32 ? m_HttpBody.size() - 32 : 0;
    m_HttpBody.append(bytes, static_cast<size_t>(length));
    AddConsoleLog(bytes, static_cast<size_t>(length));

    const long contentLength =
        std::strtol(m_pHttpClient->GetResponseHeaders()->GetHeaderValue("Content-Length").c_str(), nullptr, 10);
    if (contentLength > 0) return m_HttpBody.size() < static_cast<unsigned long>(contentLength) ? length : 0;
    for (const char* end : {kClosingTag, "</html>", "</HTML>"}) {
        if (m_HttpBody.find(end, searchFrom) != std::string::npos) return 0;
    }
    return length;
}

void CWISPrUtil::RequestCompleted()
{
    if (m_bStepEnded) return;
    EndStep();
    if (m_bBodyTooLong) {
        log("reply too long\r\n");
        Fail(-1);
        return;
    }
    log(m_pHttpClient->GetRawResponseHeaders());
    log("\r\nRequest Completed:\r\n");
    log(m_HttpBody);
    log("\r\n");
    ProcessResponse();
}

void CWISPrUtil::RequestError()
{
    if (m_bStepEnded) return;
    EndStep();
    Fail(-1);
}

int CWISPrUtil::VerifySSLCert(const t_SslCertData* cert)
{
    return m_Observer.OnHttpsVerifyCert(cert, GetCurrentURL().c_str());
}

void CWISPrUtil::ProcessResponse()
{
    ProcessResponseImpl();
}

void CWISPrUtil::ProcessResponseImpl()
{
    const int status = m_pHttpClient->GetHttpCode();
    const std::string body = m_HttpBody;
    m_ContentLength = static_cast<unsigned>(
        std::strtoul(m_pHttpClient->GetResponseHeaders()->GetHeaderValue("Content-Length").c_str(), nullptr, 10));

    if (status >= 400 && status <= 599) {
        log("Http Code 4xx\r\n");
        Fail(status);
        return;
    }

    bool succeeded = false;
    int code = 0;
    std::string block;
    if (IsWiprMessage(body) && GetWisprMessage(body, block)) {
        succeeded = ProcessWisprMessage(block, code);
    } else {
        std::string address;
        if (ProcessHttpRedirect(body, address) || ProcessHTMLMetaTag(body, address) == 1) {
            if (!CountStep(m_RedirectCount)) {
                Fail(-1);
                return;
            }
            m_pCurrentAction->Clean();
            m_pCurrentAction->Url = address;
            m_pCurrentAction->Method = "GET";
            log("Redirect To:");
            log(address);
            log("\r\n");
            GoOn();
            return;
        }
        // Neither a WISPr block nor a redirect: the internet is open (or closed again).
        m_IsWisprMode = false;
        if (m_State == EFindLoginURL || m_State == EDoingLogin || m_State == ELogin) {
            m_bIsLoginOK = true;
            m_State = ELogin;
        } else {
            m_bIsLoginOK = false;
            m_State = ELogoff;
        }
        succeeded = true;
    }

    if (!succeeded) {
        Fail(code);
    } else if (m_State == ELogin || m_State == ELogoff) {
        Complete();
    } else {
        // A further step was prepared; the exchange runs on.
        GoOn();
    }
}

bool CWISPrUtil::IsWiprMessage(const std::string& body)
{
    return body.find(kClosingTag) != std::string::npos;
}

bool CWISPrUtil::GetWisprMessage(const std::string& body, std::string& block)
{
    const size_t opening = body.find(kOpeningTag);
    if (opening == std::string::npos) return false;
    const size_t innerStart = body.find('>', opening);
    if (innerStart == std::string::npos) return false;
    const size_t closing = body.find(kClosingTag, innerStart + 1);
    if (closing == std::string::npos) return false;
    const size_t innerEnd = closing + std::strlen(kClosingTag);
    block = std::string(kDeclaration) + "<WISPAccessGatewayParam>" +
            body.substr(innerStart + 1, innerEnd - innerStart - 1);
    return true;
}

void CWISPrUtil::ProcessXMLMessageUrl(std::string& block, const char* element)
{
    // "<element>" and "</element>" are built on the stack: this runs for every repaired element of
    // every message. No element of a message has a longer name than a tag name may have.
    const std::string_view name(element);
    if (name.size() > kLongestTagName) return;
    char openingText[kLongestTagName + 2] = "<";
    char closingText[kLongestTagName + 3] = "</";
    name.copy(openingText + 1, name.size());
    name.copy(closingText + 2, name.size());
    openingText[name.size() + 1] = '>';
    closingText[name.size() + 2] = '>';
    const std::string_view opening(openingText, name.size() + 2);
    const std::string_view closing(closingText, name.size() + 3);

    const size_t start = block.find(opening);
    if (start == std::string::npos) return;
    const size_t end = block.find(closing, start + opening.size());
    if (end == std::string::npos) return;
    const std::string_view segment = std::string_view(block).substr(start, end - start);
    if (segment.find("<![CDATA[") != std::string_view::npos || CWisprMessage::IsXMLEncoding(segment)) return;
    block.insert(end, "]]>");
    block.insert(start + opening.size(), "<![CDATA[");
}

bool CWISPrUtil::ProcessWisprMessage(std::string& block, int& code)
{
    for (const char* element : kRepairedElements) ProcessXMLMessageUrl(block, element);
    const std::string spaced = "xsi:noNamespace SchemaLocation";
    const size_t at = block.find(spaced);
    if (at != std::string::npos) block.replace(at, spaced.size(), "xsi:noNamespaceSchemaLocation");

    CWisprMessage& message = *m_pWisprMsg;
    if (message.Parser(block.c_str()) != 0 && message.ParserEx(block.c_str()) != 0) {
        m_bIsLoginOK = false;
        code = 0;
        return false;
    }
    code = message.GetResponseCode();
    CHttpAction& step = *m_pCurrentAction;
    auto nextGet = [&step](const std::string& url, int delay) {
        step.Clean();
        step.Url = url;
        step.Method = "GET";
        step.Delay = delay;
    };

    switch (message.GetMessageType()) {
    case CWisprMessage::EProxy:
        if (code == 200 || code == 0) {
            if (!CountStep(m_RedirectCount)) break;
            nextGet(message.GetFieldValueString("NextURL"), 0);
            return true;
        }
        m_bIsLoginOK = false;
        return false;
    case CWisprMessage::ERedirect:
        if (code == 200 || code == 0) {
            // A gateway that answers every login with its Redirect block again is a loop too.
            if (!CountStep(m_RedirectCount)) break;
            m_LoginUrl = message.GetFieldValueString("LoginURL");
            m_AbortLoginUrl = message.GetFieldValueString("AbortLoginURL");
            m_LogoffUrl = message.GetFieldValueString("LogoffURL");
            m_State = EDoingLogin;
            step.Clean();
            step.Url = m_LoginUrl;
            step.Method = "POST";
            step.Data = LoginBody();
            return true;
        }
        m_bIsLoginOK = false;
        return false;
    case CWisprMessage::EAuthenticationReply:
        m_IsWisprMode = true;
        if (code == 50 || code == 0) {
            m_State = ELogin;
            m_LogoffUrl = message.GetFieldValueString("LogoffURL");
            m_bIsLoginOK = true;
            return true;
        }
        m_bIsLoginOK = false;
        if (code == 201) {
            m_PollLoginResultUrl = message.GetFieldValueString("LoginResultsURL");
            if (m_PollLoginResultUrl.empty() || !CountStep(m_PollCount)) return false;
            nextGet(m_PollLoginResultUrl, message.GetFieldValueInt(std::string("Delay")));
            return true;
        }
        m_State = ELogin;
        return false;
    case CWisprMessage::EAuthenticationPollReply:
        if (code == 50 || code == 0) {
            m_LogoffUrl = message.GetFieldValueString("LogoffURL");
            m_State = ELogin;
            m_bIsLoginOK = true;
            return true;
        }
        m_bIsLoginOK = false;
        if (code == 201) {
            if (!CountStep(m_PollCount)) break;
            nextGet(m_PollLoginResultUrl, message.GetFieldValueInt(std::string("Delay")));
            return true;
        }
        return false;
    case CWisprMessage::ELogoffReply:
        if (code == 150 || code == 0) {
            m_State = ELogoff;
            m_bIsLoginOK = false;
            return true;
        }
        m_bIsLoginOK = true;
        return false;
    case CWisprMessage::EAbortLoginReply:
        m_bIsLoginOK = false;
        if (code == 50 || code == 151) {
            if (!CountStep(m_AbortCount)) break;
            return true;  // the current step is issued again
        }
        return false;
    default:
        return false;
    }
    code = -1;  // too many steps
    return false;
}

bool CWISPrUtil::ProcessHttpRedirect(const std::string&, std::string& address)
{
    address = m_pHttpClient->GetResponseHeaders()->GetHeaderValue("Location");
    if (!address.empty()) {
        cut(address, kLongestAddress);
        return true;
    }

    // A "Location:" line of the raw header block (only at the start of a line, so that
    // "Content-Location:" does not count).
    const std::string raw = m_pHttpClient->GetRawResponseHeaders();
    const std::string name = "Location:";
    for (size_t at = raw.find(name); at != std::string::npos; at = raw.find(name, at + 1)) {
        if (at != 0 && raw[at - 1] != '\n') continue;
        const size_t start = at + name.size();
        size_t end = raw.find("\r\n", start);
        if (end == std::string::npos) end = raw.find('\n', start);
        if (end != std::string::npos) {
            if (end - start > 1) {
                address = raw.substr(start, end - start);
                cut(address, kLongestAddress);
                return true;
            }
        } else if (start < raw.size()) {
            address = raw.substr(start);
            cut(address, kLongestAddress);
            return true;
        }
        break;
    }

    log("ProcessHttpRedirect()-------9\r\n");
    const std::string refresh = m_pHttpClient->GetResponseHeaders()->GetHeaderValue("Refresh");
    const size_t url = findIgnoringCase(refresh, "url=");
    if (url == std::string::npos) return false;
    address = refresh.substr(url + 4);
    cut(address, kLongestAddress);
    return true;
}

int CWISPrUtil::ProcessHTMLMetaTag(const std::string& body, std::string& address)
{
    if (body.empty() || !hasHtmlTag(body)) return -1;

    std::vector<std::string> metaTags;
    for (size_t open = body.find('<'); open != std::string::npos; open = body.find('<', open + 1)) {
        const size_t close = body.find('>', open + 1);
        if (close == std::string::npos) break;
        const std::string tag = body.substr(open, close + 1 - open);
        const std::string inner = tag.substr(1, tag.size() - 2);
        const auto blank = std::find_if(inner.begin(), inner.end(), isBlank);
        std::string name(inner.begin(), blank);
        cut(name, kLongestTagName);
        open = close;
        if (findIgnoringCase(name, "meta") != std::string::npos) metaTags.push_back(tag);
        if (findIgnoringCase(name, "body") != std::string::npos) break;
    }

    for (const std::string& tag : metaTags) {
        const size_t url = findIgnoringCase(tag, "url=");
        if (findIgnoringCase(tag, "refresh") == std::string::npos || url == std::string::npos) continue;
        const size_t start = url + 4;
        size_t end = tag.find(';', url + 3);
        if (end == std::string::npos) end = tag.find('"', start);
        if (end == std::string::npos) end = tag.find('\'', start);
        if (end == std::string::npos) end = tag.size() - 1;  // before the closing ">"
        address = tag.substr(start, end > start ? end - start : 0);
        cut(address, kLongestAddress);
        return 1;
    }
    return -1;
}

std::string CWISPrUtil::LoginBody() const
{
    std::string origin = m_ProbeUrl;
    if (origin.empty() || origin.back() != '/') origin += '/';
    std::string body = "button=Login&UserName=" + CHttpClient::UrlEncode(m_UserName) +
                       "&Password=" + CHttpClient::UrlEncode(m_Password) +
                       "&FNAME=0&OriginatingServer=" + CHttpClient::UrlEncode(origin);
    cut(body, kLongestLoginBody);
    return body;
}

bool CWISPrUtil::CountStep(int& count)
{
    if (++count <= MaxFollowedSteps) return true;
    log("CWISPrUtil: too many redirect, poll or abort steps\r\n");
    return false;
}

void CWISPrUtil::Fail(int code)
{
    m_bIsRunning = false;
    FlushStringLog();
    m_Observer.OnExecuteError(m_State, code);
}

void CWISPrUtil::Complete()
{
    m_bIsRunning = false;
    FlushStringLog();
    m_Observer.OnExecuteComplete(m_State);
}

void CWISPrUtil::GoOn()
{
    StartExecute(m_State);
    // A step that starts at once writes the log when its request has gone out; one that waits
    // first writes it now.
    if (m_pCurrentAction->Delay > 0) FlushStringLog();
    m_Observer.OnExecuteComplete(m_State);
}

void CWISPrUtil::EndStep()
{
    m_bStepEnded = true;
    if (m_StepTimer) m_StepTimer->invalidate();
    m_StepTimer.reset();
}

void CWISPrUtil::CancelTimers()
{
    EndStep();
    if (m_DelayTimer) m_DelayTimer->invalidate();
    m_DelayTimer.reset();
}
