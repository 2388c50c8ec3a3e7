// The account list's switch of the current account while a roaming login is up: the account is
// made current at once, and the roaming login stays up for the account that made it.

#include "roaming_fixture.h"

#include "AccountConfigUtil.h"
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

// The list ended the roaming login, made the other account current and logged on abroad with it
// 2.0 seconds later, as at the operator's hotspot. Only a login at the hotspot is made again: abroad
// the switch marks the account and nothing is sent to the partner's gateway. The login up stays the
// first account's, and so do the connection screen's locked fields and the saved state.
TEST_F(RoamingAccountSwitchTest, TheSwitchMarksTheAccountAtOnceAndLeavesTheLoginToTheAccountThatMadeIt) {
    partner.setCredentials(otherPartnerName(), kOtherPassword);
    const std::size_t asked = partnerRequests();
    driver.selectRow(1);
    EXPECT_EQ(overlay(), "");
    EXPECT_EQ(currentName(), kOtherMobile);
    EXPECT_EQ(list->selectIndexRow(), 1);
    EXPECT_EQ(list->countnum(), -1);

    tick(50);
    EXPECT_EQ(partnerRequests(), asked);
    EXPECT_EQ(toast(), "");
    ASSERT_TRUE(manager().connected());
    EXPECT_EQ(manager().username(), kMobile);
    EXPECT_EQ(savedUserName(), kMobile);
    EXPECT_EQ(currentName(), kOtherMobile);
    EXPECT_EQ(screen().accountTextField()->text(), kMobile);
    EXPECT_EQ(screen().passwordTextField()->text(), kPassword);
    EXPECT_FALSE(screen().accountTextField()->isEnabled());
    EXPECT_EQ(face(), "wlan_disconnect.png");
}

// The login's end hands the fields to the account the switch made current.
TEST_F(RoamingAccountSwitchTest, TheLogoffAfterTheSwitchShowsTheNewCurrentAccount) {
    driver.selectRow(1);
    navigation_->popViewControllerAnimated(false);
    settle();
    tick();

    dial();
    EXPECT_FALSE(manager().connected());
    EXPECT_FALSE(partner.loggedIn());
    EXPECT_EQ(screen().statusLabel()->text(), "您已成功断开网络");
    EXPECT_EQ(face(), "wlan_connect.png");
    EXPECT_EQ(screen().accountTextField()->text(), kOtherMobile);
    EXPECT_EQ(screen().passwordTextField()->text(), kOtherPassword);
    EXPECT_TRUE(screen().accountTextField()->isEnabled());
    EXPECT_THAT(alerts(), ::testing::ElementsAre());
}

}  // namespace
}  // namespace screen_test
