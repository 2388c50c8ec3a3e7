#pragma once

#include "screen_fixture.h"

#include "ConfigStoreBuilder.h"
#include "LabCA.h"
#include "PartnerGateway.h"
#include "PhoneBookBuilder.h"
#include "WisprGateway.h"

#include <string>
#include <vector>

class RoamingManager;

namespace screen_test {

// The connection screen abroad: a partner gateway (the roaming library's path) and a WISPr gateway
// (the engine's path, through the engine's probe address), a phone book and configuration store in
// Documents whose partners for kLibrarySSID and kBothSSID are the partner gateway, and the bundle's
// rules file, which knows kEngineSSID and kBothSSID. The device joins an SSID before the screen
// opens, so that the manager's set-up classifies it; opening waits until the set-up's SSID
// patterns have arrived.
class RoamingTest : public ConnectionTest {
protected:
    static constexpr const char* kLibrarySSID = "Harbour-WiFi";
    static constexpr const char* kEngineSSID = "Nordhavn WiFi";
    static constexpr const char* kBothSSID = "Skarvent-Roam";
    // The partner's prefix before the realm-qualified name.
    static constexpr const char* kPartnerPrefix = "BRQ/";

    void SetUp() override;
    void TearDown() override;

    // A partner at the partner gateway for `ssid` (a phone-book pattern).
    seed::PhoneBookPartner partnerFor(const std::string& ssid);
    // Writes the phone book with `partners` (by default kLibrarySSID and kBothSSID) and the
    // configuration store into Documents.
    void writeRoamingDatabases(const std::vector<std::string>& partnerSSIDs = {kLibrarySSID, kBothSSID});
    // Joins `ssid`, opens the screen and types the mobile account.
    void openOn(const std::string& ssid, const std::string& account = kMobile);
    // Serves the main loop until the SSID patterns that `manager`'s last set-up reads have arrived,
    // then what their arrival queued.
    void waitForPatterns(const RoamingManager& manager);
    // initialObjects() on `manager`, then waitForPatterns().
    void setUpAndWait(RoamingManager& manager);
    // The device loses its Wi-Fi link, or joins `ssid`, as the shell's "ssid" command plays them.
    void dropWiFi();
    void join(const std::string& ssid);
    // Taps the dial button and serves what it queued.
    void dial();
    // A new process after a roaming login was saved: no login in memory, the state file as the last
    // run left it, and the screen opened again.
    void restartWithSavedLogin();
    // A new process on the Wi-Fi network `ssid`, on a copy of this one's container: the roaming
    // manager looks at the saved login afresh, as at any start, and the screen is opened again.
    void restartOn(const std::string& ssid);
    // "title / message" of every alert showing, oldest first.
    static std::vector<std::string> alerts();
    // Closes every alert showing.
    void closeAlerts();
    std::string face() const;

    lab::PartnerGateway partner;
    lab::WisprGateway wispr{lab::LabCA::shared()};

private:
    int restarts_ = 0;
};

}  // namespace screen_test
