#pragma once

#include <optional>
#include <string>
#include <string_view>

class RoamingManagerDelegate;

// The international roaming manager, for now knowing no roaming network: no SSID is a roaming
// SSID, so no roaming login is ever up and a login is refused. It keeps the roaming state file
// ("roamingstate.plist" in Documents, an empty dictionary while no roaming login is up) and the
// time-card base (user default "timeBase").
class RoamingManager {
public:
    static RoamingManager& shardInstance();

    RoamingManager();
    RoamingManager(const RoamingManager&) = delete;
    RoamingManager& operator=(const RoamingManager&) = delete;

    // Not owned. On a roaming SSID the delegate would hear the roaming states at once.
    void setDelegate(RoamingManagerDelegate* delegate);
    RoamingManagerDelegate* delegate() const { return delegate_; }

    // Sets up the roaming paths and classifies the current SSID.
    void initialObjects();

    // False for every SSID: no roaming phone book or rules are known.
    bool isRoamingWISPrSSID(std::string_view ssid) const;
    // The SSID of the Wi-Fi interface, else the last one read (nothing before the first).
    std::optional<std::string> GetCurrentSSID();
    bool currentSSIDisRoaming();

    // Whether a roaming login is up: never.
    bool connected() const { return false; }
    // Seconds left on the roaming card; -1 while no roaming login is up.
    int timeLeft() const;
    std::optional<std::string> getTimeLeftString() const;
    // The time since the roaming login as "HH : MM : SS"; with no roaming login up, zero.
    std::string getLoginTimeString() const;

    // Refuses an SSID known to no roaming path with the alert "Login fails"; returns whether a
    // login was started.
    bool Login(const std::string& ssid, const std::string& userName, const std::string& password);

    // Ends the roaming login; with none up it only tells the delegate the logged-off state, the
    // connect face and an enabled dial button.
    void logoff();
    // Forgets the roaming login and saves the state.
    void resetVelantraRoamingState();
    // Writes "roamingstate.plist" atomically (empty while no roaming login is up) and the
    // time-card base ("0" without a roaming login) under "timeBase".
    bool saveState();

private:
    RoamingManagerDelegate* delegate_ = nullptr;
    std::optional<std::string> lastSSID_;
};
