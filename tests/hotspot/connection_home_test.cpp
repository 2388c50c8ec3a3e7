/*
 * Tests of the connection screen's home strip, driven through the screen fixture's fakes, driver
 * and fake clock. HomeItemsTest opens the screen and waits for both the home-item reply and its
 * icon downloads, then finds items and titles by tag offsets from fixed base tags. The tests check
 * the items' icons, titles and pop-in animation, the fallback when the reply fails, the notice
 * badge, and what each kind of item opens: offer walls, free-zone pages, the daily card and tab
 * switches. State shared across calls lives in static settings such as InstanceObject,
 * UserDefaults, NotificationCenter and the OfferWallCalls log, so tests set or clear it before
 * they look at it.
 */
#include "screen_fixture.h"

#include "AlertView.h"
#include "CreditsRuleViewController.h"
#include "IdentifierAddition.h"
#include "NotificationCenter.h"
#include "Application.h"
#include "InstanceObject.h"
#include "KeyframeAnimation.h"
#include "NoticeViewController.h"
#include "OfferWallCalls.h"
#include "ProgressHUD.h"
#include "RoamingManager.h"
#include "Reachability.h"
#include "TimeCardForFreeManager.h"
#include "UserDefaults.h"
#include "VelantraWifi.h"
#include "ZentravoViewController.h"

#include "TimeCardOperations.h"

#include <ostream>
#include <vector>

