#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "CHttpResponseParser.h"
#include "MTcpSocketObserver.h"

class CHttpHeaderCollection;
class CTcpClient;
class IHttpWebClientObserver;

using HttpClientNotify = void (*)(int, int, int, void*);

// The engine's HTTP/1.0 client: one GET or POST at a time to an http or https URL over a
// CTcpClientWithSSL, with "Connection: close". It writes the request itself, reads the status line
// and the header block of the response and hands every body byte to its observer, which says when
// the body is complete. It follows no redirects, keeps no cookies, decodes no chunked bodies and
// has no time-out of its own.
//
// The request is written as: the request line, the header fields in byte order of their names
// (the caller's request headers, then Host, Accept and Connection, and for a POST Content-Length
// and Content-Type, where a name the caller gave keeps the caller's value), a blank line, the
// body (POST), and four more bytes "\r\n\r\n".
class CHttpClient : public MTcpSocketObserver {
public:
    enum {
        EUrlSize = 4096,
        EHostSize = 256,
        // A POST body may take the request buffer of 1 MiB less 16 KiB.
        EMaxPostBodyLength = 1048576 - 16384,
        ESendChunkSize = 2048,
    };

    explicit CHttpClient(IHttpWebClientObserver* observer);
    // A client without observer; the callback and the user pointer are kept and never used.
    CHttpClient(HttpClientNotify notify, void* owner);
    virtual ~CHttpClient();
    CHttpClient(const CHttpClient&) = delete;
    CHttpClient& operator=(const CHttpClient&) = delete;

    void OnSocketConnect() override;
    void OnSocketReceive(const char* bytes, unsigned int count) override;
    void OnSocketClose() override;
    void OnSocketSend() override;
    void OnSocketError(int code) override;
    int OnSocketVerifySSLCert(const t_SslCertData* cert) override;

    // Writes the request's head for the current method and URL into the request message and
    // returns its length (0 when the URL has no "://"); `message` points at the whole request.
    virtual int GetRequestMessage(const char** message);
    // Reads a complete header block into the status and the response headers and tells the
    // observer (ReceiveHeaders). Returns as CHttpResponseParser::ParseHead.
    virtual int ParserHeaders(const std::string& headerBlock);
    // Called with the value of every "Set-Cookie" header; keeps nothing here.
    virtual void ProcessCookie(const char* value);

    // Start a GET or a POST: 0 when the connection attempt started, -1 otherwise (nothing is then
    // reported to the observer).
    int GetUrl(const char* url);
    int PostUrl(const char* url, const char* body, int length);

    // Owned by the client. Request headers set before GetUrl or PostUrl go with the request.
    CHttpHeaderCollection* GetRequestHeaders();
    CHttpHeaderCollection* GetResponseHeaders();
    // 200 after construction, 0 while a request runs, -1 when the status line does not begin with
    // "HTTP".
    int GetHttpCode() const;
    const char* GetRequestUrl() const;
    std::string GetRawResponseHeaders() const;

    static std::string UrlEncode(const std::string& text);
    // Splits an http or https URL: the host (refused when it does not fit `hostSize` with its
    // end), the port (the scheme's default when none is given), and 1 in `ssl` for https.
    // -1 for another scheme, a URL of 5 characters or fewer, or a port above 65535.
    static int ParserUrl(const char* url, int length, char* host, int hostSize, std::uint16_t& port, int& ssl);

    // Flag 1 sends later requests through the proxy at `host` and `port`; anything else turns the
    // proxy off.
    void SetProxyInfo(const char* host, std::uint16_t port, int flag);
    // Accepted and not kept.
    bool AddSslCertHashToTrustedList(const unsigned char* hash);
    // Closes the connection; the observer hears the end as from the server.
    void Abort();
    // Forgets the request, the response and the proxy, and starts over with a fresh transport.
    void Reuse();

private:
    void ResetResponse();
    int StartConnection();
    // Ends the exchange once: RequestCompleted when `completed`, else RequestError.
    void EndExchange(bool completed);
    void PassBody(const char* bytes, int count);
    std::string HostField(const char* host, std::uint16_t port, int ssl) const;

    IHttpWebClientObserver* m_Observer;
    std::unique_ptr<CTcpClient> m_Client;
    HttpClientNotify m_pNotify;
    void* m_pOwner;
    std::unique_ptr<CHttpHeaderCollection> m_RequestHeaders;
    std::unique_ptr<CHttpHeaderCollection> m_ResponseHeaders;
    char m_RequestUrl[EUrlSize];
    char m_ProxyAddr[EHostSize];
    std::string m_HttpMethod;
    std::string m_RequestMessage;
    CHttpResponseParser m_ResponseParser;
    std::uint16_t m_ProxyPort;
    int m_RequestMessageLength;
    // The body length of the POST being written.
    int m_PostBodyLength;
    int m_RequestSendPosition;
    int m_UseProxy;
    int m_HttpCode;
    int m_ReceiveHeaderOK;
    std::uint64_t m_ReceivedLength;  // every byte of the exchange, headers included
    std::string m_RawResponseHeaders;
    // An exchange started and has not ended yet.
    bool m_bExchangeRunning;
};
