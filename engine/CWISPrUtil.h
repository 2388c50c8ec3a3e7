#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "CAsyncObject_IOS.h"
#include "CHttpAction.h"
#include "IHttpWebClientObserver.h"
#include "IWISPrObserver.h"
#include "TExecuteState.h"

class CHttpClient;
class CWisprMessage;

namespace fnd {
class Timer;
}

// The WISPr 1.0 smart client for one gateway at a time: fetches the probe page, follows
// Location / Refresh / meta-refresh redirects and Proxy hops to the gateway's WISPr block,
// posts the login form, polls a pending authentication, keeps the logoff address and logs off.
// Every request is one step, started from the caller's run loop and carried by a fresh
// CHttpClient. Redirects (Location, Refresh, meta refresh, Proxy hops and the login forms that
// Redirect blocks name, counted together), polls and abort replies are followed at most 16 times
// each, a reply body longer than 512 KiB fails its step, and a step that has not ended after 120
// seconds fails.
class CWISPrUtil : public IHttpWebClientObserver, public CAsyncObject {
public:
    static constexpr int MaxFollowedSteps = 16;
    static constexpr double StepTimeout = 120.0;
    static constexpr std::size_t MaxBodySize = 512 * 1024;

    explicit CWISPrUtil(IWISPrObserver& observer);
    ~CWISPrUtil() override;
    CWISPrUtil(const CWISPrUtil&) = delete;
    CWISPrUtil& operator=(const CWISPrUtil&) = delete;

    // Starts a login at the probe address, which is also the login form's originating server (an
    // empty address fails at the first request); false while an exchange runs.
    virtual bool Login(const char* user, const char* password, const char* probeUrl);
    // Logs off through the kept logoff address; false, ending in ELogoff with no request, when
    // there is none. Replaces whatever step was under way.
    virtual bool Logoff();
    // Keeps `logoffUrl` as the logoff address and logs off through it; false when it is empty.
    virtual bool Logoff(const char* logoffUrl);

    TExecuteState GetState() const;
    bool IsLoginOK() const;
    bool IsRunning() const;
    bool IsWisprMode() const;
    std::string GetLogoffURL() const;
    std::string GetCurrentURL() const;
    void SetUserInfo(const char* user, const char* password);

    // Stores the state and has the prepared step run from the run loop (after its Delay).
    virtual bool StartExecute(TExecuteState state);

    // IHttpWebClientObserver
    void RequestBegin() override;
    void ReceiveHeaders() override;
    int ReceiveNotify(const char* bytes, int offset, int length) override;
    void RequestCompleted() override;
    void RequestError() override;
    int VerifySSLCert(const t_SslCertData* cert) override;

protected:
    // Cuts the WISPAccessGatewayParam block out of a page into a document of its own.
    virtual bool GetWisprMessage(const std::string& body, std::string& block);
    virtual void ProcessResponse();
    virtual bool ProcessWisprMessage(std::string& block, int& code);
    virtual bool ProcessHttpRedirect(const std::string& body, std::string& address);
    virtual int ProcessHTMLMetaTag(const std::string& body, std::string& address);
    // Wraps the text of `element` in CDATA unless it is CDATA or holds XML entities already.
    virtual void ProcessXMLMessageUrl(std::string& block, const char* element);
    virtual bool IsWiprMessage(const std::string& body);
    void OnRun() override;
    virtual void ProcessResponseImpl();

private:
    // Ends the exchange: clears the running flag, then reports. Each report ends a step, so the
    // step's log lines are written first.
    void Fail(int code);
    void Complete();
    // Runs the step that was prepared next and reports the one that ended.
    void GoOn();
    // Counts one more followed step of a kind; false past the limit.
    bool CountStep(int& count);
    void EndStep();
    void CancelTimers();
    std::string LoginBody() const;

    std::string m_UserName;
    std::string m_Password;
    bool m_bIsLoginOK = false;
    bool m_bIsRunning = false;
    std::string m_ProbeUrl;
    std::string m_LogoffUrl;
    std::string m_LoginUrl;
    std::string m_PollLoginResultUrl;
    std::string m_AbortLoginUrl;
    bool m_IsWisprMode = false;
    TExecuteState m_State = EIdle;
    IWISPrObserver& m_Observer;
    std::unique_ptr<CWisprMessage> m_pWisprMsg;
    std::unique_ptr<CHttpClient> m_pHttpClient;
    std::string m_HttpBody;
    // The reply went on past MaxBodySize; reading stopped there.
    bool m_bBodyTooLong = false;
    unsigned m_ContentLength = 0;
    std::unique_ptr<CHttpAction> m_pCurrentAction;

    // The current client's exchange has ended (or was replaced); its later calls are ignored.
    bool m_bStepEnded = true;
    int m_RedirectCount = 0;
    int m_PollCount = 0;
    int m_AbortCount = 0;
    std::shared_ptr<fnd::Timer> m_DelayTimer;
    std::shared_ptr<fnd::Timer> m_StepTimer;
};
