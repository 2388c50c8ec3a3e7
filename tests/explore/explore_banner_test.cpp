// The Explore tab's banner operation: asked for, its banners take the map tile's place, are
// cached under their own key, open their pages and report their impressions and clicks.

#include "ExploreTabFixture.h"

#include "AdGetHandler.h"

#include "Application.h"
#include "BannerCarousel.h"
#include "CreditsRuleViewController.h"
#include "CycleScrollView.h"
#include "ExploreViewController.h"
#include "IdentifierAddition.h"
#include "NavigationController.h"
#include "NotificationCenter.h"
#include "Reachability.h"
#include "UserDefaults.h"

#include <algorithm>
#include <regex>

namespace explore_test {
namespace {

// Adds the ad.get handler, plus helpers that ask for banners and read the carousel, the map tile
// and the tracking requests.
class ExploreBannerTest : public ExploreTabFixture {
protected:
    // The handler is built on the own service and tracking server that the base fixture owns.
    ExploreBannerTest() : ads(ownService, tracking) {}

    // Asks for the banners and waits for the exchange and the image downloads to end.
    void requestBanners() {
        screen->requestBannerAdivew();
        // Both the banner exchange and the image downloads must end before the carousel is read.
        ASSERT_TRUE(spinUntil([&] { return !screen->banners()->isRequesting() && screen->banners()->pendingDownloads() == 0; }));
        settle();
    }
    // Null while no banners are shown.
    CycleScrollView* carousel() const { return screen->banners()->adScrollView().get(); }
    // Null once the banners have taken the tile's place.
    ui::View* mapTile() const { return screen->view()->viewWithTag(ExploreViewController::kMapTileTag); }
    // The kinds of the tracking requests received, sorted: they travel side by side.
    std::vector<std::string> trackedKinds() {
        std::vector<std::string> kinds;
        // Each target starts with "/track/", 7 characters, so the kind runs from there to the '?'.
        // "/track/sm_imp?rnd=…" gives "sm_imp".
        for (const std::string& target : tracking.tracked()) kinds.push_back(target.substr(7, target.find('?') - 7));
        std::sort(kinds.begin(), kinds.end());
        return kinds;
    }

