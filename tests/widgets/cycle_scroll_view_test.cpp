#include "widget_test.h"

#include "CycleScrollView.h"

#include "DriverError.h"
#include "ImageView.h"
#include "WebView.h"

#include <gmock/gmock.h>

#include <vector>

namespace widgets::testing {
namespace {

using ::testing::ElementsAre;

// A screen with a banner carousel of `count` cached image pages ("banner0.png", ...), made as the
// connection screen makes its own.
class CycleScrollViewTest : public WidgetTest {
protected:
    void SetUp() override {
        WidgetTest::SetUp();
        root = std::make_shared<ui::ViewController>();
        show(root);
    }

    void makeCarousel(int count, double pageTime) {
        for (int i = 0; i < count; ++i) {
            std::string name = "banner" + std::to_string(i) + ".png";
            pages.push_back(std::make_shared<ui::ImageView>(
                std::make_shared<ui::Image>(name, ui::Size{314, 100}, 1, ui::Image::Bytes{})));
        }
        carousel = std::make_shared<CycleScrollView>(ui::Rect{3, 2, 314, 100}, pageTime, count);
        root->view()->addSubview(carousel);
        carousel->setFetchContentViewAtIndex([this](int index) {
            fetched.push_back(index);
            return pages[static_cast<std::size_t>(index)];
        });
        carousel->setTotalPagesCount([count] { return count; });
        carousel->setTapActionBlock([this](int index) { taps.push_back(index); });
        driver.settle();
    }

    // The page shown in the carousel's frame.
    ui::View* shownPage() const {
        ui::Point centre = carousel->scrollView()->convertPointToView({carousel->scrollView()->contentOffset().x + 157, 50},
                                                                     nullptr);
        return window->hitTest(centre);
    }

