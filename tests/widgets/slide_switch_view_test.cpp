#include "widget_test.h"

#include "QCSlideSwitchView.h"
#include "QCSlideSwitchViewDelegate.h"

#include "KeyframeAnimation.h"
#include "Label.h"

#include <gmock/gmock.h>

#include <vector>

namespace widgets::testing {
namespace {

using ::testing::ElementsAre;

// The Explore screen's part: three content lists as tabs.
class ExploreScreen : public ui::ViewController, public QCSlideSwitchViewDelegate {
public:
    void viewDidLoad() override {
        for (const char* title : {"精品推荐", "热门活动", "积分任务"}) {
            auto tab = std::make_shared<ui::ViewController>();
            tab->setTitle(title);
            tabs.push_back(tab);
        }
        strip = std::make_shared<QCSlideSwitchView>(ui::Rect{3, 100, 314, 373});
        strip->setSlideSwitchViewDelegate(this);
        strip->setTabItemNormalColor(ui::Color::rgb(0x86, 0x86, 0x86));
        strip->setTabItemSelectedColor(ui::Color::rgb(0x08, 0xbc, 0x44));
        strip->setTabItemNormalBackgroundImage(std::make_shared<ui::Image>("scroll_unselected.png", ui::Size{104, 39}, 1, ui::Image::Bytes{}));
        strip->setTabItemSelectedBackgroundImage(std::make_shared<ui::Image>("scroll_selected.png", ui::Size{104, 39}, 1, ui::Image::Bytes{}));
        strip->setShadowImage(std::make_shared<ui::Image>("green_line_and_shadow.png", ui::Size{118, 3}, 1, ui::Image::Bytes{}));
        view()->addSubview(strip);
        strip->buildUI();
    }

    int numberOfTab(QCSlideSwitchView&) override { return static_cast<int>(tabs.size()); }
    std::shared_ptr<ui::ViewController> slideSwitchViewViewOfTab(QCSlideSwitchView&, int number) override {
        return tabs[static_cast<std::size_t>(number)];
    }
    void slideSwitchViewDidselectTab(QCSlideSwitchView&, int number) override { selected.push_back(number); }

    ui::Button& title(int index) { return static_cast<ui::Button&>(*strip->topScrollView()->viewWithTag(100 + index)); }

    std::vector<std::shared_ptr<ui::ViewController>> tabs;
    std::shared_ptr<QCSlideSwitchView> strip;
    std::vector<int> selected;
};

void expectFrame(const ui::Rect& actual, const ui::Rect& expected) {
    EXPECT_NEAR(actual.x(), expected.x(), 1e-9);
    EXPECT_NEAR(actual.y(), expected.y(), 1e-9);
    EXPECT_NEAR(actual.width(), expected.width(), 1e-9);
    EXPECT_NEAR(actual.height(), expected.height(), 1e-9);
}

class SlideSwitchViewTest : public WidgetTest {
protected:
    void SetUp() override {
        WidgetTest::SetUp();
        screen = std::make_shared<ExploreScreen>();
        show(screen);
    }