    lab::AdGetHandler ads;
};

TEST_F(ExploreBannerTest, TheTabAloneAsksForNoBannersAndKeepsTheMapTile) {
    open();
    // Opening the tab alone sends no ad.get request.
    EXPECT_EQ(ads.requestCount(), 0);
    EXPECT_NE(mapTile(), nullptr);
    EXPECT_EQ(carousel(), nullptr);
}

TEST_F(ExploreBannerTest, TheServicesBannersReplaceTheMapTileAreCachedAndSendTheirImpressions) {
    open();
    requestBanners();
    ASSERT_NE(carousel(), nullptr);
    EXPECT_EQ(mapTile(), nullptr);
    // The carousel sits directly on the screen's view, where the map tile was.
    EXPECT_EQ(carousel()->superview(), screen->view().get());
    EXPECT_EQ(carousel()->totalPageCount(), 2);
    EXPECT_DOUBLE_EQ(carousel()->animationDuration(), 5.0);
    ASSERT_EQ(screen->banners()->bannersArray().size(), 2u);
    // The shown banners are cached under cacheBanners, and not under cacheHomeBanners, the
    // connection screen's key.
    EXPECT_EQ(defaults().objectForKey("cacheBanners"), fnd::Value(screen->banners()->bannersArray()));
    EXPECT_FALSE(defaults().hasKey("cacheHomeBanners"));

    // Two banners, each with an sm and a um impression tracker, make four requests.
    ASSERT_TRUE(spinUntil([&] { return tracking.tracked().size() == 4; }));
    EXPECT_EQ(trackedKinds(), (std::vector<std::string>{"sm_imp", "sm_imp", "um_imp", "um_imp"}));
    const std::string device = IdentifierAddition::uniqueDeviceIdentifier().value_or("");
    // rnd is eight digits whose first and fifth are not zero. imei and phone are empty, uid is the
    // device identifier or empty when there is none, and pid is 1.
    const std::regex filled("/track/(sm|um)_imp\\?rnd=[1-9][0-9]{3}[1-9][0-9]{3}&imei=&uid=" + device + "&phone=&pid=1");
    for (const std::string& target : tracking.tracked()) EXPECT_TRUE(std::regex_match(target, filled)) << target;
}

TEST_F(ExploreBannerTest, AFailedRequestShowsTheTabsOwnCachedBanners) {
    // A cached banner with an empty tracks list.
    const fnd::Value cached = fnd::Value::array({fnd::Value::dictionary(
        {{"type", "banner"}, {"img", tracking.imageUrl("cached", 628, 200)}, {"tracks", fnd::Value::array()}})});
    defaults().setObject("cacheBanners", cached);
    // ad.get fails with a server error, so the tab falls back to its own cache key.
    ownService.failNext("ad.get", lab::OwnServiceFake::Failure::ServerError);
    open();
    requestBanners();
    // The shown banners are exactly the cached array.
    EXPECT_EQ(fnd::Value(screen->banners()->bannersArray()), cached);
    ASSERT_NE(carousel(), nullptr);
    EXPECT_EQ(carousel()->totalPageCount(), 1);
    EXPECT_EQ(mapTile(), nullptr);
}

TEST_F(ExploreBannerTest, AFailedRequestWithOnlyTheConnectionScreensCacheKeepsTheMapTile) {
    // Only the connection screen's key holds banners, so after an empty answer the map tile stays.
    defaults().setObject("cacheHomeBanners", fnd::Value::array({fnd::Value::dictionary({{"type", "banner"}, {"img", "x"}})}));
    ownService.failNext("ad.get", lab::OwnServiceFake::Failure::Empty);
    open();
    requestBanners();
    EXPECT_EQ(carousel(), nullptr);
    EXPECT_NE(mapTile(), nullptr);
}

TEST_F(ExploreBannerTest, ABrowserBannerOpensItsPageOnTheTabAndSendsItsClickTracking) {
    int hides = 0;
    // Counts hiddenrootnavbar posts. The fixture's TearDown removes this observer before the
    // counter goes out of scope.
    fnd::NotificationCenter::defaultCenter().addObserver(this, "hiddenrootnavbar", nullptr,
                                                         [&](const fnd::Notification&) { ++hides; });
    open();
    requestBanners();
    ASSERT_NE(carousel(), nullptr);
    ASSERT_TRUE(spinUntil([&] { return tracking.tracked().size() == 4; }));
    // Calls the tap block directly with page index 0, the browser banner.
    carousel()->TapActionBlock()(0);
    auto* page = dynamic_cast<CreditsRuleViewController*>(navigation->topViewController());
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->url(), tracking.url("/page/free-zone.html"));
    EXPECT_EQ(page->activetitle(), "免费专区");
    EXPECT_TRUE(page->hidesBottomBarWhenPushed());
    EXPECT_EQ(hides, 1);
    // The tap adds one sm and one um click request to the four impressions.
    ASSERT_TRUE(spinUntil([&] { return tracking.tracked().size() == 6; }));
    EXPECT_EQ(trackedKinds(), (std::vector<std::string>{"sm_clk", "sm_imp", "sm_imp", "um_clk", "um_imp", "um_imp"}));
}

TEST_F(ExploreBannerTest, AnAppBannerOpensItsAddressAndWithoutInternetATapDoesNothing) {
    open();
    requestBanners();
    ASSERT_NE(carousel(), nullptr);
    ASSERT_TRUE(spinUntil([&] { return tracking.tracked().size() == 4; }));
    // Offline, a tap on the app banner at index 1 opens nothing and sends no click.
    net::Reachability::setStatusOverride(net::Reachability::Status::NotReachable);
    carousel()->TapActionBlock()(1);
    settle();
    EXPECT_TRUE(ui::Application::sharedApplication().openedURLs().empty());
    EXPECT_EQ(tracking.tracked().size(), 4u);

    net::Reachability::setStatusOverride(net::Reachability::Status::ViaWiFi);
    carousel()->TapActionBlock()(1);
    // Back online, the address opens outside the app and the navigation stays on the tab.
    EXPECT_EQ(ui::Application::sharedApplication().openedURLs(), (std::vector<std::string>{"http://www.example.com/app"}));
    EXPECT_EQ(navigation->topViewController(), screen.get());
    ASSERT_TRUE(spinUntil([&] { return tracking.tracked().size() == 6; }));
}

TEST_F(ExploreBannerTest, ACarouselKeptAfterItsScreenWentShowsItsPagesAndIgnoresTaps) {
    open();
    requestBanners();
    ASSERT_NE(carousel(), nullptr);
    // Holds the carousel beyond the life of the screen that made it.
    const std::shared_ptr<CycleScrollView> kept = screen->banners()->adScrollView();
    const std::weak_ptr<ExploreViewController> gone = screen;
    // Replacing the root and dropping both pointers destroys the screen; the weak pointer confirms
    // it.
    show(std::make_shared<ui::ViewController>());
    screen.reset();
    navigation.reset();
    ASSERT_TRUE(gone.expired());
    // The kept carousel still builds its page views, but a tap after the screen is gone opens
    // nothing.
    EXPECT_NE(kept->fetchContentViewAtIndex()(1), nullptr);
    kept->TapActionBlock()(1);
    settle();
    EXPECT_TRUE(ui::Application::sharedApplication().openedURLs().empty());
}

}  // namespace
}  // namespace explore_test
