#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>

#include "CAsyncObject_IOS.h"
#include "IHttpWebClientObserver.h"
#include "MProtocolObserver.h"

class CHashMap;
class CHttpClient;
class CProtocolParser;
struct CHttpAction;

// The engine's client of the management server. Each request is a small XML document after
// "action=NN" (the two-digit action number), posted over a fresh CHttpClient to the server URL
// with "User-Agent: PelorusConnection"; the reply is read by a CProtocolParser and the outcome
// goes to the observer (see MProtocolObserver for the results). One request at a time: a request
// made while another is queued or running is dropped without a report. There is no time-out: a
// request ends when the server closes, the body is complete or the transport fails.
class CProtocolImpl : public IHttpWebClientObserver, public CAsyncObject {
public:
    enum {
        ETextSize = 256,         // names, ids, keys: at most 255 characters are kept
        EUrlSize = 4096,         // the server URL: at most 4095 characters
        EHttpBodySize = 32768,   // a reply body must fit with a byte to spare
    };

    explicit CProtocolImpl(MProtocolObserver& observer);
    ~CProtocolImpl() override;
    CProtocolImpl(const CProtocolImpl&) = delete;
    CProtocolImpl& operator=(const CProtocolImpl&) = delete;

    // Creates the reply parser and a first HTTP client; called once before any request.
    void Initialize();

    void SetUserName(const std::string& name);
    void SetProfileID(const std::string& profileId);
    void SetSSID(const std::string& ssid);
    void SetMACAddress(const std::string& address);
    void SetUpgradeServer(const std::string& url);
    void SetMD5Key(const std::string& key);

    // Action 1: the login digest and the user name; a successful reply's session id is kept and
    // sent by every later request.
    void UserLogin();
    // Action 2.
    void SoftwareRegister();
    // Action 4.
    void Heartbeat(int type);
    // Action 5.
    void GetProfile();
    // Sends nothing.
    void PushlLog();
    // Action 7.
    void UpdateUserInfo(const std::string& name, const std::string& sex, const std::string& telephone,
                        const std::string& phone, const std::string& age, const std::string& email);
    // Action 8 for type 0 (application, EUpgradeApp) or 1 (configuration, EUpgradeAppConfig); the
    // version is kept, not sent. Another type sends an empty `type` and leaves the state as it is.
    void CheckUpgradeVersion(int type, std::uint32_t version);
    void CheckAppVersion(std::uint32_t version);
    void CheckAppConfigVersion(std::uint32_t version);

    // Queues "action=NN" + `xml` for the next pass of the run loop; dropped while a request is
    // queued or running.
    virtual void SendAction(int action, const std::string& xml);

    std::uint32_t GetCurrentVersion() const;
    // The parser's tables, filled by the last reply of that kind.
    CHashMap* GetProfileMsg() const;
    CHashMap* GetUpgradeMsg() const;
    CHashMap* GetPushMessage() const;
    // The session id kept from the last successful login.
    const std::string& GetSessionID() const;
    bool IsRunning() const;

    // The login digest: the MD5 of the key followed by the user name, cut to 255 bytes, as 32
    // lower-case hexadecimal digits.
    static std::string LoginDigest(const std::string& key, const std::string& userName);

    // IHttpWebClientObserver
    void RequestBegin() override;
    void ReceiveHeaders() override;
    int ReceiveNotify(const char* bytes, int offset, int length) override;
    void RequestCompleted() override;
    void RequestError() override;
    // 1: the transport has already checked the server's certificate and host name.
    int VerifySSLCert(const t_SslCertData* cert) override;

protected:
    void OnRun() override;

private:
    // The reply's outcome for the observer.
    int ReadReply();
    // Ends the request: not running, its log lines written, the outcome reported.
    void Report(int result);
    // "<?xml ...?>\r\n<message>\r\n", the elements one a line, "</message>" (+ "\r\n").
    static std::string Document(std::initializer_list<std::pair<const char*, std::string>> elements,
                                bool lastLineBreak = true);

    TOperationState m_State;
    std::unique_ptr<CHttpClient> m_HttpRequest;
    std::unique_ptr<CProtocolParser> m_Parser;
    std::string m_UserName;
    std::string m_SessionID;
    std::string m_ProfileID;
    std::string m_SSID;
    std::string m_MACAddress;
    std::string m_UpgradeServerUrl;
    std::string m_MD5Key;
    MProtocolObserver& m_Observer;
    std::string m_HttpBody;
    // The reply did not fit the body buffer.
    bool m_bBodyOverflow;
    // The reply's announced length, when it announced one.
    bool m_bHasContentLength;
    std::uint64_t m_ContentLength;
    std::uint32_t m_CurrentVersion;
    // True from the moment a request is queued until its end.
    bool m_IsRunning;
    // The action number of the request in flight.
    int m_Action;
    std::unique_ptr<CHttpAction> m_pHttpAction;
};
