// The roaming country list: countries from the bundle's "roaming.plist" in number order, the SSIDs
// of a chosen country, the tabs and swipes between the two pages, and the roaming switch.

#include "roaming_fixture.h"

#include "AlertView.h"
#include "Application.h"
#include "InstanceObject.h"
#include "NavigationController.h"
#include "RoamingManager.h"
#include "RoamingViewController.h"
#include "ScrollView.h"
#include "Switch.h"
#include "TableViewCell.h"
#include "UserDefaults.h"
#include "ZentravoViewController.h"

#include <gmock/gmock.h>

namespace screen_test {
namespace {

using ::testing::ElementsAre;

// Asks the table for the cell of each row in section 0. Where it returns no cell, the row reads
// "(not shown)", so the list still has one entry for each row the table counts.
std::vector<std::string> rowTexts(ui::TableView& table) {
    std::vector<std::string> texts;
    for (int row = 0; row < table.numberOfRowsInSection(0); ++row) {
        ui::TableViewCell* cell = table.cellForRowAtIndexPath({0, row});
        texts.push_back(cell ? cell->textLabel().text() : std::string("(not shown)"));
    }
    return texts;
}

// Keys are ordered by their leading number, not as text, so "10.Ten" comes after "2.Two". Keys
// with no leading number follow, here "Misc" and then "x.Letter". An empty fnd::Value gives no
// keys at all.
TEST(RoamingCountryOrder, KeysGoByTheirNumberAndKeysWithoutOneComeLast) {
    const fnd::Value plist = fnd::Value::dictionary({{"10.Ten", fnd::Value::array()},
                                                     {"2.Two", fnd::Value::array()},
                                                     {"1.One", fnd::Value::array()},
                                                     {"Misc", fnd::Value::array()},
                                                     {"x.Letter", fnd::Value::array()}});
    EXPECT_THAT(RoamingViewController::sortedKeys(plist), ElementsAre("1.One", "2.Two", "10.Ten", "Misc", "x.Letter"));
    EXPECT_THAT(RoamingViewController::sortedKeys(fnd::Value()), ElementsAre());
}

class CountryListTest : public RoamingTest {
protected:
    // The list is released first. Then the roaming flag goes back to -1, the value the switch sets
    // when roaming is on, because the tests turn roaming off with the switch or with
    // setRoamingDisableInt(0).
    void TearDown() override {
        list_.reset();
        InstanceObject::setRoamingDisableInt(-1);
        RoamingTest::TearDown();
    }

    // list_ keeps the controller alive, so the returned reference stays valid until TearDown or
    // until a test resets list_.
    RoamingViewController& openList() {
        list_ = std::make_shared<RoamingViewController>();
        show(std::make_shared<ui::NavigationController>(list_));
        return *list_;
    }

    // Returns the topmost popup if it is an AlertView, or null if the top popup is anything else
    // or there is none.
    ui::AlertView* alert() const { return dynamic_cast<ui::AlertView*>(ui::Application::sharedApplication().topPopup()); }

