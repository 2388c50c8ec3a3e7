/*
 * Drives the welcome page inside a navigation stack and checks what a tap on its image does. With
 * a page address, the tap pushes a CreditsRuleViewController for that address, posts one
 * "hiddenrootnavbar" notification and requests the click entries among the tracks kept in user
 * defaults. Without an address, the tap pushes nothing. Each call to open builds a fresh menu,
 * navigation controller and welcome page, so a test can open twice and the members then point at
 * the second stack.
 */
#include "screen_fixture.h"

#include "CreditsRuleViewController.h"
#include "WelcomeViewController.h"

#include "Image.h"
#include "NavigationController.h"
#include "NotificationCenter.h"
#include "UserDefaults.h"

#include <algorithm>
#include <regex>
#include <vector>

namespace app_test {
namespace {

class WelcomePageTest : public screen_test::ScreenTest {
protected:
    // Pushes the page without animation onto a stack whose root is an empty menu, so going back
    // has somewhere to land. settle() completes the push before the test drives the screen.
    void open(std::optional<std::string> page) {
        menu = std::make_shared<ui::ViewController>();
        navigation = std::make_shared<ui::NavigationController>(menu);
        show(navigation);
        welcomePage = std::make_shared<WelcomeViewController>();
        welcomePage->setWelcomeurl(std::move(page));
        welcomePage->setImage(ui::Image::named("Default-568h.png"));
        welcomePage->setHidesBottomBarWhenPushed(true);
        navigation->pushViewController(welcomePage, false);
        settle();
    }
    std::vector<std::string> trackedKinds() const {
        std::vector<std::string> kinds;
        // Cuts six characters from offset 7 of each tracked target, where the tests expect the
        // kind (such as "sm_clk") to sit. Sorting makes the result independent of the order in
        // which the requests arrived.
        for (const std::string& target : tracking.tracked()) kinds.push_back(target.substr(7, 6));
        std::sort(kinds.begin(), kinds.end());
        return kinds;
    }

    std::shared_ptr<ui::ViewController> menu;
    std::shared_ptr<ui::NavigationController> navigation;
    std::shared_ptr<WelcomeViewController> welcomePage;
};

TEST_F(WelcomePageTest, ATapSendsTheClickTrackingAndOpensTheAdvertisementsPage) {
    fnd::UserDefaults::standardUserDefaults().setObject(
        "tracks", fnd::Value::array({fnd::Value::dictionary({{"type", "sm_clk"}, {"url", tracking.trackUrl("sm_clk")}}),
                                     fnd::Value::dictionary({{"type", "um_clk"}, {"url", tracking.trackUrl("um_clk")}}),
                                     fnd::Value::dictionary({{"type", "sm_imp"}, {"url", tracking.trackUrl("sm_imp")}})}));
    int hides = 0;
    fnd::NotificationCenter::defaultCenter().addObserver(this, "hiddenrootnavbar", nullptr,
                                                         [&](const fnd::Notification&) { ++hides; });
    open(tracking.url("/page/welcome.html"));
    EXPECT_TRUE(navigation->isNavigationBarHidden());
    driver.tap("#welcomeImage");
    auto* page = dynamic_cast<CreditsRuleViewController*>(navigation->topViewController());
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->url(), tracking.url("/page/welcome.html"));
    EXPECT_TRUE(page->hidesBottomBarWhenPushed());
    EXPECT_EQ(hides, 1);
    // Of the three kept tracks, only the two click entries are requested; the tap does not send
    // "sm_imp". The test spins because the requests complete on the main loop after the push.
    ASSERT_TRUE(spinUntil([&] { return tracking.tracked().size() == 2; }));
    EXPECT_EQ(trackedKinds(), (std::vector<std::string>{"sm_clk", "um_clk"}));
    for (const std::string& target : tracking.tracked())
        EXPECT_TRUE(std::regex_search(target, std::regex("\\?rnd=[0-9]{8}&imei=&uid=[^&]+&phone=&pid=1$"))) << target;
    // The observer's block refers to the local counter hides, so the observer is removed before
    // that local goes away.
    fnd::NotificationCenter::defaultCenter().removeObserver(this);
}

TEST_F(WelcomePageTest, WithoutTracksTheTapStillOpensThePageAndWithoutAPageItOnlyTracks) {
    open(tracking.url("/page/welcome.html"));
    driver.tap("#welcomeImage");
    EXPECT_NE(dynamic_cast<CreditsRuleViewController*>(navigation->topViewController()), nullptr);

    // Reopening replaces the whole stack; with no page address, the tap leaves the welcome page on
    // top.
    open(std::nullopt);
    driver.tap("#welcomeImage");
    EXPECT_EQ(navigation->topViewController(), welcomePage.get());
}

TEST_F(WelcomePageTest, TheAdvertisementsPageShowsTheBarAndLeavingItHidesTheBarAgain) {
    open(tracking.url("/page/welcome.html"));
    driver.tap("#welcomeImage");
    ASSERT_NE(dynamic_cast<CreditsRuleViewController*>(navigation->topViewController()), nullptr);
    EXPECT_FALSE(navigation->isNavigationBarHidden());
    driver.goBack();
    EXPECT_EQ(navigation->topViewController(), welcomePage.get());
    EXPECT_TRUE(navigation->isNavigationBarHidden());
}

TEST_F(WelcomePageTest, TheBackButtonReturnsToTheMenu) {
    open(std::nullopt);
    driver.tap("返回");
    EXPECT_EQ(navigation->topViewController(), menu.get());
}

}  // namespace
}  // namespace app_test
