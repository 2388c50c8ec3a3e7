/*
 * Tests the more menu (SettingViewController) pushed onto the stack that StackTest builds: which
 * rows it lists for each value of InstanceObject's flag, which screen each row pushes, how the
 * splash-ad row acts on cached defaults, what the update row does on and off the hotspot, and the
 * "showrootnavbar" notice its back button posts. The fixture records every such notice into
 * `posted` from SetUp onward. TearDown removes that observer, puts the flag back to zero and drops
 * the menu, so each test starts with the flag at zero and nothing recorded.
 */
#include "StackTest.h"

#include "AboutViewController.h"
#include "FeedbackViewController.h"
#include "HelpViewController.h"
#include "InstanceObject.h"
#include "Label.h"
#include "NotificationCenter.h"
#include "RoamingViewController.h"
#include "SettingViewController.h"
#include "TableView.h"
#include "TrackingServer.h"
#include "Updater.h"
#include "UserDefaults.h"
#include "UserGuideViewController.h"
#include "VelantraWifi.h"
#include "WelcomeViewController.h"

#include "Reachability.h"

#include <string>
#include <vector>

namespace screen_test {
namespace {

class MoreMenuTest : public StackTest {
protected:
    void SetUp() override {
        StackTest::SetUp();
        // Registered with `this` as owner so that TearDown's removeObserver(this) removes it; the
        // block captures the fixture, so it must be gone before the fixture is.
        fnd::NotificationCenter::defaultCenter().addObserver(
            this, "showrootnavbar", nullptr, [this](const fnd::Notification& note) { posted.push_back(note.name); });
    }
    void TearDown() override {
        fnd::NotificationCenter::defaultCenter().removeObserver(this);
        // The flag is set through a static call and outlives the fixture; left at 1, it would drop
        // the help row in the tests that follow.
        InstanceObject::setFlagInt(0);
        menu.reset();
        StackTest::TearDown();
    }
    void open() {
        menu = std::make_shared<SettingViewController>();
        push(menu);
    }
    ui::TableView& table() { return menu->tableView(); }
    // A row whose cell the table does not return is listed as "(off screen)", so the vector always
    // has one entry per row.
    std::vector<std::string> rowTexts(int section) {
        std::vector<std::string> texts;
        for (int row = 0; row < table().numberOfRowsInSection(section); ++row) {
            ui::TableViewCell* cell = table().cellForRowAtIndexPath(ui::IndexPath::forRow(row, section));
            texts.push_back(cell ? cell->textLabel().text() : "(off screen)");
        }
        return texts;
    }

