#include "CHttpClient.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <vector>

#include "AddStringLog.h"
#include "AsciiCase.h"
#include "CHttpHeaderCollection.h"
#include "CTcpClientWithSSL.h"
#include "HttpUrlCoding.h"
#include "IHttpWebClientObserver.h"

namespace {

constexpr unsigned kLogLevel = 7;
constexpr unsigned kDumpLevel = 4;
constexpr const char* kMask = "******";

// Hides the secrets a request may carry from the log: the value of every form field named
// "password" (any case) and the text of every <key> element (a login digest).
std::string maskSecrets(std::string text)
{
    const std::string lower = asciiLowered(text);
    std::vector<std::pair<std::size_t, std::size_t>> spans;
    for (std::size_t at = lower.find("password="); at != std::string::npos; at = lower.find("password=", at + 1)) {
        const char before = at == 0 ? '&' : lower[at - 1];
        if (before != '&' && before != '?' && before != '\n') continue;
        const std::size_t start = at + 9;
        const std::size_t end = lower.find_first_of("&\r\n", start);
        spans.emplace_back(start, (end == std::string::npos ? lower.size() : end) - start);
    }
    for (std::size_t at = lower.find("<key>"); at != std::string::npos; at = lower.find("<key>", at + 1)) {
        const std::size_t start = at + 5;
        const std::size_t end = lower.find("</key>", start);
        spans.emplace_back(start, (end == std::string::npos ? lower.size() : end) - start);
    }
    // From the back, so that earlier spans keep their places.
    std::sort(spans.begin(), spans.end());
    for (auto span = spans.rbegin(); span != spans.rend(); ++span) text.replace(span->first, span->second, kMask);
    return text;
}

int defaultPort(int ssl)
{
    return ssl ? 443 : 80;
}

}  // namespace

CHttpClient::CHttpClient(IHttpWebClientObserver* observer)
    : m_Observer(observer)
    , m_Client(std::make_unique<CTcpClientWithSSL>())
    , m_pNotify(nullptr)
    , m_pOwner(nullptr)
    , m_RequestHeaders(std::make_unique<CHttpHeaderCollection>())
    , m_ResponseHeaders(std::make_unique<CHttpHeaderCollection>())
    , m_RequestUrl{}
    , m_ProxyAddr{}
    , m_ProxyPort(80)
    , m_RequestMessageLength(0)
    , m_PostBodyLength(0)
    , m_RequestSendPosition(0)
    , m_UseProxy(0)
    , m_HttpCode(200)
    , m_ReceiveHeaderOK(0)
    , m_ReceivedLength(0)
    , m_bExchangeRunning(false)
{
    m_Client->SetNotify(this);
}

CHttpClient::CHttpClient(HttpClientNotify notify, void* owner)
    : CHttpClient(static_cast<IHttpWebClientObserver*>(nullptr))
{
    m_pNotify = notify;
    m_pOwner = owner;
}

CHttpClient::~CHttpClient()
{
    // The transport goes first, without telling this half-destroyed client anything.
    m_Client->SetNotify(nullptr);
    m_Client.reset();
}

CHttpHeaderCollection* CHttpClient::GetRequestHeaders()
{
    return m_RequestHeaders.get();
}

CHttpHeaderCollection* CHttpClient::GetResponseHeaders()
{
    return m_ResponseHeaders.get();
}

int CHttpClient::GetHttpCode() const
{
    return m_HttpCode;
}

const char* CHttpClient::GetRequestUrl() const
{
    return m_RequestUrl;
}

std::string CHttpClient::GetRawResponseHeaders() const
{
    return m_RawResponseHeaders;
}

std::string CHttpClient::UrlEncode(const std::string& text)
{
    return urlencode(text.data(), static_cast<int>(text.size()));
}

