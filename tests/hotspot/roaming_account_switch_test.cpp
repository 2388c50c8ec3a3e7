// The account list's switch of the current account while a roaming login is up: the account is
// made current at once and the connection screen's fields show it, while the roaming login, its
// time online and its logoff stay the account's that made it.

#include "roaming_fixture.h"

#include "AccountConfigUtil.h"
#include "Clock.h"
#include "EditAccountViewController.h"
#include "Paths.h"
#include "ProgressHUD.h"
#include "PropertyList.h"
#include "RoamingManager.h"
#include "ZentravoViewController.h"

#include <gmock/gmock.h>

#include <string>

namespace screen_test {
namespace {

constexpr const char* kOtherMobile = "13301234568";
constexpr const char* kOtherPassword = "p4s5w6q";

RoamingManager& manager() { return RoamingManager::shardInstance(); }

fnd::Value account(const std::string& name, const std::string& password) {
    return fnd::Value::dictionary({{"CFG_UserName", name}, {"CFG_City", "bj"}, {"CFG_Password", password}});
}

std::string currentName() {
    const auto current = AccountConfigUtil::GetConfig();
    return current ? current->get("CFG_UserName").stringValue() : std::string();
}

// Two stored accounts, the first logged on abroad from the connection screen, the account list
// pushed over it.
class RoamingAccountSwitchTest : public RoamingTest {
protected:
    void SetUp() override {
        RoamingTest::SetUp();
        writeRoamingDatabases();
        ASSERT_TRUE(AccountConfigUtil::SaveAccountList({account(kMobile, kPassword), account(kOtherMobile, kOtherPassword)}));
        setAccount(kMobile, "bj", kPassword);
        openOn(kLibrarySSID);
        dial();
        ASSERT_TRUE(manager().connected());
        list = std::make_shared<EditAccountViewController>();
        navigation_->pushViewController(list, false);
        settle();
        ASSERT_EQ(list->selectIndexRow(), 0);
    }
    void TearDown() override {
        list.reset();
        RoamingTest::TearDown();
    }
    // The name the partner's gateway must be sent for the other account.
    static std::string otherPartnerName() {
        return kPartnerPrefix + AccountConfigUtil::GetUsernamePlusDomain(account(kOtherMobile, kOtherPassword)).value_or("");
    }
    std::string overlay() const {
        return list->progressHud() && list->progressHud()->superview() ? list->progressHud()->labelText() : std::string();
    }
    std::size_t partnerRequests() { return partner.server().requests().size(); }
    std::string savedUserName() const {
        return fnd::PropertyList::readFile(fnd::Paths::documentPath(RoamingManager::kStateFileName))
            .value_or(fnd::Value())
            .get("UserName")
            .stringValue();
    }

