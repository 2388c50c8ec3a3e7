/*
 * Covers the splash advertisement: showing a stored image at start, firing its tracking addresses
 * with the placeholders filled, and storing a new advertisement from the welcome.image reply for
 * the next start. SplashTest builds PNG data of a given size and tracking entries from a type and
 * a url. It filters the tracking server's log down to splash addresses, so the connection tab's
 * banner tracks do not count. State is read and written through the standard user defaults under
 * welcomeAd, welcomePageUrl and tracks. awaitReply must run before the stored results are checked,
 * because the reply and its image download finish later than launch.
 */
#include "app_fixture.h"

#include "MainViewController.h"

#include "IdentifierAddition.h"
#include "Image.h"
#include "ImageCacheQueue.h"
#include "Json.h"
#include "PercentEncoding.h"
#include "Screen.h"
#include "UserDefaults.h"

#include <algorithm>
#include <regex>
#include <vector>

namespace app_test {
namespace {

class SplashTest : public AppTest {
protected:
    static fnd::Value pngValue(int width, int height) {
        // Returns the PNG as a data Value, the form in which welcomeAd is stored and compared.
        const std::string png = lab::TrackingServer::png(width, height);
        return fnd::Value(fnd::Value::Bytes(png.begin(), png.end()));
    }
    static fnd::Value track(const std::string& type, const std::string& url) {
        return fnd::Value::dictionary({{"type", type}, {"url", url}});
    }
    // A tracking address of the splash advertisement, told apart from the connection tab's banners.
    std::string splashTrack(const std::string& kind) const {
        return tracking.url("/track/splash_" + kind + "?rnd=[rnd]&imei=[imei]&uid=[userid]&phone=[phone]&pid=[pid]");
    }
    std::vector<std::string> splashTracked() const {
        std::vector<std::string> targets;
        for (const std::string& target : tracking.tracked()) {
            // rfind at position 0 is a prefix test, so only targets that start with /track/splash_
            // are kept.
            if (target.rfind("/track/splash_", 0) == 0) targets.push_back(target);
        }
        return targets;
    }
    static fnd::Value stored(const std::string& key) { return fnd::UserDefaults::standardUserDefaults().objectForKey(key); }
    // Regex for the filled query: rnd is two groups of four digits, each starting with a nonzero
    // digit; imei and phone are empty; uid is the percent-encoded device identifier, or empty if
    // there is none; pid is 1.
    static std::string filledQuery() {
        return "\\?rnd=[1-9][0-9]{3}[1-9][0-9]{3}&imei=&uid=" +
               fnd::PercentEncoding::encode(IdentifierAddition::uniqueDeviceIdentifier().value_or("")) +
               "&phone=&pid=1";
    }
    // Waits until the reply to "welcome.image" has been read (it names an image address).
    void awaitReply() {
        ASSERT_TRUE(spinUntil([&] { return root().welcomeimageUrl().has_value(); }));
        // The second wait covers the image download that follows the reply.
        ASSERT_TRUE(spinUntil([&] { return root().pendingDownloads() == 0; }));
    }
};

TEST_F(SplashTest, WithoutAStoredAdvertisementTheTabsComeAtOnceAndNothingIsTracked) {
    // Tracks are stored but no advertisement image is, so nothing is shown and none of the tracks
    // may fire.
    store("tracks", fnd::Value::array({track("sm_imp", splashTrack("sm_imp")), track("um_imp", splashTrack("um_imp"))}));
    launchToTabs();
    EXPECT_EQ(root().adImageView(), nullptr);
    EXPECT_EQ(root().bgImageView(), nullptr);
    awaitReply();
    EXPECT_TRUE(splashTracked().empty());
    const auto parameters = fnd::Json::parse(welcome.lastParametersJson());
    ASSERT_TRUE(parameters);
    // With no province stored, the request carries only the distributor parameter.
    EXPECT_EQ(*parameters, fnd::Value::dictionary({{"distributor", "71"}}));
}

TEST_F(SplashTest, AStoredAdvertisementShowsFourSecondsAndSendsBothImpressionsWithThePlaceholdersFilled) {
    store("version", kVersion);
    store("welcomeAd", pngValue(640, 1136));
    // The regex, count and kinds checks below allow exactly one sm_imp hit and one um_imp hit,
    // each with the placeholders filled. So the splash_first entry and the click track must both
    // stay unfired.
    store("tracks", fnd::Value::array({track("sm_imp", tracking.url("/track/splash_first")),
                                       track("sm_imp", splashTrack("sm_imp")), track("um_imp", splashTrack("um_imp")),
                                       track("sm_clk", splashTrack("sm_clk"))}));
    launch();
    ASSERT_NE(root().adImageView(), nullptr);
    // On the default four-inch screen the ad fills 320x568; the small-screen test below gets
    // 320x480.
    EXPECT_EQ(root().adImageView()->frame(), (ui::Rect{0, 0, 320, 568}));
    EXPECT_EQ(root().bgImageView()->image()->name(), "Default-568h.png");
    EXPECT_FALSE(root().hasTabs());
    // Advancing 3.9 s and then 0.1 s brackets the four-second splash: the tabs appear only at 4.0,
    // and both image views are then released.
    driver.advance(3.9);
    EXPECT_FALSE(root().hasTabs());
    driver.advance(0.1);
    EXPECT_TRUE(root().hasTabs());
    EXPECT_EQ(root().adImageView(), nullptr);
    EXPECT_EQ(root().bgImageView(), nullptr);

    ASSERT_TRUE(spinUntil([&] { return splashTracked().size() == 2; }));
    std::vector<std::string> kinds;
    for (const std::string& target : splashTracked()) {
        EXPECT_TRUE(std::regex_match(target, std::regex("/track/splash_(sm|um)_imp" + filledQuery()))) << target;
        // Skips the 14 characters of /track/splash_ and takes the next 6 as the kind, e.g. sm_imp.
        kinds.push_back(target.substr(14, 6));
    }
    std::sort(kinds.begin(), kinds.end());
    EXPECT_EQ(kinds, (std::vector<std::string>{"sm_imp", "um_imp"}));
}

TEST_F(SplashTest, OnASmallScreenTheLaunchImageIsTheShortOne) {
    // Set before launch, so the short launch image and a 480-high ad frame are chosen.
    ui::Screen::mainScreen().setFourInch(false);
    store("version", kVersion);
    store("welcomeAd", pngValue(640, 960));
    launch();
    ASSERT_NE(root().bgImageView(), nullptr);
    EXPECT_EQ(root().bgImageView()->image()->name(), "Default.png");
    EXPECT_EQ(root().adImageView()->frame(), (ui::Rect{0, 0, 320, 480}));
    // Advancing by the splash duration is enough for the tabs to appear.
    driver.advance(MainViewController::kSplashSeconds);
    EXPECT_TRUE(root().hasTabs());
}

TEST_F(SplashTest, AGoodReplyIsDownloadedForTheNextStartWithItsPageAndTracks) {
    // A stored province is passed on among the welcome.image parameters.
    store("locationProvince", "bj");
    launchToTabs();
    awaitReply();
    EXPECT_EQ((*fnd::Json::parse(welcome.lastParametersJson()))["province"], fnd::Value("bj"));
    const auto advertisement = lab::WelcomeImageHandler::defaultAdvertisement(tracking);
    EXPECT_EQ(root().welcomeimageUrl(), advertisement.image);
    const auto image = stored("welcomeAd");
    ASSERT_TRUE(image.isData());
    // The downloaded image is stored as data and decodes to 640x1136.
    EXPECT_EQ(ui::Image::withData(image.bytes())->size(), (ui::Size{640, 1136}));
    EXPECT_EQ(stored("welcomePageUrl"), fnd::Value(advertisement.page));
    // Four tracking entries are stored from the reply.
    EXPECT_EQ(stored("tracks").size(), 4u);
    EXPECT_TRUE(ImageCacheQueue::sharedCache().tryToHitImageWithKey(advertisement.image));

    // The next start shows it.
    launch();
    // The relaunch finds the stored image and shows the advertisement view.
    EXPECT_NE(root().adImageView(), nullptr);
}

TEST_F(SplashTest, AnImageAlreadyCachedIsNotFetchedAgainSoTheStoredAdvertisementAndLinkStay) {
    const auto advertisement = lab::WelcomeImageHandler::defaultAdvertisement(tracking);
    // Caching the reply's image under its address in advance means the download is skipped, so the
    // different 10x10 ad and the old page link must survive.
    ImageCacheQueue::sharedCache().cacheImage(*ui::Image::withData(pngValue(640, 1136).bytes()), advertisement.image);
    store("welcomeAd", pngValue(10, 10));
    store("welcomePageUrl", "http://old.example/page");
    store("version", kVersion);
    launch();
    awaitReply();
    EXPECT_EQ(stored("welcomeAd"), pngValue(10, 10));
    EXPECT_EQ(stored("welcomePageUrl"), fnd::Value("http://old.example/page"));
}

TEST_F(SplashTest, AReplyWithAnEmptyTrackingListKeepsTheStoredEntries) {
    const fnd::Value earlier = fnd::Value::array({track("sm_imp", tracking.trackUrl("sm_imp"))});
    store("tracks", earlier);
    auto advertisement = lab::WelcomeImageHandler::defaultAdvertisement(tracking);
    // With the tracks cleared the reply's list is empty, and an empty list must not overwrite the
    // stored one.
    advertisement.tracks.clear();
    welcome.setAdvertisement(advertisement);
    launchToTabs();
    awaitReply();
    EXPECT_EQ(stored("tracks"), earlier);
}

}  // namespace
}  // namespace app_test