int CHttpClient::ParserUrl(const char* url, int length, char* host, int hostSize, std::uint16_t& port, int& ssl)
{
    if (url == nullptr || host == nullptr || hostSize <= 0 || length <= 5) return -1;
    const std::string text(url, static_cast<std::size_t>(length));
    const std::size_t separator = text.find("://");
    if (separator == std::string::npos || separator == 0) return -1;
    const std::string scheme = text.substr(0, separator);
    if (scheme == "http") {
        ssl = 0;
    } else if (scheme == "https") {
        ssl = 1;
    } else {
        return -1;
    }

    const std::size_t start = separator + 3;
    const std::size_t pathStart = text.find_first_of("/\\", start);
    const std::string authority = text.substr(start, pathStart == std::string::npos ? std::string::npos
                                                                                      : pathStart - start);
    const std::size_t colon = authority.find(':');
    const std::string hostName = authority.substr(0, colon);
    if (hostName.size() >= static_cast<std::size_t>(hostSize)) return -1;
    long portNumber = 0;
    if (colon != std::string::npos) {
        const std::string digits = authority.substr(colon + 1);
        for (std::size_t i = 0; i < digits.size() && std::isdigit(static_cast<unsigned char>(digits[i])); ++i) {
            portNumber = portNumber * 10 + (digits[i] - '0');
            if (portNumber > 65535) return -1;
        }
    }
    std::memcpy(host, hostName.c_str(), hostName.size() + 1);
    port = static_cast<std::uint16_t>(portNumber == 0 ? defaultPort(ssl) : portNumber);
    return 0;
}

std::string CHttpClient::HostField(const char* host, std::uint16_t port, int ssl) const
{
    if (port == defaultPort(ssl)) return host;
    return std::string(host) + ":" + std::to_string(port);
}

int CHttpClient::GetRequestMessage(const char** message)
{
    m_RequestMessage.clear();
    m_RequestMessageLength = 0;
    if (message != nullptr) *message = m_RequestMessage.c_str();
    const char* separator = std::strstr(m_RequestUrl, "://");
    if (separator == nullptr) return 0;

    const char* target = m_RequestUrl;
    if (!m_UseProxy) {
        const char* path = std::strchr(separator + 3, '/');
        target = path != nullptr ? path : "/";
    }

    // The client's own fields, in the order of their names (as the caller's are kept); a caller's
    // field of the same name wins, and the client's are not kept for later requests.
    std::pair<const char*, std::string> own[6];
    std::size_t ownCount = 0;
    const auto addOwn = [&own, &ownCount](const char* name, std::string value) {
        own[ownCount++] = {name, std::move(value)};
    };
    const bool post = m_HttpMethod == "POST";
    addOwn("Accept", "*/*");
    addOwn("Connection", "close");
    if (post) {
        addOwn("Content-Length", std::to_string(m_PostBodyLength));
        addOwn("Content-Type", "text/xml;utf-8");
    }
    char host[EHostSize];
    std::uint16_t port = 0;
    int ssl = 0;
    if (ParserUrl(m_RequestUrl, static_cast<int>(std::strlen(m_RequestUrl)), host, sizeof host, port, ssl) == 0) {
        if (m_UseProxy) {
            addOwn("Host", std::string(m_ProxyAddr) + ":" + std::to_string(m_ProxyPort));
            addOwn("X-Online-Host", std::string(host) + ":" + std::to_string(port));
        } else {
            addOwn("Host", HostField(host, port, ssl));
        }
    }

    m_RequestMessage.reserve(256);
    m_RequestMessage.append(m_HttpMethod).append(" ").append(target).append(" HTTP/1.0\r\n");
    const auto appendField = [this](std::string_view name, const std::string& value) {
        m_RequestMessage.append(name).append(": ").append(value).append("\r\n");
    };
    auto caller = m_RequestHeaders->begin();
    const auto callerEnd = m_RequestHeaders->end();
    for (std::size_t next = 0; next < ownCount || caller != callerEnd;) {
        const int order = next == ownCount ? -1 : caller == callerEnd ? 1 : caller->first.compare(own[next].first);
        if (order <= 0) {
            appendField(caller->first, caller->second);
            ++caller;
            if (order == 0) ++next;
        } else {
            appendField(own[next].first, own[next].second);
            ++next;
        }
    }
    m_RequestMessage += "\r\n";

    m_RequestMessageLength = static_cast<int>(m_RequestMessage.size());
    if (message != nullptr) *message = m_RequestMessage.c_str();
    return m_RequestMessageLength;
}