    std::shared_ptr<EditAccountViewController> list;
};

// Only a login at the operator's hotspot is made again after a switch: abroad the switch marks the
// account and nothing is sent to the partner's gateway. The login up and the saved state stay the
// first account's, and the watch goes on showing its time online; the connection screen's fields,
// which only a login at the operator's hotspot keeps, show the account made current, still
// disabled, with its home area until the watch's next tick and the dynamic-password button its
// number asks for.
TEST_F(RoamingAccountSwitchTest, TheSwitchMarksTheAccountAtOnceAndLeavesTheLoginToTheAccountThatMadeIt) {
    partner.setCredentials(otherPartnerName(), kOtherPassword);
    const std::size_t asked = partnerRequests();
    ASSERT_EQ(screen().locationLabel()->text(), manager().getLoginTimeString());
    ASSERT_TRUE(screen().passwordBtn()->isHidden());
    driver.selectRow(1);
    EXPECT_EQ(overlay(), "");
    EXPECT_EQ(currentName(), kOtherMobile);
    EXPECT_EQ(list->selectIndexRow(), 1);
    EXPECT_EQ(list->countnum(), -1);

    // The fields are reloaded half a second after the switch, between two ticks of the watch.
    fnd::Clock::advance(0.5);
    EXPECT_EQ(screen().accountTextField()->text(), kOtherMobile);
    EXPECT_EQ(screen().locationLabel()->text(), "北京");
    EXPECT_FALSE(screen().passwordBtn()->isHidden());
    EXPECT_TRUE(screen().passwordBtn()->isEnabled());
    fnd::Clock::advance(0.5);
    tick(49);
    EXPECT_EQ(partnerRequests(), asked);
    EXPECT_EQ(toast(), "");
    ASSERT_TRUE(manager().connected());
    EXPECT_EQ(manager().username(), kMobile);
    EXPECT_EQ(savedUserName(), kMobile);
    EXPECT_EQ(currentName(), kOtherMobile);
    EXPECT_EQ(screen().accountTextField()->text(), kOtherMobile);
    EXPECT_EQ(screen().passwordTextField()->text(), kOtherPassword);
    EXPECT_FALSE(screen().accountTextField()->isEnabled());
    EXPECT_FALSE(screen().passwordTextField()->isEnabled());
    EXPECT_EQ(face(), "wlan_disconnect.png");
    EXPECT_FALSE(screen().passwordBtn()->isHidden());
    EXPECT_EQ(screen().locationLabel()->text(), manager().getLoginTimeString());
}

// The logoff ends the first account's session at the partner's gateway; the fields go on showing
// the account the switch made current, now to be edited, with its home area and its
// dynamic-password button.
TEST_F(RoamingAccountSwitchTest, TheLogoffAfterTheSwitchShowsTheNewCurrentAccount) {
    driver.selectRow(1);
    navigation_->popViewControllerAnimated(false);
    settle();
    tick();
    EXPECT_EQ(screen().accountTextField()->text(), kOtherMobile);

    dial();
    EXPECT_FALSE(manager().connected());
    EXPECT_FALSE(partner.loggedIn());
    EXPECT_EQ(screen().statusLabel()->text(), "您已成功断开网络");
    EXPECT_EQ(face(), "wlan_connect.png");
    EXPECT_EQ(screen().accountTextField()->text(), kOtherMobile);
    EXPECT_EQ(screen().passwordTextField()->text(), kOtherPassword);
    EXPECT_TRUE(screen().accountTextField()->isEnabled());
    EXPECT_EQ(screen().locationLabel()->text(), "北京");
    EXPECT_FALSE(screen().passwordBtn()->isHidden());
    EXPECT_THAT(alerts(), ::testing::ElementsAre());
}

// A restart while the first account's login is up restores that login under its own account; the
// fields show the account made current, as before the restart, and the next tap logs the restored
// login off.
TEST_F(RoamingAccountSwitchTest, ARestartAfterTheSwitchRestoresTheLoginAndShowsTheNewCurrentAccount) {
    driver.selectRow(1);
    navigation_->popViewControllerAnimated(false);
    list.reset();
    settle();

    restartWithSavedLogin();
    ASSERT_TRUE(manager().connected());
    EXPECT_EQ(manager().username(), kMobile);
    EXPECT_EQ(face(), "wlan_disconnect.png");
    EXPECT_EQ(screen().accountTextField()->text(), kOtherMobile);
    EXPECT_EQ(screen().passwordTextField()->text(), kOtherPassword);
    EXPECT_FALSE(screen().accountTextField()->isEnabled());
    EXPECT_TRUE(screen().passwordBtn()->isHidden());

    dial();
    EXPECT_FALSE(manager().connected());
    EXPECT_FALSE(partner.loggedIn());
    EXPECT_EQ(face(), "wlan_connect.png");
    EXPECT_EQ(screen().accountTextField()->text(), kOtherMobile);
    EXPECT_TRUE(screen().accountTextField()->isEnabled());
    EXPECT_EQ(currentName(), kOtherMobile);
}

}  // namespace
}  // namespace screen_test
