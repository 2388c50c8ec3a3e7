#pragma once

#include "BRQObject.h"
#include "BRQOnlineCheckResult.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class BRQLoginCollectedInfo;
class BRQPageResult;
class BRQPhoneBookDbRecord;
class BRQWISPrActivateResponse;
class BRQWISPrLoginRequest;
class BRQWISPrLoginResponse;
class BRQWISPrResponse;

// The roaming library's WISPr 1.0 smart client. For one SSID, user name and password it checks
// whether the internet is already open, finds the partner gateway's login address by following its
// WISPr messages and portal redirects, posts the partner's login template, waits out the gateway's
// authentication polls and saves the session for a later logoff. Everything runs synchronously on
// the calling thread; results are the library's codes (BriscaResultCode).
//
// The facade makes one client per login. restTimeoutValue is the login's time budget: each
// activation, login, redirect and poll fetch gets what is left of it.
class BRQWISPr : public BRQObject {
public:
    // Waits `seconds` between two authentication polls; the default sleeps the calling thread.
    using PollWait = std::function<void(int seconds)>;

    static constexpr int kMaximumRecursiveTimes = 10;  // activation steps
    static constexpr int kMaximumPolls = 5;
    static constexpr int kMaximumRedirects = 10;       // redirects after the login POST, on logoff
    static constexpr int kCheckTimeout = 20;           // seconds of an internet check
    static constexpr int kPostWithVisitPageCustomer = 5577;
    static constexpr const char* kAirportSSID = "NRT-AIRPORT";
    static constexpr const char* kCheckUserAgent = "brisca";
    static constexpr const char* kAbortUnsupported = "unsupport";

    // initWithTimeout: both the login budget and the limit of each logoff and abort fetch.
    explicit BRQWISPr(int timeout);
    ~BRQWISPr();
    BRQWISPr(const BRQWISPr&) = delete;
    BRQWISPr& operator=(const BRQWISPr&) = delete;

    void setPollWait(PollWait wait) { pollWait_ = std::move(wait); }

    // The whole login: 0; 1040 the internet is already open; 1023 no login address; 100, 102, 255
    // refused by the gateway; 1025 an unusable or unexpected reply; 1000 no reply after the POST;
    // 1028 an argument missing; a phone-book code when the SSID's partner cannot be read.
    int loginNetwork(const std::string& ssid, const std::string& userName, const std::string& password,
                     BRQLoginCollectedInfo* collectedInfo);
    // Logoff with the saved session: 0 (answered 150, session cleared); 1000 no session or another
    // answer; 1024 the session has no logoff address.
    int logoff();
    // Abort of the login that ran on this object: 0 (151), 50, 255, 1000 or 1027.
    int abortLogin();

    int getActivateResponse(std::unique_ptr<BRQWISPrActivateResponse>* response, const BRQPhoneBookDbRecord* record,
                            BRQLoginCollectedInfo* collectedInfo);
    int doActivateRecursiveToGetResponse(std::unique_ptr<BRQWISPrActivateResponse>* response,
                                         const std::string& userAgent, const std::string& url,
                                         BRQLoginCollectedInfo* collectedInfo);
    int getLoginResponse(std::unique_ptr<BRQWISPrLoginResponse>* response, const BRQWISPrLoginRequest* request,
                         const BRQPhoneBookDbRecord* record);
    // The login body: the partner's template filled once with the user name (decorated as the
    // partner asks), the password, the partner protocol's values and the originating page, each
    // percent-encoded.
    int buildLoginParameters(std::string* body, const BRQWISPrLoginRequest* request, const BRQPhoneBookDbRecord* record);
    // The values a partner protocol adds after the password: for "PCCW" the login address's UURL,
    // OS and SC and the time followed by its MA, UI and RN; none for other partners.
    int filterParameter(std::vector<std::string>* protocolValues, const std::string& loginURL,
                        const BRQPhoneBookDbRecord* record);
    int parseWISPrResponse(std::unique_ptr<BRQWISPrResponse>* response, const std::string& block,
                           const std::string& baseURL);

    static std::string getTagValue(const std::string& text, const std::string& tag, const std::string& attribute);
    static std::string getAbsoluteUrl(const std::string& url, const std::string& base);
    static int getMessageType(const std::string& text);
    // Takes the seconds since connectionStartTime off the budget.
    void getConnectionPireod();

    // The address a portal page sends the browser on to: a location meta, else a refresh meta, both
    // looked for with the page's comments removed, else a window.location assignment anywhere.
    static std::string diggRedirectUrl(const std::string& page);
    static std::string diggRedirectUrlByLocation(const std::string& page);
    static std::string diggRedirectUrlByRefresh(const std::string& page);
    static std::string diggRedirectUrlByJavaScript(const std::string& page);
    // The page without its comments, as BRQCommentRemover takes them out.
    static std::string deleteCommentMessageFormUrl(const std::string& page);

    static BRQOnlineCheckResult isInternetOnline(const std::string& ssid);
    static BRQOnlineCheckResult checkInternetWithField(const std::string& page, const std::string& keyword,
                                                       const std::string& userAgent);
    static BRQOnlineCheckResult checkInternetNRTAirport(const std::string& ssid);
    // The network-code check: the subscriber number into `msisdn` (empty without one); the
    // answer's status code.
    static int getMSISDN(std::string* msisdn);
    static bool isRoaming();

    int restTimeoutValue() const { return restTimeoutValue_; }
    int logoffTimeoutValue() const { return logoffTimeoutValue_; }
    double connectionStartTime() const { return connectionStartTime_; }
    int recursiveTimes() const { return recursiveTimes_; }
    const std::optional<std::string>& abortLoginURL() const { return abortLoginURL_; }
    const BRQPhoneBookDbRecord* mCustomerInfo() const { return mCustomerInfo_.get(); }

private:
    struct BlockAddresses;

    BlockAddresses readActivationBlock(const std::string& block, const std::string& base,
                                       BRQLoginCollectedInfo* collectedInfo) const;
    std::unique_ptr<BRQWISPrActivateResponse> activationRecord(const BlockAddresses& addresses,
                                                               const std::string& block);
    // Follows the redirects of a page without WISPr block with GETs until one has a block:
    // false when an answer has neither block nor redirect, or after kMaximumRedirects.
    bool followRedirectsToBlock(BRQPageResult& page, std::string& address, const std::string& userAgent,
                                bool budgeted);
    // One BRQVisitPageEx exchange; a budgeted one (activation, login, redirect, poll) takes its
    // time off restTimeoutValue.
    BRQPageResult fetchWithVisitPageEx(const std::string& address, const std::string& userAgent, int timeout,
                                       bool budgeted, const std::optional<std::string>& postBody = std::nullopt);
    void waitBeforePoll(int seconds) const;
    static std::string partnerUserName(const BRQWISPrLoginRequest& request, const BRQPhoneBookDbRecord& record);

    int restTimeoutValue_;
    int logoffTimeoutValue_;
    double connectionStartTime_ = 0;
    int recursiveTimes_ = 0;
    std::optional<std::string> abortLoginURL_;
    std::unique_ptr<BRQPhoneBookDbRecord> mCustomerInfo_;
    PollWait pollWait_;
};
