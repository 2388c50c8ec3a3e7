#pragma once

#include "CertificateFiles.h"
#include "Fake.h"
#include "HttpServer.h"
#include "OperatorBooks.h"

#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace lab {

// A roaming partner's hotspot gateway and its captive portal, as a WISPr 1.0 smart client meets
// them. Its sessions are in the operator's network (Network, PeerDevice): a device's login here
// opens the internet for that device's probes everywhere, and a login elsewhere opens this
// gateway's check page. Its stateful default, until the asking device is online:
//   GET  kCheckPath    302 to kPortalPath (online: 200 with kOnlineKeyword in the title)
//   GET  kPortalPath   an HTML page whose meta refresh leads to kGatewayPath
//   GET  kGatewayPath  an HTML page with an initial-redirect WISPr block (100) inside a comment,
//                      naming kLoginPath (with a query) as LoginURL and kAbortPath as AbortLoginURL
//   POST kLoginPath    checks the form's UserName and Password against the credentials: refused
//                      with 100; accepted with 50 (LogoffURL kLogoffPath) or, while polls are
//                      configured, with 201 (LoginResultsURL kPollPath, the poll delay)
//   GET  kPollPath     140 with 201 until the configured number of polls is reached, then 50
//   GET  kLogoffPath   130 with 150; the device's session ends
//   GET  kAbortPath    150 with 151
// Every answer can be scripted per test through server().enqueue. Settings under
// "/lab/partnerGateway".
class PartnerGateway : public Fake {
public:
    static constexpr const char* kCheckPath = "/check";
    static constexpr const char* kPortalPath = "/portal";
    static constexpr const char* kGatewayPath = "/gateway";
    static constexpr const char* kLoginPath = "/login";
    static constexpr const char* kLoginResultPath = "/login-result";
    static constexpr const char* kPollPath = "/poll";
    static constexpr const char* kLogoffPath = "/logoff";
    static constexpr const char* kAbortPath = "/abort";
    static constexpr const char* kOnlineKeyword = "PARTNER ONLINE";
    static constexpr const char* kLocationName = "Harbour Pier 3";

    explicit PartnerGateway(const OperatorBooks& books = OperatorBooks());
    // HTTPS with the given leaf certificate (see LabCA).
    explicit PartnerGateway(const CertificateFiles& leaf, const OperatorBooks& books = OperatorBooks());

    std::string name() const override;
    void addSettings(DeploymentSettings& settings) const override;

    std::string url(const std::string& pathAndQuery) const;
    // The login address the gateway's WISPr block names.
    std::string loginUrl() const;

    // The credentials the login accepts (the form's values after decoding).
    void setCredentials(std::string userName, std::string password);
    // How many polls are answered, the last with 50 (0: the login POST answers 50 itself).
    void setPolls(int polls);
    // The Delay of each 201 answer.
    void setPollDelay(int seconds);
    // Answers the login POST with a 302 to kLoginResultPath, which carries the reply.
    void setLoginRedirected(bool redirected);
    // The response code of an accepted login instead of 50 or 201 (102, 255, ...).
    void setLoginResponseCode(std::optional<int> code);

    // Whether anyone is logged on here.
    bool loggedIn() const;
    // Logged in: every device is online here; logged out: every session here ends.
    void setLoggedIn(bool loggedIn);
    // The form of the latest login POST, decoded; nothing before one.
    std::optional<std::map<std::string, std::string>> lastLoginForm() const;
    int pollsServed() const;

    HttpServer& server();

    static std::string wisprBlock(const std::map<std::string, std::string>& elements);
    // The fields of a form-encoded text ("+" and "%XX" decoded).
    static std::map<std::string, std::string> decodeForm(const std::string& body);

private:
    void addRoutes();
    Answer checkPage(const RecordedRequest& request) const;
    Answer loginReply(const RecordedRequest& request);
    Answer loginOutcome(const RecordedRequest& request);
    Answer pollReply(const RecordedRequest& request);
    Answer logoffReply(const RecordedRequest& request);

    const std::shared_ptr<Network> network_;
    mutable std::mutex mutex_;
    std::string userName_ = "traveller@velantra";
    std::string password_ = "secret";
    int polls_ = 0;
    int pollsServed_ = 0;
    int pollDelay_ = 0;
    bool loginRedirected_ = false;
    std::optional<int> loginResponseCode_;
    // The user name of the accepted login whose outcome is still to come.
    std::string acceptedUser_;
    std::optional<std::map<std::string, std::string>> lastLoginForm_;
    HttpServer server_;
};

} // namespace lab