    std::shared_ptr<SettingViewController> menu;
    std::vector<std::string> posted;
};

// With the flag at zero, section 1 holds six rows, help last at index 5; the other tests pick rows
// by these indices.
TEST_F(MoreMenuTest, ListsTheRowsWithHelpWhileTheReviewFlagIsZero) {
    open();
    EXPECT_EQ(menu->title(), "更多");
    ASSERT_EQ(table().numberOfSections(), 2);
    EXPECT_EQ(rowTexts(0), std::vector<std::string>{"国际漫游列表"});
    EXPECT_EQ(rowTexts(1),
              (std::vector<std::string>{"用户反馈", "引导页面", "开屏广告", "关于", "检查更新", "帮助"}));
    ui::TableViewCell* cell = table().cellForRowAtIndexPath(ui::IndexPath::forRow(0, 1));
    EXPECT_EQ(cell->accessoryType(), ui::TableViewCell::AccessoryType::DisclosureIndicator);
    EXPECT_EQ(cell->frame().height(), 50);
}

TEST_F(MoreMenuTest, WhileTheReviewFlagIsSetThereIsNoHelpRow) {
    // With the flag at 1, only help goes: rows 0 to 4 keep their places.
    InstanceObject::setFlagInt(1);
    open();
    EXPECT_EQ(rowTexts(1), (std::vector<std::string>{"用户反馈", "引导页面", "开屏广告", "关于", "检查更新"}));
}

// selectRow takes (row, section): row 1 of section 1 is the guide, 0 feedback, 3 about, 5 help.
TEST_F(MoreMenuTest, RowsPushTheirScreens) {
    open();
    driver.selectRow(0, 0);
    EXPECT_NE(dynamic_cast<RoamingViewController*>(top()), nullptr);
    navigation->popViewControllerAnimated(false);
    settle();
    driver.selectRow(1, 1);
    auto* guide = dynamic_cast<UserGuideViewController*>(top());
    ASSERT_NE(guide, nullptr);
    EXPECT_TRUE(guide->hidesBottomBarWhenPushed());
    // Opened from the menu the guide has no delegate: its start button pops it.
    EXPECT_EQ(guide->delegate(), nullptr);
    // Pages count from zero, so kPages - 1 is the last page, which holds the start button.
    driver.scroll(UserGuideViewController::kPages - 1);
    driver.tap(UserGuideViewController::kStartTitle);
    settle();
    EXPECT_EQ(top(), menu.get());
    EXPECT_FALSE(navigation->isNavigationBarHidden());
    driver.selectRow(0, 1);
    EXPECT_NE(dynamic_cast<FeedbackViewController*>(top()), nullptr);
    driver.goBack();
    driver.selectRow(3, 1);
    EXPECT_NE(dynamic_cast<AboutViewController*>(top()), nullptr);
    driver.goBack();
    driver.selectRow(5, 1);
    EXPECT_NE(dynamic_cast<HelpViewController*>(top()), nullptr);
    driver.goBack();
    EXPECT_EQ(top(), menu.get());
    // None of these pops posts the notice; only the menu's own back does.
    EXPECT_TRUE(posted.empty());
}

// Row 2 is the splash ad; alertText joins title, message and button with "|".
TEST_F(MoreMenuTest, WithoutACachedSplashAdItsRowShowsAnAlert) {
    open();
    driver.selectRow(2, 1);
    EXPECT_EQ(alertText(), "提示|当前没有广告图片|OK");
    EXPECT_EQ(top(), menu.get());
}

// One case of a cached splash ad: `name` names the test, `picture` picks real PNG bytes or bytes
// that are no PNG, `pageAddress` picks whether a page address is cached.
struct CachedAd {
    const char* name;
    bool picture;
    bool pageAddress;
};

// Lets gtest print a case by its name instead of its raw bytes.
void PrintTo(const CachedAd& c, std::ostream* os) { *os << c.name; }

class MoreMenuSplashAdTest : public MoreMenuTest, public ::testing::WithParamInterface<CachedAd> {};

// The cached advertisement opens the splash-ad page with its picture (or none when the data make
// no picture) and its page address (when one was cached).
TEST_P(MoreMenuSplashAdTest, ACachedSplashAdOpensItsPage) {
    const std::string png = lab::TrackingServer::png(640, 1136);
    // Seven bytes that are no PNG, so the page is expected to have no image.
    const fnd::Value::Bytes data = GetParam().picture ? fnd::Value::Bytes(png.begin(), png.end())
                                                      : fnd::Value::Bytes{'n', 'o', 't', ' ', 'p', 'n', 'g'};
    fnd::UserDefaults& defaults = fnd::UserDefaults::standardUserDefaults();
    defaults.setObject("welcomeAd", fnd::Value(data));
    if (GetParam().pageAddress) defaults.setObject("welcomePageUrl", std::string("http://127.0.0.1:9/ad.html"));
    open();
    driver.selectRow(2, 1);
    EXPECT_EQ(alertText(), "");
    auto* page = dynamic_cast<WelcomeViewController*>(top());
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(page->hidesBottomBarWhenPushed());
    EXPECT_EQ(page->image() != nullptr, GetParam().picture);
    EXPECT_EQ(page->welcomeurl(),
              GetParam().pageAddress ? std::optional<std::string>("http://127.0.0.1:9/ad.html") : std::nullopt);
    // The page hides the navigation bar; back on the menu it shows again.
    page->back();
    settle();
    EXPECT_EQ(top(), menu.get());
    EXPECT_FALSE(navigation->isNavigationBarHidden());
}

// The last case caches undecodable data with an address; the lambda gives each instance its
// `name`, such as PictureOnly.
INSTANTIATE_TEST_SUITE_P(Ads, MoreMenuSplashAdTest,
                         ::testing::Values(CachedAd{"PictureAndPage", true, true}, CachedAd{"PictureOnly", true, false},
                                           CachedAd{"DataThatMakeNoPicture", false, true}),
                         [](const ::testing::TestParamInfo<CachedAd>& info) { return std::string(info.param.name); });

// StackTest starts on the hotspot, as the assertion checks; row 4 (update) then only alerts and
// never starts the updater.
TEST_F(MoreMenuTest, OnTheHotspotBeforeLoggingOnTheUpdateCheckIsNotSent) {
    open();
    ASSERT_TRUE(VelantraWifi::shareWifiManager().isApConnected());
    driver.selectRow(4, 1);
    EXPECT_EQ(alertText(), std::string("提示|") + SettingViewController::kHotspotNotLoggedOn + "|确定");
    EXPECT_FALSE(Updater::sharedManager().isCheckingUpdate());
}

TEST_F(MoreMenuTest, AwayFromTheHotspotTheUpdaterChecksAndReportsItself) {
    // Off the hotspot and unreachable, the updater runs and produces its own alert.
    setSSID("Home");
    net::Reachability::setStatusOverride(net::Reachability::Status::NotReachable);
    open();
    driver.selectRow(4, 1);
    // The updater's own report: no internet, so no request.
    EXPECT_EQ(alertText(), "提示|未连接到互联网，建议您在有WiFi覆盖区域或者启动3G网络使用。|确定");
}

// Exactly one notice, and the stack is back to its root alone.
TEST_F(MoreMenuTest, BackPostsShowRootNavBarAndPops) {
    open();
    driver.goBack();
    EXPECT_EQ(posted, std::vector<std::string>{"showrootnavbar"});
    EXPECT_EQ(navigation->viewControllers().size(), 1u);
}

TEST_F(MoreMenuTest, AppearingShowsTheNavigationBarAgain) {
    open();
    // About is pushed; hiding the bar and popping back checks that the menu's appearance shows it
    // again.
    driver.selectRow(3, 1);
    navigation->setNavigationBarHidden(true);
    navigation->popViewControllerAnimated(false);
    settle();
    EXPECT_EQ(top(), menu.get());
    EXPECT_FALSE(navigation->isNavigationBarHidden());
}

}  // namespace
}  // namespace screen_test
