// The account list's switch of the current account while a roaming login is up: as at the
// operator's hotspot, the login is ended, the account made current and a login made with it.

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
    std::string savedUserName() const {
        return fnd::PropertyList::readFile(fnd::Paths::documentPath(RoamingManager::kStateFileName))
            .value_or(fnd::Value())
            .get("UserName")
            .stringValue();
    }

    std::shared_ptr<EditAccountViewController> list;
};

// The list marked the other account current and left the first one's login up on the connection
// tab; the next start restored that login under the other account.
TEST_F(RoamingAccountSwitchTest, TheSwitchLogsOffAbroadAndLogsOnWithTheNewAccount) {
    partner.setCredentials(otherPartnerName(), kOtherPassword);
    driver.selectRow(1);
    EXPECT_EQ(overlay(), "正在切换帐号...");
    EXPECT_FALSE(manager().connected());
    EXPECT_FALSE(partner.loggedIn());
    EXPECT_EQ(currentName(), kMobile);

    tick();  // the first tick sees the logoff and switches
    EXPECT_EQ(currentName(), kOtherMobile);
    EXPECT_EQ(list->selectIndexRow(), 1);
    tick(2);  // 2.0 seconds after the switch the login is made
    ASSERT_TRUE(manager().connected());
    EXPECT_EQ(partner.lastLoginForm()->at("UserName"), otherPartnerName());
    EXPECT_EQ(manager().username(), kOtherMobile);
    tick();
    EXPECT_EQ(overlay(), "");
    EXPECT_EQ(toast(), "您已成功连接网络!");

    EXPECT_EQ(screen().accountTextField()->text(), kOtherMobile);
    EXPECT_FALSE(screen().accountTextField()->isEnabled());
    EXPECT_EQ(face(), "wlan_disconnect.png");
    EXPECT_EQ(savedUserName(), kOtherMobile);
}

// The partner refuses the new account: the wait ends at once, the new account stays current and
// no login is shown, least of all the first account's.
TEST_F(RoamingAccountSwitchTest, ARefusedLoginAfterTheSwitchEndsTheWaitWithTheNewAccountOffline) {
    driver.selectRow(1);
    tick();
    ASSERT_EQ(currentName(), kOtherMobile);
    tick(2);
    closeAlerts();
    EXPECT_FALSE(manager().connected());
    EXPECT_EQ(overlay(), "");
    EXPECT_EQ(toast(), "帐号登录失败，请检查您的帐号密码!");
    EXPECT_EQ(list->countnum(), -1);
    EXPECT_EQ(screen().accountTextField()->text(), kOtherMobile);
    EXPECT_TRUE(screen().accountTextField()->isEnabled());
    EXPECT_EQ(face(), "wlan_connect.png");
    // The manager's failure text, with the failure look, not the earlier login's success icon.
    EXPECT_EQ(screen().statusLabel()->text(), "国际漫游热点连接失败");
    ASSERT_TRUE(screen().statusImage()->image());
    EXPECT_EQ(screen().statusImage()->image()->name(), "shibai.png");
    EXPECT_FALSE(fnd::PropertyList::readFile(fnd::Paths::documentPath(RoamingManager::kStateFileName))
                     .value_or(fnd::Value::dictionary())
                     .contains("LastDate"));
}

// As at the operator's hotspot: logged off, but no longer on the partner's network, the switch
// waits for the network, and after the forty-sixth tick gives up with the old account current.
TEST_F(RoamingAccountSwitchTest, ALogoffThatLeavesTheWiFiEndsAfterTheFortySixthTickWithTheOldAccount) {
    driver.selectRow(1);
    ASSERT_FALSE(manager().connected());
    setSSID(std::nullopt);
    tick(45);
    EXPECT_EQ(overlay(), "正在切换帐号...");
    EXPECT_EQ(currentName(), kMobile);
    tick();
    EXPECT_EQ(overlay(), "");
    EXPECT_EQ(toast(), "帐号切换失败!");
    EXPECT_EQ(currentName(), kMobile);
    EXPECT_EQ(list->countnum(), -1);
}

}  // namespace
}  // namespace screen_test
