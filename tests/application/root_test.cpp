/*
 * Checks the main tab controller and the root-level behaviour around it: the four tabs, the points
 * bar laid over them, the balance the bar shows, notifications that hide or refresh the bar, tab
 * switching, and the share and exchange presentations. RootTest reaches the bar through
 * root().navBar() and reads the balance from the label tagged kPointsLabelTag inside it. It also
 * casts the selected tab to its navigation controller. Balance and exchange behaviour depend on
 * InstanceObject's bound phone and register flag, together with the lastPoints and cuidpoints
 * defaults. Each test sets these before or after launch, as the case needs.
 */
#include "app_fixture.h"

#include "BindingPhoneViewController.h"
#include "CreditsExchangeViewController.h"
#include "MainViewController.h"
#include "ZentravoAppDelegate.h"

#include "Application.h"
#include "Control.h"
#include "Device.h"
#include "InstanceObject.h"
#include "Label.h"
#include "NavigationController.h"
#include "NotificationCenter.h"
#include "TabBar.h"
#include "UserDefaults.h"

#include <algorithm>

namespace app_test {
namespace {

class RootTest : public AppTest {
protected:
    ui::NavigationBar& pointsBar() { return *root().navBar(); }
    std::string balanceText() {
        // A reference cast throws std::bad_cast if the tagged view is not a Label, which fails the
        // test instead of reading the wrong view.
        return dynamic_cast<ui::Label&>(*pointsBar().viewWithTag(MainViewController::kPointsLabelTag)).text();
    }
    ui::NavigationController& selectedNavigation() {
        // The reference cast fails the test with std::bad_cast if the selected tab is not a
        // navigation controller.
        return dynamic_cast<ui::NavigationController&>(*root().selectedViewController());
    }
};

TEST_F(RootTest, TheFourTabsCarryTheirTitlesTagsAndImagesUnderThePointsBar) {
    launchToTabs();
    const auto& items = root().tabBar().items();
    ASSERT_EQ(items.size(), 4u);
    const char* titles[] = {"连接", "探索", "获取", "我的"};
    const char* screens[] = {"ZentravoViewController", "ExploreViewController", "CardListViewController",
                             "PersonalCenterViewController"};
    // Index i is checked against title i, tag i+1 and images tab(i+1)_n.png and _p.png, e.g. index
    // 2 is 获取 with tag 3 and tab3_n.png.
    for (int i = 0; i < 4; ++i) {
        const auto& tab = dynamic_cast<ui::NavigationController&>(*root().viewControllers().at(i));
        EXPECT_EQ(tab.viewControllers().front()->className(), screens[i]);
        EXPECT_EQ(items.at(i)->title(), titles[i]);
        EXPECT_EQ(items.at(i)->tag(), i + 1);
        EXPECT_EQ(items.at(i)->image()->name(), "tab" + std::to_string(i + 1) + "_n.png");
        EXPECT_EQ(items.at(i)->selectedImage()->name(), "tab" + std::to_string(i + 1) + "_p.png");
        EXPECT_EQ(items.at(i)->titleTextAttributes(ui::ControlState::Selected).textColor, ui::Color::rgb(124, 188, 68));
    }
    EXPECT_FALSE(root().tabBar().isTranslucent());
    EXPECT_EQ(root().view()->tag(), MainViewController::kRootViewTag);
    // The bar sits 20 points from the top, 320 wide and 44 high, and is a direct child of the root
    // view.
    EXPECT_EQ(pointsBar().frame(), (ui::Rect{0, 20, 320, 44}));
    EXPECT_EQ(pointsBar().tag(), MainViewController::kPointsBarTag);
    EXPECT_EQ(pointsBar().superview(), root().view().get());
    // Above the tab screens, whose own navigation bars it covers.
    const auto& layers = root().view()->subviews();
    // Gives a view's index among the root view's subviews; a larger index is drawn later and so
    // lies on top.
    const auto position = [&](const ui::View* view) {
        return std::find_if(layers.begin(), layers.end(), [&](const ui::ViewPtr& v) { return v.get() == view; }) -
               layers.begin();
    };
    EXPECT_GT(position(root().navBar().get()), position(root().selectedViewController()->view().get()));
}

// Which phone to bind, and the balance text expected for it.
struct BalanceCase {
    const char* name;
    std::optional<std::string> phone;
    const char* text;
};

void PrintTo(const BalanceCase& c, std::ostream* os) { *os << c.name; }

class BalanceTest : public RootTest, public ::testing::WithParamInterface<BalanceCase> {};

TEST_P(BalanceTest, TheBarShowsThePhonesBalanceWhileOneIsBoundElseTheDevices) {
    // The two keys hold different values, so the shown text reveals which key was read: 120 with a
    // bound phone, 45 without one.
    store("lastPoints", 120);
    store("cuidpoints", 45);
    InstanceObject::setBindPhoneString(GetParam().phone);
    launchToTabs();
    EXPECT_EQ(balanceText(), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(Keys, BalanceTest,
                         ::testing::Values(BalanceCase{"BoundPhone", std::string("13800000000"), "120"},
                                           BalanceCase{"DeviceOnly", std::nullopt, "45"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(RootTest, AMissingBalanceLeavesTheLabelAsItWas) {
    store("cuidpoints", 7);
    launchToTabs();
    EXPECT_EQ(balanceText(), "7");
    // With the key removed, posting refreashPoints must neither blank nor zero the label; it keeps
    // 7.
    fnd::UserDefaults::standardUserDefaults().removeObjectForKey("cuidpoints");
    fnd::NotificationCenter::defaultCenter().post("refreashPoints");
    EXPECT_EQ(balanceText(), "7");
}

TEST_F(RootTest, ScreensHideAndShowTheBarExceptUnderTheReviewFlag) {
    launchToTabs();
    auto& center = fnd::NotificationCenter::defaultCenter();
    // Each post takes effect at once, with no driver time advanced between the post and the check.
    center.post("hiddenrootnavbar");
    EXPECT_TRUE(pointsBar().isHidden());
    center.post("showrootnavbar");
    EXPECT_FALSE(pointsBar().isHidden());
    // With the flag at 1, the hide request is ignored and the bar stays visible.
    InstanceObject::setFlagInt(1);
    center.post("hiddenrootnavbar");
    EXPECT_FALSE(pointsBar().isHidden());
}

class GoToTabTest : public RootTest, public ::testing::WithParamInterface<int> {};

TEST_P(GoToTabTest, TheConnectionScreenSwitchesTabsCountedFromOne) {
    launchToTabs();
    // GoToTabitem takes 1 to 4 and selects index 0 to 3, e.g. 3 selects index 2.
    root().GoToTabitem(GetParam());
    EXPECT_EQ(root().selectedIndex(), GetParam() - 1);
}

INSTANTIATE_TEST_SUITE_P(Tabs, GoToTabTest, ::testing::Values(1, 2, 3, 4),
                         [](const auto& info) { return "Tab" + std::to_string(info.param); });

TEST_F(RootTest, TheShareScreenSlidesInAndAPanBeyondHalfTheWidthDismissesIt) {
    launchToTabs();
    driver.tap("#share");
    driver.advance(0.5);
    ASSERT_NE(root().presentedViewController(), nullptr);
    EXPECT_NE(driver.screen().find("分享"), std::string::npos);

    // Released at 40 %: the screen slides back and stays.
    driver.swipeFromLeftEdge({0.05, 0.2, 0.4});
    driver.advance(0.5);
    EXPECT_NE(root().presentedViewController(), nullptr);
    // The interactive transition object is cleared once the gesture ends, even when the screen
    // stays.
    EXPECT_EQ(root().interactivePopTransition(), nullptr);

    // Ending at 0.7, past half the width, completes the dismissal.
    driver.swipeFromLeftEdge({0.05, 0.4, 0.7});
    driver.advance(0.5);
    EXPECT_EQ(root().presentedViewController(), nullptr);
    EXPECT_EQ(root().interactivePopTransition(), nullptr);
}

TEST_F(RootTest, BelowSystemSevenThePlatformsOwnPresentationIsUsed) {
    // Set before launch, so the root is built for the older system: no custom transitioning
    // delegate, and a background image on the tab bar.
    ui::Device::currentDevice().setSystemVersion("6.1");
    launchToTabs();
    driver.tap("#share");
    // The presented controller is there right after the tap, with no driver time advanced.
    ASSERT_NE(root().presentedViewController(), nullptr);
    EXPECT_EQ(root().presentedViewController()->transitioningDelegate(), nullptr);
    EXPECT_EQ(root().tabBar().backgroundImage()->name(), "tabbar_bg.png");
}

TEST_F(RootTest, TheExchangeButtonBindsAPhoneFirstWhenThereIsNeitherPhoneNorRegistration) {
    launchToTabs();
    driver.tap("#exchange");
    // Nothing is presented. The binding screen is pushed onto the selected tab's own stack
    // instead, which hides both the tab bar and the points bar.
    EXPECT_EQ(root().presentedViewController(), nullptr);
    EXPECT_EQ(selectedNavigation().viewControllers().size(), 2u);
    EXPECT_NE(dynamic_cast<BindingPhoneViewController*>(selectedNavigation().topViewController()), nullptr);
    EXPECT_TRUE(selectedNavigation().topViewController()->hidesBottomBarWhenPushed());
    EXPECT_TRUE(pointsBar().isHidden());
}

// Account state for an exchange: a bound phone with registerFlag -1, or no phone with registerFlag
// 0.
struct ExchangeCase {
    const char* name;
    std::optional<std::string> phone;
    int registerFlag;
};

void PrintTo(const ExchangeCase& c, std::ostream* os) { *os << c.name; }

class ExchangeTest : public RootTest, public ::testing::WithParamInterface<ExchangeCase> {};

TEST_P(ExchangeTest, WithAPhoneOrARegistrationTheExchangeScreenIsPresented) {
    launchToTabs();
    InstanceObject::setBindPhoneString(GetParam().phone);
    InstanceObject::setRegisterFlagInt(GetParam().registerFlag);
    // 120 is stored under the key that matches the account, lastPoints with a phone and cuidpoints
    // without one, so numberofCredits shows which key was read.
    fnd::UserDefaults::standardUserDefaults().setInteger(GetParam().phone ? "lastPoints" : "cuidpoints", 120);
    driver.tap("#exchange");
    driver.advance(0.5);
    ASSERT_NE(root().presentedViewController(), nullptr);
    // Unlike the system-6 path, the root itself is the transitioning delegate here.
    EXPECT_EQ(root().presentedViewController()->transitioningDelegate(), &root());
    auto* presented = dynamic_cast<ui::NavigationController*>(root().presentedViewController());
    ASSERT_NE(presented, nullptr);
    auto* exchange = dynamic_cast<CreditsExchangeViewController*>(presented->viewControllers().front().get());
    ASSERT_NE(exchange, nullptr);
    EXPECT_EQ(exchange->numberofCredits(), 120);
    // userID is the bound phone, or empty in the registration case.
    EXPECT_EQ(exchange->userID(), GetParam().phone);
    // The tab's own stack keeps only its root screen, and the points bar stays visible.
    EXPECT_EQ(selectedNavigation().viewControllers().size(), 1u);
    EXPECT_FALSE(pointsBar().isHidden());
}

INSTANTIATE_TEST_SUITE_P(Accounts, ExchangeTest,
                         ::testing::Values(ExchangeCase{"BoundPhone", std::string("13800000000"), -1},
                                           ExchangeCase{"Registered", std::nullopt, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace app_test
