/*
 * Opens the Explore tab for its tests and closes it again. open roots a navigation controller
 * holding a new screen in the window and spins until the screen's request ends. TearDown waits out
 * the banner and page downloads before releasing both.
 */
#include "ExploreTabFixture.h"

#include "BannerCarousel.h"
#include "ExploreListViewController.h"
#include "NotificationCenter.h"

namespace explore_test {

void ExploreTabFixture::TearDown() {
    fnd::NotificationCenter::defaultCenter().removeObserver(this);
    // Runs before the resets, since it reads the screen's banners and its four pages through the
    // screen.
    waitForDownloads();
    screen.reset();
    navigation.reset();
    ExploreTest::TearDown();
}

void ExploreTabFixture::open() {
    screen = std::make_shared<ExploreViewController>();
    navigation = std::make_shared<ui::NavigationController>(screen);
    show(navigation);
    ASSERT_TRUE(spinUntil([&] { return !screen->isRequesting(); }));
    settle();
}

void ExploreTabFixture::waitForDownloads() {
    if (!screen) return;
    if (screen->banners()) {
        EXPECT_TRUE(spinUntil([&] { return screen->banners()->pendingDownloads() == 0; }));
    }
    for (const auto& page : {screen->vc1(), screen->vc2(), screen->vc3(), screen->vc4()}) {
        if (page) {
            EXPECT_TRUE(spinUntil([&] { return page->pendingDownloads() == 0; }));
        }
    }
}

}  // namespace explore_test
