#pragma once

#include "Fake.h"
#include "HotspotGatewayPages.h"
#include "HttpServer.h"
#include "OperatorBooks.h"

#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace lab {

// The operator's hotspot gateway with its captive portal, on plain HTTP. It also plays the outside
// web server of the connectivity probe: GET kProbePath answers 404 while the internet is open for
// the asking device (a login of that device at any gateway of the network, see Network and
// PeerDevice) and otherwise leads to the portal page (directly, or by an HTTP, meta-refresh or
// script redirect to kPortalPath), whose WISPr Redirect block names kLoginPath.
//
// POST kLoginPath checks the smart client's request (User-Agent "CDMA+WLAN", Content-Type
// "application/x-www-form-urlencoded", the form byte for byte, the deployment's originating
// server): a bad request is answered 400 without a WISPr block and its problem kept; a known
// account with its password gets the authentication reply 120/50 with a logoff address and opens
// the internet for the device; anything else 120/100. While no account was added, every
// well-formed login with a password is let in; a gateway made with the operator's books (the
// lab's) checks a time card ("CH…@realm", "W…@realm") against the card store instead: known, its
// password, not expired, time left, not in use by another device. The session then uses the
// card's time. GET kLogoffPath and kLogoffReplyPath answer the logoff reply 130/150 and end the
// device's session.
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

    // A gateway with books of its own.
    HotspotGateway();
    // One of the operator's gateways: its sessions are in the operator's network and it checks
    // time cards against the operator's card store.
    explicit HotspotGateway(const OperatorBooks& books);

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

    // Whether anyone is online at this gateway.
    bool internetOpen() const;
    // Open: every device is let through; closed: every session here ends.
    void setInternetOpen(bool open);
    // Logins the gateway granted.
    int sessions() const;
    // Why login requests were turned away, oldest first.
    std::vector<std::string> loginProblems() const;

private:
    HotspotGateway(const OperatorBooks& books, bool checksCards);
    Answer probe(const RecordedRequest& request);
    Answer portal();
    Answer login(const RecordedRequest& request);
    Answer logoff(const RecordedRequest& request);
    // Whether the login of `userName` with `password` by `device` is let in; `card` gets the time
    // card it uses. Called with the lock held.
    bool admits(const std::string& device, const std::string& userName, const std::string& password, std::string& card) const;

    const std::shared_ptr<CardStore> cards_;
    const std::shared_ptr<Network> network_;
    const bool checksCards_;
    mutable std::mutex mutex_;
    std::map<std::string, std::string> accounts_;
    PortalEntry entry_ = PortalEntry::Page;
    HotspotGatewayPages::Style style_ = HotspotGatewayPages::Style::Usual;
    int sessions_ = 0;
    std::vector<std::string> problems_;
    // Last: it stops (and its handlers end) before the state above goes.
    HttpServer server_;
};

} // namespace lab
