// Every way a login ends, at the operator's hotspot or at a partner's abroad, leaves the connection
// screen's fields as an ordinary logoff does: the current account, its home area and, for a mobile
// number of the operator, the dynamic-password button.

#include "roaming_fixture.h"

#include "Clock.h"
#include "RoamingManager.h"
#include "VelantraWifi.h"
#include "ZentravoViewController.h"

#include <ostream>

namespace screen_test {
namespace {

RoamingManager& manager() { return RoamingManager::shardInstance(); }
VelantraWifi& wifi() { return VelantraWifi::shareWifiManager(); }

class LoginEndTest;

struct LoginEnd {
    const char* name;
    const char* ssid;
    void (LoginEndTest::*end)();
};

void PrintTo(const LoginEnd& c, std::ostream* os) { *os << c.name; }

class LoginEndTest : public RoamingTest, public ::testing::WithParamInterface<LoginEnd> {
public:
    static constexpr const char* kPartnerSSID = kLibrarySSID;

    void hotspotLogoff() { dialAndWait(); }

    // Three ticks away from the SSID, then the device joins it again.
    void watchAway() {
        const std::string ssid = GetParam().ssid;
        setSSID("Elsewhere");
        tick(3);
        settle();
        setSSID(ssid);
        tick();
    }

    // The probe meets the portal's page: the login is gone at the gateway.
    void portalPage() {
        gateway.setInternetOpen(false);
        wifi().setCheckNetFailesTimes(0);
        wifi().checkNetworkConnected();
        ASSERT_TRUE(spinUntil([] { return !wifi().connected(); }));
    }

    // A failed probe that decides: the screen hears "offline" and drops the login.
    void probeFailure() {
        gateway.server().enqueue("GET", "/ppp.png", lab::Answer::make(503, "busy"));
        wifi().setCheckNetFailesTimes(2);
        wifi().checkNetworkConnected();
        ASSERT_TRUE(spinUntil([] { return !wifi().connected(); }));
    }

    void roamingLogoff() { dial(); }

    // A new process restores the saved roaming login on a screen of its own; a tap ends it.
    void restoredRoamingLogoff() {
        restartWithSavedLogin();
        ASSERT_TRUE(manager().connected());
        ASSERT_TRUE(screen().passwordBtn()->isHidden());
        dial();
    }

protected:
    void SetUp() override {
        RoamingTest::SetUp();
        writeRoamingDatabases();
        // The account is current before the dial stores it, so no reload of the fields (which the
        // first account stored brings) comes while the login is up: what they show at its end is
        // the end's doing.
        setAccount(kMobile, "bj", kPassword);
    }
};

TEST_P(LoginEndTest, LeavesTheFieldsAsAnOrdinaryLogoffDoes) {
    openOn(GetParam().ssid);
    dialAndWait();
    ASSERT_TRUE(wifi().connected() || manager().connected());
    tick();
    ASSERT_TRUE(screen().passwordBtn()->isHidden());

    (this->*GetParam().end)();
    // A moment later, as a person sees it after an ordinary logoff.
    fnd::Clock::advance(0.5);
    settle();
    ASSERT_FALSE(wifi().connected() || manager().connected());
    EXPECT_EQ(face(), "wlan_connect.png");
    EXPECT_TRUE(screen().accountTextField()->isEnabled());
    EXPECT_EQ(screen().accountTextField()->text(), kMobile);
    EXPECT_EQ(screen().passwordTextField()->text(), kPassword);
    EXPECT_EQ(screen().userLocation(), "bj");
    EXPECT_EQ(screen().locationLabel()->text(), "北京");
    EXPECT_FALSE(screen().passwordBtn()->isHidden());
    EXPECT_TRUE(screen().passwordBtn()->isEnabled());
}

INSTANTIATE_TEST_SUITE_P(
    Roads, LoginEndTest,
    ::testing::Values(LoginEnd{"HotspotLogoff", VelantraWifi::kHotspotSSID, &LoginEndTest::hotspotLogoff},
                      LoginEnd{"HotspotWatchAway", VelantraWifi::kHotspotSSID, &LoginEndTest::watchAway},
                      LoginEnd{"HotspotPortalPage", VelantraWifi::kHotspotSSID, &LoginEndTest::portalPage},
                      LoginEnd{"HotspotProbeFailure", VelantraWifi::kHotspotSSID, &LoginEndTest::probeFailure},
                      LoginEnd{"RoamingLogoff", LoginEndTest::kPartnerSSID, &LoginEndTest::roamingLogoff},
                      LoginEnd{"RoamingWatchAway", LoginEndTest::kPartnerSSID, &LoginEndTest::watchAway},
                      LoginEnd{"RestoredRoamingLogoff", LoginEndTest::kPartnerSSID,
                               &LoginEndTest::restoredRoamingLogoff}),
    [](const ::testing::TestParamInfo<LoginEnd>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace screen_test
