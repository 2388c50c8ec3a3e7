/*
 * Exercises the start guide, pushed without animation over a plain menu screen in a navigation
 * stack, on a screen set tall or small before the push. The fixture reads the guide's state from
 * its two scroll views: the picture names in the front scroll in subview order, then the one
 * background picture, with the start button taken as the front scroll's last subview. The cases
 * check the pictures and button position for each height, the slower background during a swipe,
 * and what the start button does with and without a delegate.
 */
#include "screen_fixture.h"

#include "UserGuideViewController.h"
#include "UserGuideViewControllerDelegate.h"

#include "Button.h"
#include "ImageView.h"
#include "NavigationController.h"
#include "Screen.h"

#include <vector>

namespace app_test {
namespace {

class GuideRecorder : public UserGuideViewControllerDelegate {
public:
    // Appends each guide handed over, so a test sees both how many hand-overs happened and which
    // guide made them.
    void beginSetRootViewController(UserGuideViewController& guide) override { finished.push_back(&guide); }
    std::vector<UserGuideViewController*> finished;
};

class GuideTest : public screen_test::ScreenTest {
protected:
    void open(bool tall) {
        // Set before the guide is made and pushed, so the guide's pictures and button position
        // follow this height.
        ui::Screen::mainScreen().setFourInch(tall);
        menu = std::make_shared<ui::ViewController>();
        menu->setTitle("更多");
        navigation = std::make_shared<ui::NavigationController>(menu);
        show(navigation);
        guide = std::make_shared<UserGuideViewController>();
        navigation->pushViewController(guide, false);
        settle();
    }
    std::vector<std::string> imageNames() const {
        std::vector<std::string> names;
        for (const auto& view : guide->guideScroll()->subviews()) {
            if (auto* picture = dynamic_cast<ui::ImageView*>(view.get())) names.push_back(picture->image()->name());
        }
        // The background scroll holds its picture as its first subview; that name goes last in the
        // list.
        names.push_back(dynamic_cast<ui::ImageView&>(*guide->bgScroll()->subviews().front()).image()->name());
        return names;
    }
    ui::Button& startButton() const { return dynamic_cast<ui::Button&>(*guide->guideScroll()->subviews().back()); }

    std::shared_ptr<ui::ViewController> menu;
    std::shared_ptr<ui::NavigationController> navigation;
    std::shared_ptr<UserGuideViewController> guide;
};

TEST_F(GuideTest, ATallScreenTakesTheFourInchPicturesAndPlacesTheButtonLower) {
    open(true);
    EXPECT_EQ(imageNames(), (std::vector<std::string>{"start_guide_1_4inch.png", "start_guide_2_4inch.png",
                                                      "start_guide_3_4inch.png", "start_guide_4inch_bg.png"}));
    EXPECT_EQ(startButton().frame(), (ui::Rect{700, 480, 200, 40}));
    // Three pages of 320 points give the 960-wide content, which is 568 high on the tall screen.
    EXPECT_EQ(guide->guideScroll()->contentSize(), (ui::Size{960, 568}));
}

TEST_F(GuideTest, ASmallScreenTakesThePlainPictures) {
    open(false);
    EXPECT_EQ(imageNames(), (std::vector<std::string>{"start_guide_1.png", "start_guide_2.png", "start_guide_3.png",
                                                      "start_guide_bg.png"}));
    EXPECT_EQ(startButton().frame(), (ui::Rect{700, 400, 200, 40}));
}

TEST_F(GuideTest, SwipingToTheLastPageMovesTheBackgroundAQuarterAsFar) {
    open(true);
    EXPECT_TRUE(navigation->isNavigationBarHidden());
    EXPECT_FALSE(guide->guideScroll()->bounces());
    driver.scroll(2);
    // Page 2 of 320-point pages puts the front scroll at 640; the background moves a quarter of
    // that, to 160.
    EXPECT_EQ(guide->guideScroll()->contentOffset().x, 640);
    EXPECT_EQ(guide->bgScroll()->contentOffset().x, 160);
}

TEST_F(GuideTest, WithoutADelegateTheButtonReturnsToTheMenu) {
    open(true);
    driver.scroll(2);
    driver.tap(UserGuideViewController::kStartTitle);
    EXPECT_EQ(navigation->topViewController(), menu.get());
    // Without a delegate the guide pops itself and empties its front scroll.
    EXPECT_TRUE(guide->guideScroll()->subviews().empty());
}

TEST_F(GuideTest, WithADelegateTheButtonHandsTheGuideOver) {
    open(true);
    GuideRecorder recorder;
    guide->setDelegate(&recorder);
    driver.scroll(2);
    driver.tap(UserGuideViewController::kStartTitle);
    EXPECT_EQ(recorder.finished, (std::vector<UserGuideViewController*>{guide.get()}));
    // With a delegate the guide stays on top, leaving the hand-over to the delegate.
    EXPECT_EQ(navigation->topViewController(), guide.get());
}

}  // namespace
}  // namespace app_test