    std::shared_ptr<ui::ViewController> root;
    std::vector<std::shared_ptr<ui::View>> pages;
    std::shared_ptr<CycleScrollView> carousel;
    std::vector<int> fetched;
    std::vector<int> taps;
};

TEST_F(CycleScrollViewTest, OnePageStandsStillWithoutDotsAndReportsTapsAsPageZero) {
    makeCarousel(1, 7);
    EXPECT_TRUE(carousel->pageControl()->isHidden());
    EXPECT_EQ(shownPage(), pages[0].get());
    driver.advance(30);
    EXPECT_EQ(carousel->scrollView()->contentOffset().x, 0);
    EXPECT_THROW(driver.scroll(1), ui::DriverError);
    driver.tap("banner0.png");
    EXPECT_THAT(taps, ElementsAre(0));
}

TEST_F(CycleScrollViewTest, PageDotsSitBelowTheBannerInTheAppColours) {
    makeCarousel(3, 5);
    const ui::PageControl& dots = *carousel->pageControl();
    EXPECT_EQ(dots.frame(), (ui::Rect{130, 80, 50, 20}));
    EXPECT_EQ(dots.numberOfPages(), 3);
    EXPECT_FALSE(dots.isHidden());
    EXPECT_FALSE(dots.isUserInteractionEnabled());
    EXPECT_EQ(dots.pageIndicatorTintColor(), ui::Color::whiteColor());
    EXPECT_EQ(dots.currentPageIndicatorTintColor(), ui::Color::rgb(244, 149, 106));
    EXPECT_TRUE(carousel->scrollView()->isPagingEnabled());
    EXPECT_EQ(carousel->scrollView()->contentSize(), (ui::Size{3 * 314, 100}));
}

TEST_F(CycleScrollViewTest, TwoPagesSwingBackAndForthEveryPageTime) {
    makeCarousel(2, 7);
    struct Step {
        double at;
        int page;
    };
    double now = 0;
    for (Step step : {Step{0.9, 0}, Step{1, 1}, Step{7.9, 1}, Step{8, 0}, Step{14.9, 0}, Step{15, 1}, Step{22, 0}}) {
        driver.advance(step.at - now);
        now = step.at;
        SCOPED_TRACE("at " + std::to_string(step.at) + " seconds");
        EXPECT_EQ(carousel->pageControl()->currentPage(), step.page);
        EXPECT_EQ(carousel->currentPageIndex(), step.page);
        EXPECT_EQ(carousel->scrollView()->contentOffset().x, step.page * 314.0);
    }
}

TEST_F(CycleScrollViewTest, ASwipeToTheSecondOfTwoPagesTurnsTheSwingBackAfterAFullPageTime) {
    makeCarousel(2, 7);
    driver.advance(0.5);
    driver.scroll(1);
    EXPECT_EQ(carousel->pageControl()->currentPage(), 1);
    EXPECT_EQ(shownPage(), pages[1].get());
    driver.advance(6);  // ticks 1 to 6 after the swipe came to rest
    EXPECT_EQ(carousel->pageControl()->currentPage(), 1);
    driver.advance(1);  // the 7th tick
    EXPECT_EQ(carousel->pageControl()->currentPage(), 0);
    EXPECT_EQ(carousel->currentPageIndex(), 0);
    driver.tap("banner0.png");
    EXPECT_THAT(taps, ElementsAre(0));
}

TEST_F(CycleScrollViewTest, ARingOfThreeTurnsEveryPageTimeAndWrapsAround) {
    makeCarousel(3, 5);
    EXPECT_EQ(carousel->scrollView()->contentOffset().x, 314);
    EXPECT_EQ(shownPage(), pages[0].get());
    driver.advance(4.9);
    EXPECT_EQ(carousel->currentPageIndex(), 0);
    driver.advance(0.1);
    EXPECT_EQ(carousel->currentPageIndex(), 1);
    EXPECT_EQ(carousel->pageControl()->currentPage(), 1);
    EXPECT_NE(driver.screen().find("(page 2/3)"), std::string::npos);
    EXPECT_EQ(shownPage(), pages[1].get());
    driver.advance(5);
    EXPECT_EQ(carousel->currentPageIndex(), 2);
    driver.advance(5);  // from the last page on to the first
    EXPECT_EQ(carousel->currentPageIndex(), 0);
    EXPECT_EQ(shownPage(), pages[0].get());
    EXPECT_EQ(carousel->scrollView()->contentOffset().x, 314);
}

TEST_F(CycleScrollViewTest, SwipingRightFromTheFirstPageShowsTheLast) {
    makeCarousel(3, 5);
    driver.scroll(-1);
    EXPECT_EQ(carousel->currentPageIndex(), 2);
    EXPECT_EQ(carousel->pageControl()->currentPage(), 2);
    EXPECT_EQ(shownPage(), pages[2].get());
    driver.tap("banner2.png");
    EXPECT_THAT(taps, ElementsAre(2));
}

TEST_F(CycleScrollViewTest, TheRingKeepsOnlyThreePagesAndFetchesThemAtEachTurn) {
    makeCarousel(6, 5);
    EXPECT_THAT(fetched, ElementsAre(5, 0, 1));
    fetched.clear();
    driver.advance(5);
    EXPECT_THAT(fetched, ElementsAre(0, 1, 2));
    EXPECT_EQ(carousel->scrollView()->subviews().size(), 3u);
    ASSERT_EQ(carousel->contentViews().size(), 3u);
    EXPECT_EQ(carousel->contentViews()[1], pages[1]);
    EXPECT_EQ(pages[2]->frame().x(), 628);
}

TEST_F(CycleScrollViewTest, AFingerOnTheRingPausesTheTurningUntilPageTimeAfterItLifts) {
    makeCarousel(3, 5);
    driver.advance(3);
    ui::ScrollView& scroll = *carousel->scrollView();
    scroll.delegate()->scrollViewWillBeginDragging(scroll);  // the finger comes down and stays
    driver.advance(30);
    EXPECT_EQ(carousel->currentPageIndex(), 0);
    scroll.delegate()->scrollViewDidEndDragging(scroll, false);
    driver.advance(4.9);
    EXPECT_EQ(carousel->currentPageIndex(), 0);
    driver.advance(0.1);
    EXPECT_EQ(carousel->currentPageIndex(), 1);
}

TEST_F(CycleScrollViewTest, ASwipeOnTheRingPutsOffTheNextTurn) {
    makeCarousel(4, 5);
    driver.advance(3);
    driver.scroll(1);
    EXPECT_EQ(carousel->currentPageIndex(), 1);
    driver.advance(4.9);  // the turn that was due at 5 seconds waits for 5 seconds after the swipe
    EXPECT_EQ(carousel->currentPageIndex(), 1);
    driver.advance(0.1);
    EXPECT_EQ(carousel->currentPageIndex(), 2);
}

TEST_F(CycleScrollViewTest, ATapReportsThePageShownOnceHoweverOftenThePageCameRound) {
    makeCarousel(3, 5);
    driver.advance(15);  // a full round: every cached page was placed again
    driver.tap("banner0.png");
    driver.advance(5);
    driver.tap("banner1.png");
    EXPECT_THAT(taps, ElementsAre(0, 1));
}

TEST_F(CycleScrollViewTest, AWebBannerReportsTapsThroughItsOverlay) {
    auto web = std::make_shared<ui::WebView>(ui::Rect{0, 0, 314, 100});
    web->loadHTMLString("<html><body>活动</body></html>", "");
    carousel = std::make_shared<CycleScrollView>(ui::Rect{3, 2, 314, 100}, 7, 1);
    root->view()->addSubview(carousel);
    carousel->setFetchContentViewAtIndex([&](int) { return web; });
    carousel->setTotalPagesCount([] { return 1; });
    carousel->setTapActionBlock([this](int index) { taps.push_back(index); });
    driver.settle();
    ASSERT_FALSE(web->subviews().empty());
    ui::View& overlay = *web->subviews().back();
    EXPECT_EQ(overlay.frame(), web->bounds());
    EXPECT_TRUE(overlay.isUserInteractionEnabled());
    driver.tapView(overlay);
    EXPECT_THAT(taps, ElementsAre(0));
}

}  // namespace
}  // namespace widgets::testing