    std::shared_ptr<RoamingViewController> list_;
};

TEST_F(CountryListTest, CountriesShowInNumberOrderAndAChoiceShowsItsSSIDs) {
    RoamingViewController& list = openList();
    EXPECT_THAT(rowTexts(*list.leftTableView()), ElementsAre("中国香港", "中国台湾", "日本", "新加坡"));
    EXPECT_EQ(list.tabLeft()->imageForState(ui::ControlState::Normal)->name(), "tab1_d.png");
    EXPECT_TRUE(list.line()->isHidden());

    // Row 2 is "日本". Choosing it moves the scroll view one kPageWidth to the SSID page, fills the
    // right table with that country's SSIDs and shows the line.
    driver.selectRow(2);
    EXPECT_FALSE(list.isLeftTabOn());
    EXPECT_EQ(list.scrollView()->contentOffset().x, RoamingViewController::kPageWidth);
    EXPECT_THAT(rowTexts(*list.rightTableView()), ElementsAre("Sakura-Free", "NRT-AIRPORT"));
    EXPECT_FALSE(list.line()->isHidden());
    EXPECT_FALSE(list.hotname()->isHidden());
    EXPECT_EQ(list.tabRight()->imageForState(ui::ControlState::Normal)->name(), "tab2_d.png");
}

TEST_F(CountryListTest, TheSSIDTabForgetsTheChosenCountryEvenOnTheSSIDPage) {
    RoamingViewController& list = openList();
    driver.selectRow(0);
    ASSERT_TRUE(list.ssidArray());

    // The SSID tab switches pages but drops the chosen country, so the right table has no rows and
    // the line hides again.
    driver.tap("#ssidTab");
    EXPECT_FALSE(list.ssidArray());
    EXPECT_EQ(list.rightTableView()->numberOfRowsInSection(0), 0);
    EXPECT_TRUE(list.line()->isHidden());
    EXPECT_FALSE(list.isLeftTabOn());

    driver.tap("#countryTab");
    EXPECT_TRUE(list.isLeftTabOn());
    EXPECT_EQ(list.scrollView()->contentOffset().x, 0);
}

TEST_F(CountryListTest, ASwipeEndingOnTheSSIDPageKeepsTheChoiceAndOneBackToTheCountriesForgetsIt) {
    RoamingViewController& list = openList();
    driver.selectRow(3);
    ASSERT_EQ(list.ssidArray(), std::vector<std::string>{"Merlion-Net"});

    // Past the last page: the view comes back to the SSID page.
    driver.scroll(1, "#pages");
    EXPECT_FALSE(list.isLeftTabOn());
    EXPECT_EQ(list.ssidArray(), std::vector<std::string>{"Merlion-Net"});

    // Scrolling one page back to the countries clears ssidArray, unlike the overshoot above, which
    // landed on the SSID page again.
    driver.scroll(-1, "#pages");
    EXPECT_TRUE(list.isLeftTabOn());
    EXPECT_FALSE(list.ssidArray());
    EXPECT_TRUE(list.line()->isHidden());
    EXPECT_EQ(list.tabLeft()->imageForState(ui::ControlState::Normal)->name(), "tab1_d.png");
}

TEST_F(CountryListTest, TheSwitchTurnsRoamingOffAndOnAgain) {
    RoamingViewController& list = openList();
    ASSERT_TRUE(list.roamingSwitch()->isOn());
    auto& defaults = fnd::UserDefaults::standardUserDefaults();

    // The first tap turns roaming off. It stores "YES" under roamingDisable and sets
    // RoamingDisableInt to 0. The second tap removes the key and sets the flag back to -1.
    driver.tap("#roamingSwitch");
    ASSERT_NE(alert(), nullptr);
    EXPECT_EQ(alert()->title(), "提示");
    EXPECT_EQ(alert()->message(), "您已关闭国际漫游功能");
    EXPECT_EQ(defaults.stringForKey("roamingDisable"), "YES");
    EXPECT_EQ(InstanceObject::RoamingDisableInt(), 0);
    driver.pressAlertButton("确定");

    driver.tap("#roamingSwitch");
    ASSERT_NE(alert(), nullptr);
    EXPECT_EQ(alert()->message(), "您已开启国际漫游功能");
    EXPECT_FALSE(defaults.stringForKey("roamingDisable"));
    EXPECT_EQ(InstanceObject::RoamingDisableInt(), -1);
    driver.pressAlertButton("确定");
}

TEST_F(CountryListTest, WithRoamingOffAPartnerSSIDCannotBeDialled) {
    writeRoamingDatabases();
    openList();
    driver.tap("#roamingSwitch");
    driver.pressAlertButton("确定");
    // Releasing the list before openOn means the connection screen opens with no list controller
    // still held.
    list_.reset();

    // The partner SSID is just another network: the dial button stays off and nothing logs on.
    openOn(kLibrarySSID);
    EXPECT_FALSE(screen().dialButton()->isEnabled());
    EXPECT_FALSE(RoamingManager::shardInstance().connected());
    EXPECT_FALSE(RoamingManager::shardInstance().isRoamingWISPrSSID(kLibrarySSID));
    EXPECT_EQ(partner.server().requestCount(), 0u);
}

// Roaming was off when the connection screen set up: turning it on sets the roaming manager up, so
// the partner network is offered (once the phone book's SSID patterns have arrived) and dialled
// without a restart; turning it off again ends the roaming login and stops offering the network,
// both without waiting for a tick.
TEST_F(CountryListTest, TheSwitchTakesEffectOnTheConnectionScreenAtOnce) {
    RoamingManager& manager = RoamingManager::shardInstance();
    writeRoamingDatabases();
    // Roaming is off before the screen opens, so the manager's set-up at open does not treat
    // kLibrarySSID as a partner network.
    InstanceObject::setRoamingDisableInt(0);
    openOn(kLibrarySSID);
    ASSERT_FALSE(screen().dialButton()->isEnabled());
    ASSERT_FALSE(manager.isRoamingWISPrSSID(kLibrarySSID));

    openList();
    ASSERT_FALSE(list_->roamingSwitch()->isOn());
    driver.tap("#roamingSwitch");
    driver.pressAlertButton("确定");
    // Turning roaming on starts the manager's set-up, which reads the SSID patterns
    // asynchronously. The checks only hold once those patterns have arrived.
    waitForPatterns(manager);
    EXPECT_TRUE(manager.isRoamingWISPrSSID(kLibrarySSID));
    EXPECT_EQ(manager.state(), RoamingManager::PathLibrary);
    EXPECT_TRUE(screen().dialButton()->isEnabled());
    EXPECT_EQ(screen().statusLabel()->text(), "您已连接到合作伙伴Harbour-WiFi的WiFi，请点击上网!");

    // Shows navigation_ again, so the dial tap reaches the connection screen rather than the list.
    show(navigation_);
    dial();
    ASSERT_TRUE(manager.connected());
    EXPECT_TRUE(partner.loggedIn());
    EXPECT_EQ(manager.delegate(), &screen());

    openList();
    driver.tap("#roamingSwitch");
    driver.pressAlertButton("确定");
    // Only queued work is served here, with no tick, so the logoff and the screen update come
    // straight from the switch.
    settle();
    EXPECT_FALSE(manager.connected());
    EXPECT_FALSE(partner.loggedIn());
    EXPECT_FALSE(screen().dialButton()->isEnabled());
    EXPECT_EQ(screen().statusLabel()->text(), "当前已连接到Harbour-WiFi网络");
}

}  // namespace
}  // namespace screen_test