namespace screen_test {
namespace {

// The roaming set-up and the watch show nothing on the first screen: they wait until it has been
// drawn.
TEST_F(ConnectionTest, WhatTheFirstScreenDoesNotShowWaitsUntilItIsDrawn) {
    InstanceObject::setRoamingDisableInt(-1);
    screen_ = std::make_shared<ZentravoViewController>();
    navigation_ = std::make_shared<ui::NavigationController>(screen_);
    // Setting the root loads the view right away, which the ASSERT checks; the two EXPECT_FALSE
    // checks then show that loading alone started neither the roaming objects nor the watch.
    window->setRootViewController(navigation_);
    ASSERT_TRUE(screen_->isViewLoaded());
    EXPECT_FALSE(RoamingManager::shardInstance().objectsInitialized());
    EXPECT_FALSE(screen_->isWatching());

    // settle() lets the first screen be drawn; the watch can still start on a later pass, so the
    // test spins on it instead of checking once.
    driver.settle();
    EXPECT_TRUE(spinUntil([&] { return screen_->isWatching(); }));
    EXPECT_TRUE(RoamingManager::shardInstance().objectsInitialized());
}

class HomeItemsTest : public ConnectionTest {
protected:
    // Opens the screen and waits for the home-item reply and the icon downloads.
    void openAndWait() {
        open();
        // Both conditions are needed: the icons download only after the home-item reply, so a
        // non-empty list alone can still have icons missing.
        ASSERT_TRUE(spinUntil([&] { return !screen().homes().empty() && screen().pendingDownloads() == 0; }));
        settle();
    }
    ui::Button* item(int index) {
        // dynamic_cast yields null both when no view has that tag and when the view is not a
        // button, which callers guard with ASSERT_NE.
        return dynamic_cast<ui::Button*>(screen().bgView()->viewWithTag(ZentravoViewController::kHomeButtonTag + index));
    }
    std::string titleOf(int index) {
        auto* label = dynamic_cast<ui::Label*>(screen().bgView()->viewWithTag(ZentravoViewController::kHomeTitleTag + index));
        // Gives an empty string when no label has that tag; the loop in AnnouncedCountTest treats
        // this as the end of the titles.
        return label ? label->text() : std::string();
    }
    // Null unless the top popup is an AlertView.
    static ui::AlertView* alert() { return dynamic_cast<ui::AlertView*>(ui::Application::sharedApplication().topPopup()); }
};

// For item 1, four columns over 314 points with a 35-point first offset give 35 + (314 - 140) / 8
// * 3 = 35 + 21.75 * 3 = 100.25.
TEST_F(HomeItemsTest, TheServicesItemsReplaceTheBuiltInOnesWithTheirIcons) {
    openAndWait();
    // Once the service's items arrive, the default strip's view is removed from bgView.
    EXPECT_EQ(screen().bgView()->viewWithTag(ZentravoViewController::kDefaultHomeStripTag), nullptr);
    EXPECT_EQ(screen().countOfBtns(), 4);
    EXPECT_EQ((std::vector<std::string>{titleOf(0), titleOf(1), titleOf(2), titleOf(3)}),
              (std::vector<std::string>{"公告", "时长购买", "免费帐号", "免费赚豆"}));
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        ASSERT_NE(item(i), nullptr);
        const auto icon = item(i)->backgroundImageForState(ui::ControlState::Normal);
        ASSERT_NE(icon, nullptr);
        EXPECT_EQ(icon->name(), "");  // downloaded, not a bundle image
        auto* popIn = dynamic_cast<ui::KeyframeAnimation*>(item(i)->layer().animationForKey("SHOW"));
        ASSERT_NE(popIn, nullptr);
        // Each item carries its own "SHOW" pop-in animation with these three keyframe values.
        EXPECT_EQ(popIn->values, (std::vector<double>{0.1, 1.0, 1.2}));
    }
    // Four columns over the 314-point strip.
    EXPECT_NEAR(item(1)->frame().x(), 35 + (314 - 35 * 4) / 8.0 * 3, 1e-9);
}

// One case of the announced-count suite: the count the fake home page announces, and the titles
// expected in order.
struct AnnouncedCount {
    int counts;
    std::vector<std::string> titles;
};

// Printed as words in test listings and failures (never as a byte dump).
void PrintTo(const AnnouncedCount& c, std::ostream* os) { *os << c.counts << " announced"; }

// Parameterised over AnnouncedCount; it reuses HomeItemsTest's openAndWait and titleOf.
class AnnouncedCountTest : public HomeItemsTest, public ::testing::WithParamInterface<AnnouncedCount> {};

TEST_P(AnnouncedCountTest, OnlyTheAnnouncedNumberOfItemsShows) {
    // The count is set before opening so that the reply the screen receives carries it.
    homePage.setCounts(GetParam().counts);
    openAndWait();
    std::vector<std::string> titles;
    // Titles are gathered from index 0 and stop at the first empty one, or after five.
    for (int i = 0; i < 5 && !titleOf(i).empty(); ++i) titles.push_back(titleOf(i));
    EXPECT_EQ(titles, GetParam().titles);
}

// A count of 2 keeps the first two service titles; a count of 0 gives three titles led by 免费赚豆,
// which the tab-switching test also taps with a count of 0.
INSTANTIATE_TEST_SUITE_P(Counts, AnnouncedCountTest,
                         ::testing::Values(AnnouncedCount{2, {"公告", "时长购买"}},
                                           AnnouncedCount{0, {"免费赚豆", "时长购买", "免费帐号"}}));

TEST_F(HomeItemsTest, AFailedReplyKeepsTheBuiltInItems) {
    // Only the next "home.page" reply fails, as one that cannot be decrypted.
    ownService.failNext("home.page", lab::OwnServiceFake::Failure::Undecryptable);
    open();
    // The test waits on the ad scroll view instead of calling openAndWait, because after a failed
    // reply homes() stays empty and that wait would never end.
    ASSERT_TRUE(spinUntil([&] { return screen().adScrollView() != nullptr; }));
    EXPECT_NE(screen().bgView()->viewWithTag(ZentravoViewController::kDefaultHomeStripTag), nullptr);
    EXPECT_EQ(titleOf(0), "免费赚豆");
    // The items of the default strip use images loaded by name, unlike the downloaded icons that
    // have an empty name.
    EXPECT_EQ(item(2)->backgroundImageForState(ui::ControlState::Normal)->name(), "default_btn_03.png");
}

TEST_F(HomeItemsTest, ANewNoticeShowsTheBadgeAndTheNoticeItemOpensTheNoticesList) {
    // The notice exists before the screen opens, so the login's later request for notices finds
    // it.
    notices.addNotice({"7", "系统公告", "热点维护", ""});
    openAndWait();
    // The hotspot login asks for notices 8 seconds after its set-up.
    tick(8);
    // The badge is set after the notices reply arrives, so the test spins on it.
    ASSERT_TRUE(spinUntil([&] { return item(0)->imageForState(ui::ControlState::Normal) != nullptr; }));
    EXPECT_EQ(item(0)->imageForState(ui::ControlState::Normal)->name(), "NewNotify_ios7.png");
    // The insets move the badge image into the item's upper right.
    EXPECT_EQ(item(0)->imageEdgeInsets(), (ui::EdgeInsets{0, 25, 25, 0}));
    // Besides the badge, the flag is kept in user defaults under "noticeImage".
    EXPECT_EQ(fnd::UserDefaults::standardUserDefaults().stringForKey("noticeImage"), "YES");

    // Tapping the notice item clears the badge and presents the notices list in its own navigation
    // controller.
    driver.tap("公告");
    settle();
    EXPECT_EQ(item(0)->imageForState(ui::ControlState::Normal), nullptr);
    auto* presented = dynamic_cast<ui::NavigationController*>(screen().presentedViewController());
    ASSERT_NE(presented, nullptr);
    EXPECT_NE(dynamic_cast<NoticeViewController*>(presented->topViewController()), nullptr);
    // The screen dump is streamed on failure so that its contents show in the message.
    EXPECT_NE(driver.screen().find("系统公告"), std::string::npos) << driver.screen();
}

// The words printed under an item's title (its summary) open the item, as its title does.
TEST_F(HomeItemsTest, TheWordsUnderAnItemOpenItAsItsTitleDoes) {
    openAndWait();
    // The tap finds the item through its summary text, not through its title.
    driver.tap("看新鲜");
    auto* presented = dynamic_cast<ui::NavigationController*>(screen().presentedViewController());
    ASSERT_NE(presented, nullptr);
    EXPECT_NE(dynamic_cast<NoticeViewController*>(presented->topViewController()), nullptr);
}

TEST_F(HomeItemsTest, ANoticeBeforeTheItemsArriveSetsOnlyTheDefault) {
    // An empty reply leaves the built-in items in place, so item 0 here is a built-in one.
    ownService.failNext("home.page", lab::OwnServiceFake::Failure::Empty);
    open();
    ASSERT_TRUE(spinUntil([&] { return screen().adScrollView() != nullptr; }));
    // The notification arrives while no service items exist: the badge image stays unset but the
    // flag is still written.
    fnd::NotificationCenter::defaultCenter().post("changeNoticesImage");
    EXPECT_EQ(item(0)->imageForState(ui::ControlState::Normal), nullptr);
    EXPECT_EQ(fnd::UserDefaults::standardUserDefaults().stringForKey("noticeImage"), "YES");
}

// Swaps the home items for four offer walls whose app ids run 1, 4, 3, 2, so an item's position
// differs from its id.
class OfferWallTest : public HomeItemsTest {
protected:
    void SetUp() override {
        HomeItemsTest::SetUp();
        std::vector<lab::HomePageHandler::Item> walls;
        for (int appId : {1, 4, 3, 2})
            walls.push_back({"homeMovie", "墙" + std::to_string(appId), "赚豆", tracking.imageUrl("wall", 70, 70), "#333333", {}, appId});
        homePage.setItems(walls);
        // Starts at -1 so a tap that opens or selects a wall shows as a reset to 0.
        InstanceObject::setRefreashInt(-1);
    }
    // Reads the global call log, which keeps growing until clear(); the tests clear it between
    // taps.
    std::vector<kits::OfferWallCalls::Entry> calls() { return kits::OfferWallCalls::entries(); }
};

TEST_F(OfferWallTest, EachOfferWallStartsWithItsDeploymentKeysAndTheUsersId) {
    InstanceObject::setBindPhoneString("13800000000");
    // Off the hotspot, the wall opens instead of showing the not-logged-in alert checked in the
    // next test.
    setSSID("Elsewhere");
    openAndWait();
    // Falls back to an empty id when the device has none, so the expected user ids still build.
    const std::string device = IdentifierAddition::uniqueDeviceIdentifier().value_or("");

    driver.tap("墙1");
    // The full sequence of calls for app id 1; its user id is the device id followed by a fixed
    // text and the bound phone number.
    const std::vector<kits::OfferWallCalls::Entry> pointsWall = {
        {"pointswall", "start", {"3f9a1c07b2e45d68", "a6d20e9f4c1b7358"}},
        {"pointswall", "setUserId", {device + "TIVORO13800000000"}},
        {"pointswall", "setAppStoreMode", {"off"}},
        {"pointswall", "setFullScreenWindow", {"window"}},
        {"pointswall", "enablePointsManager", {}},
        {"pointswall", "enableOfferWall", {}},
        {"pointswall", "showOffers", {}}};
    EXPECT_EQ(calls(), pointsWall);
    // Opening a wall also resets the refresh setting to 0.
    EXPECT_EQ(InstanceObject::refreashInt(), 0);

    kits::OfferWallCalls::clear();
    driver.tap("墙4");
    EXPECT_EQ(calls(), (std::vector<kits::OfferWallCalls::Entry>{
                           {"publisherwall", "startSession", {"20140306-5a1f-4c2e-9b7d-0e3c8f6a2d41"}},
                           {"publisherwall", "setUserInfo", {device + "TIVORO13800000000"}},
                           {"publisherwall", "loadOfferWall", {}},
                           {"publisherwall", "showOfferWall", {"1.0"}}}));

    kits::OfferWallCalls::clear();
    driver.tap("墙3");
    EXPECT_EQ(calls(), (std::vector<kits::OfferWallCalls::Entry>{
                           {"appkeywall", "requestSession", {"8e31a6e341b565e1d4970756ba12bccf", "13800000000@" + device}},
                           {"appkeywall", "showWall", {"screen"}}}));

    kits::OfferWallCalls::clear();
    // Set back to -1 so the next check shows that app id 2 resets it too, although it makes no
    // wall calls.
    InstanceObject::setRefreashInt(-1);
    driver.tap("墙2");
    EXPECT_TRUE(calls().empty());
    EXPECT_EQ(InstanceObject::refreashInt(), 0);
}

TEST_F(OfferWallTest, OnTheHotspotWithoutALoginOrWithoutInternetTheWallStaysClosed) {
    openAndWait();
    driver.tap("墙1");
    // The first tap is stopped by an alert, since the screen is on the hotspot without a login.
    ASSERT_NE(alert(), nullptr);
    EXPECT_EQ(alert()->message(), "您已进入Velantra覆盖区域，但还未连接登录到互联网，建议您先进行认证登录或者启动3G网络访问。");
    // The alert is dismissed first so the next tap's alert is the one that gets checked.
    driver.pressAlertButton("确定");

    // Without reachability a different alert is shown.
    net::Reachability::setStatusOverride(net::Reachability::Status::NotReachable);
    driver.tap("墙1");
    ASSERT_NE(alert(), nullptr);
    EXPECT_EQ(alert()->message(), "未连接到互联网，建议您在有WiFi覆盖区域或者启动3G网络使用。");
    EXPECT_TRUE(calls().empty());
    // The refresh setting stays at -1, so the check happens before the point where opening a wall
    // resets it.
    EXPECT_EQ(InstanceObject::refreashInt(), -1);
}

// One free-zone case: the test name, the SSID to join, and how many card requests and autoLogin
// posts the tap must bring.
struct FreeZone {
    const char* name;
    const char* ssid;
    int cardRequests;
};

// Printed as words in test listings and failures (never as a byte dump).
void PrintTo(const FreeZone& c, std::ostream* os) { *os << c.name; }

class FreeZoneTest : public HomeItemsTest, public ::testing::WithParamInterface<FreeZone> {
protected:
    // The payment service grants the card, so the page stays whenever its answer comes.
    lab::TimeCardOperations cards{ownService};
};

// On the hotspot without a login the page comes with a free card; elsewhere it just opens.
TEST_P(FreeZoneTest, AFreeZoneItemOpensItsPage) {
    // Counts autoLogin posts; the observer is removed at the end of the test, keyed by this.
    int autoLogins = 0;
    fnd::NotificationCenter::defaultCenter().addObserver(this, "autoLogin", nullptr,
                                                         [&](const fnd::Notification&) { ++autoLogins; });
    // An item with a URL and no app id opens a page rather than a wall.
    homePage.setItems({{"homeMovie", "看电影", "免流量", tracking.imageUrl("movie", 70, 70), "#333333",
                        "http://example.invalid/movie", std::nullopt}});
    setSSID(std::string(GetParam().ssid));
    openAndWait();
    const int before = TimeCardForFreeManager::sharedManager().requests();
    driver.tap("看电影");
    auto* page = dynamic_cast<CreditsRuleViewController*>(navigation_->topViewController());
    EXPECT_NE(page, nullptr);
    if (page) {
        EXPECT_EQ(page->url(), "http://example.invalid/movie");
        EXPECT_EQ(page->surfingtype(), "freezone");
        EXPECT_EQ(page->activetitle(), "看电影");
    }
    EXPECT_EQ(TimeCardForFreeManager::sharedManager().requests(), before + GetParam().cardRequests);
    // The autoLogin post can come after the tap returns, so the test spins until the count
    // matches.
    EXPECT_TRUE(spinUntil([&] { return autoLogins == GetParam().cardRequests; }));
    // The page is still on top once the card exchange has ended.
    EXPECT_EQ(navigation_->topViewController(), page);
    fnd::NotificationCenter::defaultCenter().removeObserver(this);
}

INSTANTIATE_TEST_SUITE_P(Places, FreeZoneTest,
                         ::testing::Values(FreeZone{"OnTheHotspot", "Velantra", 1}, FreeZone{"Elsewhere", "Elsewhere", 0}),
                         [](const ::testing::TestParamInfo<FreeZone>& info) { return std::string(info.param.name); });

TEST_F(HomeItemsTest, TheDailyCardIsAskedForOnceADay) {
    // With a count of 0 the strip shows the built-in 免费帐号 item, which asks the manager for the
    // card.
    homePage.setCounts(0);
    openAndWait();
    const int before = TimeCardForFreeManager::sharedManager().requests();
    driver.tap("免费帐号");
    EXPECT_EQ(TimeCardForFreeManager::sharedManager().requests(), before + 1);
    // The request ended (no payment service answers here): its overlay is gone again and the
    // manager's tips box says why.
    ASSERT_TRUE(spinUntil([&] { return screen().progressHud() == nullptr; }));
    ASSERT_TRUE(spinUntil([&] { return driver.exists("网络异常，请您检查网络设置，或使用3G网络访问."); }));
    // Dismissing the tips box and letting a second pass leaves the screen free for the second tap.
    driver.tap("确定");
    driver.advance(1);

    // With songDate written, the second tap is answered by the toast and sends no request, so the
    // count stays at before + 1.
    fnd::UserDefaults::standardUserDefaults().setObject("songDate", "2023-11-14");
    driver.tap("免费帐号");
    EXPECT_EQ(toast(), "今天已赠送，明天再来吧！");
    EXPECT_EQ(TimeCardForFreeManager::sharedManager().requests(), before + 1);
}

TEST_F(HomeItemsTest, TheFreeCardOverlayShowsFromBeginSongToEndSong) {
    openAndWait();
    // beginSong shows the overlay on the navigation controller's view and endSong removes it.
    fnd::NotificationCenter::defaultCenter().post("beginSong");
    ASSERT_NE(screen().progressHud(), nullptr);
    EXPECT_EQ(screen().progressHud()->labelText(), "正在申请...");
    EXPECT_EQ(screen().progressHud()->superview(), navigation_->view().get());
    fnd::NotificationCenter::defaultCenter().post("endSong");
    EXPECT_EQ(screen().progressHud(), nullptr);
}

TEST_F(HomeItemsTest, BuiltInItemsSwitchTabsThroughTheDelegate) {
    struct TabRecorder : ZentravoViewControllerDelegate {
        std::vector<int> tabs;
        // Records each tab index the screen asks for, in order.
        void GoToTabitem(int tab) override { tabs.push_back(tab); }
    } recorder;
    homePage.setCounts(0);
    openAndWait();
    screen().setDelegate(&recorder);
    driver.tap("免费赚豆");
    driver.tap("时长购买");
    // 免费赚豆 asks for tab 2 and 时长购买 for tab 3.
    EXPECT_EQ(recorder.tabs, (std::vector<int>{2, 3}));
    // Cleared so the screen keeps no pointer to the local recorder once it goes out of scope.
    screen().setDelegate(nullptr);
}

}  // namespace
}  // namespace screen_test
