#pragma once

#include "Fake.h"
#include "OperatorBooks.h"
#include "WisprGatewayRequest.h"

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace lab {

class LabCA;

// A hotspot gateway that speaks WISPr 1.0 over raw HTTP/1.0 (no chunked answers), on a plain and
// a TLS listener that share one state. Every request is recorded, then answered from the queue
// of scripted answers for its path, else by the stateful default:
// - any path but the ones below is the probe: while the internet is closed for the asking device
//   it answers as the probe style says (a page with the WISPr Redirect block; a 302 to "/portal";
//   a Refresh header to "/portal"; a meta refresh to "/portal"; a Proxy block whose NextURL is
//   "/portal"), and while the device is logged on at any gateway of the network (Network,
//   PeerDevice), the open internet page;
// - "/portal" answers the page with the Redirect block (LoginURL "/login", AbortLoginURL "/abort")
//   until the device's login succeeded;
// - "/login" (the form POST) checks UserName and Password against the accounts (with no account
//   added, any non-empty user name and password pass): an AuthenticationReply 50 with LogoffURL
//   "/logoff", or 201 with LoginResultsURL "/poll" and a Delay when polls are set, or the refusal
//   code (100 unless set) for other credentials;
// - "/poll" answers an AuthenticationPollReply 201 until the set number of polls was made, then 50
//   with LogoffURL; 100 when no login is pending;
// - "/logoff" ends the device's session with a LogoffReply 150; "/abort" ends a pending login with
//   an AbortLoginReply 151.
// The addresses in the blocks point at the plain listener, or at the TLS one for login, poll,
// logoff and abort when setLoginOverTls(true).
class WisprGateway : public Fake {
public:
    enum class ProbeStyle { WisprPage, Location, Refresh, MetaRefresh, Proxy };

    static constexpr const char* kPortalPath = "/portal";
    static constexpr const char* kLoginPath = "/login";
    static constexpr const char* kPollPath = "/poll";
    static constexpr const char* kLogoffPath = "/logoff";
    static constexpr const char* kAbortPath = "/abort";

    explicit WisprGateway(const LabCA& ca, const OperatorBooks& books = OperatorBooks());
    ~WisprGateway() override;

    // "wispr": the engine's probe address under "engine"/"probeUrl", and the host, port and base
    // URL of both listeners under "lab"/"wispr"/"http" and "https".
    std::string name() const override;
    void addSettings(DeploymentSettings& settings) const override;

    int port(bool tls) const;
    // "http://127.0.0.1:PORT" (or https) followed by `pathAndQuery`.
    std::string url(const std::string& pathAndQuery, bool tls = false) const;
    // The plain listener's address without a path, as the engine's probe address.
    std::string probeUrl() const;

    void addAccount(const std::string& user, const std::string& password);
    void setProbeStyle(ProbeStyle style);
    void setLoginOverTls(bool tls);
    // The login answers 201 and is decided by the `polls`-th poll; each 201 asks for `delaySeconds`.
    void setPendingPolls(int polls, int delaySeconds);
    void setRefusalCode(int code);
    // Whether anyone is logged on here, and the user of the latest session.
    bool loggedIn() const;
    std::string loggedInUser() const;

    // The next request for `path` (the target without its query) is answered with `parts` (one TLS
    // record each over TLS); no parts closes the connection unanswered.
    void enqueue(const std::string& path, std::vector<std::string> parts);
    void enqueue(const std::string& path, const std::string& response);
    // Requests for `path` (the target without its query) are recorded at once but wait for their
    // answer until releaseHeldAnswers() or stop(): a test sees the client between its request and
    // the answer.
    void holdAnswers(const std::string& path);
    void releaseHeldAnswers();

    std::vector<WisprGatewayRequest> requests() const;
    std::size_t requestCount() const;
    bool waitForRequests(std::size_t count, std::chrono::milliseconds limit) const;

    // Releases the held answers and stops both listeners; returns once all their threads are done.
    // Called by the destructor.
    void stop();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace lab