void CHttpClient::ResetResponse()
{
    // An exchange still under way on this client is abandoned without a report.
    m_bExchangeRunning = false;
    m_Client->Close();
    m_ResponseHeaders->Clear();
    m_RawResponseHeaders.clear();
    m_ResponseParser.Reset();
    m_HttpCode = 0;
    m_ReceiveHeaderOK = 0;
    m_ReceivedLength = 0;
    m_RequestSendPosition = 0;
}

int CHttpClient::GetUrl(const char* url)
{
    if (url == nullptr) return -1;
    ResetResponse();
    std::snprintf(m_RequestUrl, sizeof m_RequestUrl, "%s", url);
    m_HttpMethod = "GET";
    m_PostBodyLength = 0;
    if (GetRequestMessage(nullptr) == 0) return -1;
    m_RequestMessage += "\r\n\r\n";
    m_RequestMessageLength = static_cast<int>(m_RequestMessage.size());
    m_Client->Reuse();
    return StartConnection();
}

int CHttpClient::PostUrl(const char* url, const char* body, int length)
{
    if (url == nullptr || length < 0 || length > EMaxPostBodyLength || (body == nullptr && length > 0)) return -1;
    ResetResponse();
    std::snprintf(m_RequestUrl, sizeof m_RequestUrl, "%s", url);
    m_HttpMethod = "POST";
    m_PostBodyLength = length;
    if (GetRequestMessage(nullptr) == 0) return -1;
    if (length > 0) m_RequestMessage.append(body, static_cast<std::size_t>(length));
    m_RequestMessage += "\r\n\r\n";
    m_RequestMessageLength = static_cast<int>(m_RequestMessage.size());
    return StartConnection();
}

int CHttpClient::StartConnection()
{
    int result = -1;
    if (m_UseProxy) {
        m_Client->SetUseSSL(false);
        result = m_Client->Connect(m_ProxyAddr, m_ProxyPort);
    } else {
        char host[EHostSize];
        std::uint16_t port = 0;
        int ssl = 0;
        if (ParserUrl(m_RequestUrl, static_cast<int>(std::strlen(m_RequestUrl)), host, sizeof host, port, ssl) != 0)
            return -1;
        m_Client->SetUseSSL(ssl != 0);
        result = m_Client->Connect(host, port);
    }
    m_bExchangeRunning = result == 0;
    return result;
}

void CHttpClient::OnSocketConnect()
{
    AddStringLog("connect ok\r\n", kLogLevel);
    if (m_Observer != nullptr) m_Observer->RequestBegin();
    OnSocketSend();
}

void CHttpClient::OnSocketSend()
{
    if (!m_bExchangeRunning) return;
    if (m_RequestSendPosition >= m_RequestMessageLength) {
        // The transport has sent the whole request: the console's lines are written while the
        // answer is awaited.
        FlushStringLog();
        return;
    }
    if (m_RequestSendPosition == 0) {
        AddStringLog(("\r\n" + maskSecrets(m_RequestMessage) + "\r\n").c_str(), kDumpLevel);
    }
    const int piece = std::min(m_RequestMessageLength - m_RequestSendPosition, static_cast<int>(ESendChunkSize));
    const int position = m_RequestSendPosition;
    m_RequestSendPosition += piece;
    if (m_Client->Write(m_RequestMessage.data() + position, piece) != 0) m_RequestSendPosition = position;
}

