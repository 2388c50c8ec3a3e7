/*
 * Tests of the connection screen's banner carousel, run against the fixture's fake ad service,
 * tracking server and home page. Each test sets up the cache or a fake's reply, opens the screen,
 * waits for the carousel and its image downloads, then checks the banners shown, the
 * "cacheHomeBanners" entry in user defaults, the tracking requests and the parameters the ad
 * request carried. BannerTest adds helpers for that waiting and for reading the tracking log. A
 * last free test checks how placeholders in a tracking address are filled.
 */
#include "screen_fixture.h"

#include "Application.h"
#include "BannerCarousel.h"
#include "CreditsRuleViewController.h"
#include "CycleScrollView.h"
#include "IdentifierAddition.h"
#include "ImageView.h"
#include "InstanceObject.h"
#include "Json.h"
#include "Reachability.h"
#include "UserDefaults.h"
#include "ZentravoViewController.h"

#include <algorithm>
#include <regex>
#include <vector>

namespace screen_test {
namespace {

class BannerTest : public ConnectionTest {
protected:
    // Opens the screen and waits for the carousel and its image downloads.
    void openAndWait() {
        open();
        // The carousel can exist while its images are still downloading, so both conditions must
        // hold before the checks run.
        ASSERT_TRUE(spinUntil([&] { return screen().adScrollView() && screen().pendingDownloads() == 0; }));
        settle();
    }
    static fnd::Value cachedBanners() {
        return fnd::UserDefaults::standardUserDefaults().objectForKey("cacheHomeBanners");
    }
    // The kinds of the tracking requests received, sorted: they travel side by side.
    std::vector<std::string> trackedKinds() {
        std::vector<std::string> kinds;
        // The 7 skips the "/track/" prefix, so "/track/sm_imp?rnd=…" yields "sm_imp".
        for (const std::string& target : tracking.tracked())
            kinds.push_back(target.substr(7, target.find('?') - 7));
        std::sort(kinds.begin(), kinds.end());
        return kinds;
    }
    // With no device identifier the expected uid is empty, matching an address whose uid= is left
    // blank.
    static std::string device() { return IdentifierAddition::uniqueDeviceIdentifier().value_or(""); }
};

TEST_F(BannerTest, TheServicesBannersFillTheCarouselAreCachedAndSendTheirImpressions) {
    openAndWait();
    ASSERT_EQ(screen().bannersArray().size(), 2u);
    EXPECT_EQ(screen().adScrollView()->totalPageCount(), 2);
    EXPECT_EQ(screen().bgView()->viewWithTag(ZentravoViewController::kBannerPlaceholderTag), nullptr);
    EXPECT_EQ(cachedBanners(), fnd::Value(screen().bannersArray()));
    // Four requests are expected for two banners: one sm_imp and one um_imp each.
    ASSERT_TRUE(spinUntil([&] { return tracking.tracked().size() == 4; }));
    EXPECT_EQ(trackedKinds(), (std::vector<std::string>{"sm_imp", "sm_imp", "um_imp", "um_imp"}));
    // rnd must be eight digits whose first and fifth are not zero; imei and phone stay empty
    // because no phone is bound, and pid is 1.
    const std::regex filled("/track/(sm|um)_imp\\?rnd=[1-9][0-9]{3}[1-9][0-9]{3}&imei=&uid=" + device() + "&phone=&pid=1");
    for (const std::string& target : tracking.tracked()) EXPECT_TRUE(std::regex_match(target, filled)) << target;

    const auto parameters = fnd::Json::parse(ads.lastParametersJson());
    ASSERT_TRUE(parameters);
    EXPECT_EQ((*parameters)["gps"], fnd::Value("0.000000,0.000000"));
    EXPECT_EQ((*parameters)["funcs"], fnd::Value("scvwgt"));
    EXPECT_EQ((*parameters)["userId"], fnd::Value(device()));
    // With no bound phone the key is left out, not sent empty.
    EXPECT_FALSE(parameters->contains("userPhone"));
}

TEST_F(BannerTest, ABoundPhoneTravelsWithTheRequestsAndFillsThePhonePlaceholder) {
    InstanceObject::setBindPhoneString("13800000000");
    openAndWait();
    // The bound phone also reaches the home page request.
    EXPECT_EQ(homePage.lastPhone(), "13800000000");
    EXPECT_EQ((*fnd::Json::parse(ads.lastParametersJson()))["userPhone"], fnd::Value("13800000000"));
    ASSERT_TRUE(spinUntil([&] { return tracking.tracked().size() == 4; }));
    for (const std::string& target : tracking.tracked())
        EXPECT_NE(target.find("&phone=13800000000&"), std::string::npos) << target;
}

TEST_F(BannerTest, AFailedRequestShowsTheCachedBanners) {
    const fnd::Value cached = fnd::Value::array({fnd::Value::dictionary(
        {{"type", "banner"}, {"img", tracking.imageUrl("cached", 628, 200)}, {"tracks", fnd::Value::array()}})});
    fnd::UserDefaults::standardUserDefaults().setObject("cacheHomeBanners", cached);
    // Only the next ad.get fails, so the screen falls back to the cache as it was set above.
    ownService.failNext("ad.get", lab::OwnServiceFake::Failure::ServerError);
    openAndWait();
    EXPECT_EQ(fnd::Value(screen().bannersArray()), cached);
    // One page, because the cache holds a single banner.
    EXPECT_EQ(screen().adScrollView()->totalPageCount(), 1);
}

TEST_F(BannerTest, AReplyWithoutBannersEmptiesTheCacheAndKeepsThePlaceholder) {
    fnd::UserDefaults::standardUserDefaults().setObject(
        "cacheHomeBanners", fnd::Value::array({fnd::Value::dictionary({{"type", "banner"}, {"img", "old"}})}));
    // The reply's only ad is a splash, so no banner survives.
    ads.setReplyJson(R"({"result": 0, "ads": [{"type": "splash", "img": "x"}]})");
    open();
    // With no carousel to wait on, the test waits for the cache to be rewritten as an empty array.
    ASSERT_TRUE(spinUntil([] { return cachedBanners() == fnd::Value::array(); }));
    EXPECT_EQ(screen().adScrollView(), nullptr);
    EXPECT_NE(screen().bgView()->viewWithTag(ZentravoViewController::kBannerPlaceholderTag), nullptr);
}

TEST_F(BannerTest, ATapOpensTheBannersPageAndSendsItsClickTracking) {
    openAndWait();
    ASSERT_TRUE(spinUntil([&] { return tracking.tracked().size() == 4; }));
    // Every page of the carousel is a "#banner"; the tap lands on the one in sight, the first.
    EXPECT_NE(driver.screen().find("[img banner]"), std::string::npos);
    driver.tap("#banner");
    auto* page = dynamic_cast<CreditsRuleViewController*>(navigation_->topViewController());
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->url(), tracking.url("/page/free-zone.html"));
    EXPECT_EQ(page->title(), "免费专区");
    EXPECT_TRUE(page->hidesBottomBarWhenPushed());
    // Two more than the four impressions: one sm_clk and one um_clk for the tapped banner.
    ASSERT_TRUE(spinUntil([&] { return tracking.tracked().size() == 6; }));
    EXPECT_EQ(trackedKinds(), (std::vector<std::string>{"sm_clk", "sm_imp", "sm_imp", "um_clk", "um_imp", "um_imp"}));
}

TEST_F(BannerTest, WithoutInternetATapDoesNothing) {
    openAndWait();
    ASSERT_TRUE(spinUntil([&] { return tracking.tracked().size() == 4; }));
    net::Reachability::setStatusOverride(net::Reachability::Status::NotReachable);
    // The tap block is called directly with page 1, so no driver hit test is involved.
    screen().adScrollView()->TapActionBlock()(1);
    settle();
    EXPECT_EQ(navigation_->topViewController(), &screen());
    EXPECT_TRUE(ui::Application::sharedApplication().openedURLs().empty());
    // No click tracking goes out either: the count stays at the four impressions.
    EXPECT_EQ(tracking.tracked().size(), 4u);
}

TEST_F(BannerTest, ImagesThatFailedAreFetchedAgainOnceTheInternetOpens) {
    for (const char* name : {"banner_free_zone", "banner_app"}) {
        const std::string url = tracking.imageUrl(name, 628, 200);
        // The server path starts at "/image/"; a 404 is queued for each banner image so its first
        // download fails.
        tracking.server().enqueue("GET", url.substr(url.find("/image/")), lab::Answer::make(404));
    }
    openAndWait();
    const auto pageImage = [&](int index) {
        const auto page = std::dynamic_pointer_cast<ui::ImageView>(screen().adScrollView()->fetchContentViewAtIndex()(index));
        return page && page->image() ? page->image()->name() : std::string("none");
    };
    // A page whose download failed shows the circle_mask.png image instead.
    EXPECT_EQ(pageImage(0), "circle_mask.png");
    EXPECT_EQ(pageImage(1), "circle_mask.png");

    screen().reloadBannerViewIfNotLoaded();
    // The reload fetches both images again, and the pages stop showing the fallback image.
    ASSERT_TRUE(spinUntil([&] { return screen().pendingDownloads() == 0 && pageImage(0) == "" && pageImage(1) == ""; }));
    const std::size_t requests = tracking.server().requestCount();
    // With every image now loaded, a second reload must send no request.
    screen().reloadBannerViewIfNotLoaded();
    settle();
    EXPECT_EQ(screen().pendingDownloads(), 0);
    EXPECT_EQ(tracking.server().requestCount(), requests);
}

TEST(TrackingAddress, EachPlaceholderIsFilledAtItsFirstPlaceOnly) {
    InstanceObject::setBindPhoneString(std::nullopt);
    const std::string filled =
        BannerCarousel::fillTrackingPlaceholders("http://t/?a=[rnd]&b=[rnd]&i=[imei]&p=[phone]&d=[pid]&d2=[pid]");
    // Only the first [rnd] becomes eight digits and only the first [pid] becomes 1; the later
    // copies stay literal, while imei and phone become empty.
    EXPECT_TRUE(std::regex_match(filled, std::regex(R"(http://t/\?a=\d{8}&b=\[rnd\]&i=&p=&d=1&d2=\[pid\])"))) << filled;
}

}  // namespace
}  // namespace screen_test