    std::shared_ptr<ExploreScreen> screen;
};

TEST_F(SlideSwitchViewTest, ThreeTabsShareTheTitleRowAndTheFirstStartsSelected) {
    QCSlideSwitchView& strip = *screen->strip;
    double width = 314.0 / 3;
    for (int i = 0; i < 3; ++i) {
        ui::Button& button = screen->title(i);
        SCOPED_TRACE(i);
        expectFrame(button.frame(), {i * width, 1, width, 39});
        EXPECT_EQ(button.titleForState(ui::ControlState::Normal), screen->tabs[static_cast<std::size_t>(i)]->title());
        EXPECT_EQ(button.titleLabel().font().pointSize(), i == 0 ? 15 : 14);
        EXPECT_EQ(button.isSelected(), i == 0);
        EXPECT_EQ(button.titleColorForState(ui::ControlState::Selected | ui::ControlState::Highlighted),
                  ui::Color::rgb(0x08, 0xbc, 0x44));
        EXPECT_EQ(button.backgroundImageForState(ui::ControlState::Normal)->name(), "scroll_unselected.png");
        EXPECT_FALSE(button.adjustsImageWhenHighlighted());
        ui::Rect page = screen->tabs[static_cast<std::size_t>(i)]->view()->frame();
        EXPECT_EQ(page, (ui::Rect{i * 314.0, 0, 314, 333}));
    }
    expectFrame(strip.shadowImageView()->frame(), {0, 39, width, 3});
    EXPECT_EQ(strip.topScrollView()->frame(), (ui::Rect{0, 0, 314, 40}));
    EXPECT_EQ(strip.rootScrollView()->frame(), (ui::Rect{0, 40, 314, 333}));
    EXPECT_EQ(strip.rootScrollView()->contentSize(), (ui::Size{3 * 314, 333}));
    EXPECT_NE(driver.screen().find("精品推荐"), std::string::npos);
}

TEST_F(SlideSwitchViewTest, TappingATitleSlidesTheIndicatorThenMovesTheContentAndReportsTheTabOnce) {
    driver.tap("积分任务");
    ui::Button& third = screen->title(2);
    EXPECT_TRUE(third.isSelected());
    EXPECT_FALSE(screen->title(0).isSelected());
    EXPECT_EQ(third.titleLabel().font().pointSize(), 15);
    EXPECT_EQ(screen->title(0).titleLabel().font().pointSize(), 14);
    EXPECT_EQ(screen->strip->shadowImageView()->frame().x(), third.frame().x());
    auto* pop = dynamic_cast<ui::KeyframeAnimation*>(third.titleLabel().layer().animationForKey("SHOW"));
    ASSERT_NE(pop, nullptr);
    EXPECT_EQ(pop->keyPath(), "transform.scale");
    EXPECT_THAT(pop->values, ElementsAre(0.8, 1.0, 1.05));
    EXPECT_EQ(screen->strip->rootScrollView()->contentOffset().x, 0);
    EXPECT_TRUE(screen->selected.empty());

    driver.advance(0.2);
    EXPECT_EQ(screen->strip->rootScrollView()->contentOffset().x, 628);
    EXPECT_THAT(screen->selected, ElementsAre(2));
    driver.advance(1);
    EXPECT_THAT(screen->selected, ElementsAre(2));
}

TEST_F(SlideSwitchViewTest, TappingTheSelectedTitleChangesNothing) {
    driver.tap("精品推荐");
    driver.advance(1);
    EXPECT_TRUE(screen->selected.empty());
    EXPECT_EQ(screen->title(0).titleLabel().layer().animationForKey("SHOW"), nullptr);
    EXPECT_TRUE(screen->title(0).isSelected());
}

TEST_F(SlideSwitchViewTest, SwipingPastTheMiddleSelectsTheNextTitleWhileTheFingerMoves) {
    ui::ScrollView& pages = *screen->strip->rootScrollView();
    std::vector<int> selectedWhileDragging;
    pages.addScrollObserver([&](ui::ScrollView& view, ui::ScrollView::ScrollEvent event) {
        if (event == ui::ScrollView::ScrollEvent::DidScroll && view.isDragging()) {
            selectedWhileDragging.push_back(screen->strip->selectedTab());
        }
    });
    pages.drag({-0.8 * 314, 0});  // moves of 63, 126, 188 and 251 points
    EXPECT_THAT(selectedWhileDragging, ElementsAre(0, 0, 0, 1));
    EXPECT_EQ(pages.contentOffset().x, 314);
    EXPECT_TRUE(screen->title(1).isSelected());
    EXPECT_TRUE(screen->selected.empty());
    driver.advance(0.2);  // the indicator has arrived
    EXPECT_EQ(screen->strip->shadowImageView()->frame().x(), screen->title(1).frame().x());
    EXPECT_THAT(screen->selected, ElementsAre(1));
}

TEST_F(SlideSwitchViewTest, SwipingThroughTheDriverSelectsTabAfterTab) {
    driver.scroll(1);
    driver.advance(0.2);
    driver.scroll(1);
    driver.advance(0.2);
    EXPECT_THAT(screen->selected, ElementsAre(1, 2));
    driver.scroll(-2);
    driver.advance(0.2);
    EXPECT_EQ(screen->strip->selectedTab(), 0);
    EXPECT_TRUE(screen->title(0).isSelected());
    EXPECT_FALSE(screen->title(2).isSelected());
}

TEST_F(SlideSwitchViewTest, SlideToDefaultReportsTheCurrentTab) {
    screen->strip->slideToDefault();
    EXPECT_THAT(screen->selected, ElementsAre(0));
    driver.tap("积分任务");
    driver.advance(0.2);
    screen->strip->slideToDefault();
    EXPECT_THAT(screen->selected, ElementsAre(0, 2, 2));
}

TEST_F(SlideSwitchViewTest, TheContentFollowsTheSelectedTabWhenTheStripIsLaidOutAgain) {
    driver.tap("热门活动");
    driver.advance(0.2);
    screen->strip->setFrame({3, 100, 314, 300});
    screen->strip->layoutIfNeeded();
    EXPECT_EQ(screen->strip->rootScrollView()->contentOffset().x, 314);
    EXPECT_EQ(screen->tabs[1]->view()->frame(), (ui::Rect{314, 0, 314, 260}));
    EXPECT_THAT(screen->selected, ElementsAre(1));
}

}  // namespace
}  // namespace widgets::testing
