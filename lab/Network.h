#pragma once

#include "PeerDevice.h"

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>

namespace lab {

class CardStore;
struct RecordedRequest;

// The operator's network as its gateways share it: a successful login at any gateway (the
// operator's portal, a roaming partner's, the engine's WISPr gateway) opens the internet for the
// device that made it, for every probe that asks, until that login ends. A session belongs to one
// device (see PeerDevice) and one gateway; a session that logs on with a time card uses the card's
// time (CardStore) and ends by itself when the card has none left. Nothing outlives the lab.
// Safe to use from every server thread.
class Network {
public:
    struct Session {
        std::string user;
        std::string card;  // the time card the session uses; empty for other accounts
    };

    explicit Network(std::shared_ptr<CardStore> cards);

    // The device a gateway request comes from (see PeerDevice).
    std::string deviceOf(const RecordedRequest& request);

    // `device` logged on at `gateway`: replaces its session there, if any.
    void open(const std::string& device, const std::string& gateway, Session session);
    // A logoff at `gateway` by `device`: ends its session there and the gateway's opening for
    // everyone; false when the device had no session there.
    bool close(const std::string& device, const std::string& gateway);
    // Ends every session at `gateway` and its opening for everyone.
    void closeAll(const std::string& gateway);

    // Whether the internet is open for `device`: a session at any gateway, or a gateway that
    // lets everyone through.
    bool isOpen(const std::string& device);
    std::optional<Session> session(const std::string& device, const std::string& gateway);
    // A gateway that lets every device through, as tests ask ("the internet is open").
    void setOpenToEveryone(const std::string& gateway, bool open);
    // Whether anyone is online at `gateway` (a session, or open to everyone); the user of its
    // latest session.
    bool anyoneOnlineAt(const std::string& gateway);
    std::string latestUserAt(const std::string& gateway);

private:
    using Key = std::pair<std::string, std::string>;  // device, gateway
    struct Entry {
        Session session;
        unsigned long order = 0;
    };
    // Ends the sessions whose card has no time left. Called with the lock held.
    void endSpentSessions();

    std::shared_ptr<CardStore> cards_;
    PeerDevice devices_;
    std::mutex mutex_;
    std::map<Key, Entry> sessions_;
    std::set<std::string> openToEveryone_;
    unsigned long opened_ = 0;
};

} // namespace lab