void CHttpClient::OnSocketReceive(const char* bytes, unsigned int count)
{
    if (!m_bExchangeRunning || bytes == nullptr || count == 0) return;
    m_ReceivedLength += count;
    if (m_ReceiveHeaderOK) {
        PassBody(bytes, static_cast<int>(count));
        return;
    }

    int bodyOffset = 0;
    switch (m_ResponseParser.Feed(bytes, static_cast<int>(count), bodyOffset)) {
        case CHttpResponseParser::ENeedMore:
            return;
        case CHttpResponseParser::EHeaderTooLong:
            AddStringLog("HTTP header block too long\r\n", kLogLevel);
            EndExchange(false);
            return;
        case CHttpResponseParser::EHeaderDone:
            break;
    }
    const std::string& block = m_ResponseParser.GetHeaderBlock();
    ParserHeaders(block);
    AddStringLog(("Get HTTP Headers\r\n" + std::string(block.c_str()) + "-------HTTP Header--------\r\n").c_str(), kLogLevel);
    m_ReceiveHeaderOK = 1;
    if (!m_bExchangeRunning || m_Observer == nullptr) return;
    const int bodyLength = static_cast<int>(count) - bodyOffset;
    if (bodyLength == 0) {
        AddStringLog("-------HTTP Body Length 0--------\r\n", kLogLevel);
        return;
    }
    PassBody(bytes + bodyOffset, bodyLength);
}

void CHttpClient::PassBody(const char* bytes, int count)
{
    if (m_Observer == nullptr) return;
    if (m_Observer->ReceiveNotify(bytes, 0, count) != 0) return;
    AddStringLog("-------HTTP Body Received Completed--------\r\n", kLogLevel);
    // The transport reports the close at once, which completes the exchange.
    m_Client->Close();
}

int CHttpClient::ParserHeaders(const std::string& headerBlock)
{
    m_ResponseHeaders->Clear();
    std::vector<std::string> cookies;
    const int result = CHttpResponseParser::ParseHead(headerBlock, m_HttpCode, *m_ResponseHeaders, cookies);
    if (result < 1) return result;
    m_RawResponseHeaders = headerBlock;
    for (const std::string& cookie : cookies) ProcessCookie(cookie.c_str());
    if (m_Observer != nullptr) m_Observer->ReceiveHeaders();
    return 1;
}

void CHttpClient::ProcessCookie(const char* /*value*/)
{
}

void CHttpClient::OnSocketClose()
{
    EndExchange(m_ReceiveHeaderOK != 0);
}

void CHttpClient::OnSocketError(int code)
{
    char text[64];
    std::snprintf(text, sizeof text, "socket error:%d\r\n", code);
    AddStringLog(text, kLogLevel);
    EndExchange(false);
}

void CHttpClient::EndExchange(bool completed)
{
    if (!m_bExchangeRunning) return;
    m_bExchangeRunning = false;
    // Closing an ended transport reports nothing more.
    m_Client->Close();
    if (m_Observer == nullptr) return;
    if (completed) {
        m_Observer->RequestCompleted();
    } else {
        m_Observer->RequestError();
    }
}

int CHttpClient::OnSocketVerifySSLCert(const t_SslCertData* cert)
{
    return m_Observer != nullptr ? m_Observer->VerifySSLCert(cert) : -1;
}

void CHttpClient::SetProxyInfo(const char* host, std::uint16_t port, int flag)
{
    if (flag == 1 && host != nullptr) {
        std::snprintf(m_ProxyAddr, sizeof m_ProxyAddr, "%s", host);
        m_ProxyPort = port;
    } else {
        m_ProxyAddr[0] = '\0';
        m_ProxyPort = 0;
    }
    m_UseProxy = flag == 1 ? 1 : 0;
}

bool CHttpClient::AddSslCertHashToTrustedList(const unsigned char* /*hash*/)
{
    return true;
}

void CHttpClient::Abort()
{
    m_Client->Close();
}

void CHttpClient::Reuse()
{
    m_bExchangeRunning = false;
    m_RequestHeaders->Clear();
    ResetResponse();
    m_HttpMethod.clear();
    m_RequestUrl[0] = '\0';
    m_RequestMessage.clear();
    m_RequestMessageLength = 0;
    m_PostBodyLength = 0;
    m_UseProxy = 0;
    m_ProxyAddr[0] = '\0';
    m_ProxyPort = 80;
    m_Client->SetNotify(nullptr);
    m_Client = std::make_unique<CTcpClientWithSSL>();
    m_Client->SetNotify(this);
}
