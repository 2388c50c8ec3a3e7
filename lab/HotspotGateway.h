#pragma once

#include "Fake.h"
#include "HotspotGatewayPages.h"
#include "HttpServer.h"

#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace lab {

// The operator's hotspot gateway with its captive portal, on plain HTTP. It also plays the outside
// web server of the connectivity probe: GET kProbePath answers 404 while the internet is open and
// otherwise leads to the portal page (directly, or by an HTTP, meta-refresh or script redirect to
// kPortalPath), whose WISPr Redirect block names kLoginPath.
//
// POST kLoginPath checks the smart client's request (User-Agent "CDMA+WLAN", Content-Type
// "application/x-www-form-urlencoded", the form byte for byte, the deployment's originating
// server): a bad request is answered 400 without a WISPr block and its problem kept; a known
// account with its password gets the authentication reply 120/50 with a logoff address and opens
// the internet; anything else 120/100. While no account was added (the demo's gateway), every
// well-formed login with a password is let in. GET kLogoffPath and kLogoffReplyPath answer the logoff
// reply 130/150 and close the internet again.
//
// Scripted answers (server().enqueue) come first, so tests can play refusals, other message
// types, failures, redirects and transport failures. Settings "/hotspot/probeUrl",
// "/hotspot/originatingServer" and "/lab/hotspotGateway".
class HotspotGateway : public Fake {
public:
    static constexpr const char* kProbePath = "/ppp.png";
    static constexpr const char* kPortalPath = "/portal";
    static constexpr const char* kLoginPath = "/wispr/login";
    static constexpr const char* kLogoffPath = "/wispr/logoff";
    static constexpr const char* kLogoffReplyPath = "/wispr/logoff/reply";
    static constexpr const char* kOriginPath = "/origin";
    static constexpr const char* kUserAgent = "CDMA+WLAN";
    static constexpr const char* kFormContentType = "application/x-www-form-urlencoded";

    // How the probe is answered while the internet is closed.
    enum class PortalEntry { Page, HttpRedirect, MetaRefresh, ScriptRedirect };

    HotspotGateway();

    std::string name() const override;
    void addSettings(DeploymentSettings& settings) const override;

    HttpServer& server();
    const HttpServer& server() const;
    std::string probeUrl() const;
    std::string portalUrl() const;
    std::string loginUrl() const;
    std::string logoffUrl() const;
    std::string logoffReplyUrl() const;
    std::string originatingServer() const;

    // An account the gateway lets in: the realm-qualified user name and its password. Once one is
    // added, only added accounts get in.
    void addAccount(const std::string& userName, const std::string& password);
    void setPortalEntry(PortalEntry entry);
    void setPortalStyle(HotspotGatewayPages::Style style);

    bool internetOpen() const;
    void setInternetOpen(bool open);
    // Logins the gateway granted.
    int sessions() const;
    // Why login requests were turned away, oldest first.
    std::vector<std::string> loginProblems() const;

private:
    Answer probe();
    Answer portal();
    Answer login(const RecordedRequest& request);
    Answer logoff();

    mutable std::mutex mutex_;
    std::map<std::string, std::string> accounts_;
    PortalEntry entry_ = PortalEntry::Page;
    HotspotGatewayPages::Style style_ = HotspotGatewayPages::Style::Usual;
    bool internetOpen_ = false;
    int sessions_ = 0;
    std::vector<std::string> problems_;
    // Last: it stops (and its handlers end) before the state above goes.
    HttpServer server_;
};

} // namespace lab
