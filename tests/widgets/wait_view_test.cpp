#include <ostream>
#include "widget_test.h"

#include "WaitView.h"

#include "Button.h"
#include "TextMeasure.h"

#include <gmock/gmock.h>

namespace widgets::testing {
namespace {

class WaitViewTest : public WidgetTest {
protected:
    void SetUp() override {
        WidgetTest::SetUp();
        root = std::make_shared<ui::ViewController>();
        show(root);
        toast = std::make_shared<WaitView>("已复制");
        root->view()->addSubview(toast);
    }

    // The whole seconds until the toast hides, counted tick by tick (at most `limit`).
    int secondsShown(int limit = 20) {
        for (int second = 1; second <= limit; ++second) {
            driver.advance(1);
            if (toast->isHidden()) {
                return second;
            }
        }
        return -1;
    }

    std::shared_ptr<ui::ViewController> root;
    std::shared_ptr<WaitView> toast;
};

struct Interval {
    double seconds;
    int ticksShown;
};

// Printed as words in test listings and failures (never as a byte dump).
void PrintTo(const Interval& c, std::ostream* os) { *os << c.seconds << " s, " << c.ticksShown << " ticks shown"; }

class WaitViewIntervalTest : public WaitViewTest, public ::testing::WithParamInterface<Interval> {};

TEST_P(WaitViewIntervalTest, HidesOnTheTickAfterTheWholeSecondsRanOut) {
    toast->showWithTimeInInterval(GetParam().seconds);
    EXPECT_FALSE(toast->isHidden());
    EXPECT_EQ(secondsShown(), GetParam().ticksShown);
    EXPECT_FALSE(toast->hasDismissTimer());
}

INSTANTIATE_TEST_SUITE_P(Intervals, WaitViewIntervalTest,
                         ::testing::Values(Interval{3, 4}, Interval{2.9, 3}, Interval{2, 3}, Interval{1, 2},
                                           Interval{0.5, 1}),
                         [](const auto& info) {
                             return "Tenths" + std::to_string(static_cast<int>(info.param.seconds * 10 + 0.5));
                         });

TEST_F(WaitViewTest, ASecondCallWhileShownRestartsTheCountOnTheSameTimer) {
    toast->showWithTimeInInterval(3);
    driver.advance(2.5);  // two ticks
    toast->showWithTimeInInterval(3);
    // Four further ticks of the timer that kept its phase: at 3, 4, 5 and 6 seconds.
    driver.advance(3.4);
    EXPECT_FALSE(toast->isHidden());
    driver.advance(0.1);
    EXPECT_TRUE(toast->isHidden());

    toast->showWithTimeInInterval(2);  // shown again after hiding: a fresh timer
    EXPECT_EQ(secondsShown(), 3);
}

TEST_F(WaitViewTest, ShowingBringsTheToastInFrontOfItsSiblingsAndOnTheScreen) {
    root->view()->addSubview(std::make_shared<ui::View>(ui::Rect{0, 0, 320, 100}));
    EXPECT_EQ(driver.screen().find("已复制"), std::string::npos);
    toast->label()->setText("网络连接超时");
    toast->showWithTimeInInterval(3);
    EXPECT_EQ(root->view()->subviews().back(), toast);
    EXPECT_NE(driver.screen().find("网络连接超时"), std::string::npos);
}

TEST_F(WaitViewTest, TwoToastsKeepTheirOwnCounts) {
    auto other = std::make_shared<WaitView>("已签到");
    root->view()->addSubview(other);
    toast->showWithTimeInInterval(3);
    driver.advance(1.5);
    other->showWithTimeInInterval(3);
    driver.advance(2);  // 3.5 seconds: the first toast has had three ticks
    EXPECT_FALSE(toast->isHidden());
    driver.advance(0.5);
    EXPECT_TRUE(toast->isHidden());
    EXPECT_FALSE(other->isHidden());
    driver.advance(1.49);
    EXPECT_FALSE(other->isHidden());
    driver.advance(0.01);  // its fourth tick, 5.5 seconds from the start
    EXPECT_TRUE(other->isHidden());
}

TEST_F(WaitViewTest, AShortTextGetsALabelFittedToItInABoxAroundIt) {
    toast->label()->setText("请输入帐号");
    toast->showWithTimeInInterval(2);
    ui::Font font = ui::Font::boldSystemFontOfSize(13);
    ui::Size text = ui::TextMeasure::size("请输入帐号", font);
    ui::View& box = *toast->viewWithTag(3);
    EXPECT_EQ(toast->label()->tag(), 2);
    EXPECT_EQ(toast->label()->font(), font);
    EXPECT_EQ(toast->label()->textColor(), ui::Color::whiteColor());
    EXPECT_EQ(toast->label()->frame().size, text);
    EXPECT_EQ(box.frame().size, (ui::Size{text.width + 30, text.height + 20}));
    EXPECT_EQ(box.frame().center(), (ui::Point{160, 460}));
    EXPECT_EQ(box.backgroundColor(), ui::Color::blackColor().withAlpha(0.7));
    EXPECT_EQ(toast->label()->frame().center(), (ui::Point{box.bounds().width() / 2, box.bounds().height() / 2}));
    EXPECT_EQ(toast->frame(), (ui::Rect{0, 0, 320, 548}));
}

TEST_F(WaitViewTest, ATextWiderThanTheLimitWrapsInTheFixedLabel) {
    std::string text = "网络无连接，请检查您的网络设置后重新连接热点，谢谢";  // 25 wide characters, 325 points
    toast->label()->setText(text);
    toast->showWithTimeInInterval(2);
    EXPECT_EQ(toast->label()->frame().size, (ui::Size{260, 40}));
    EXPECT_EQ(toast->label()->numberOfLines(), 3);
    EXPECT_EQ(toast->label()->displayedLines().size(), 2u);
    EXPECT_EQ(toast->viewWithTag(3)->frame().size, (ui::Size{290, 60}));

    toast->label()->setText("好");  // a later short text is fitted again
    toast->showWithTimeInInterval(2);
    EXPECT_EQ(toast->label()->frame().size, ui::TextMeasure::size("好", toast->label()->font()));
}

TEST_F(WaitViewTest, OnTheSmallScreenTheToastIsShorterAndItsBoxHigher) {
    ui::Screen::mainScreen().setFourInch(false);
    auto small = std::make_shared<WaitView>("提示");
    EXPECT_EQ(small->frame(), (ui::Rect{0, 0, 320, 460}));
    EXPECT_EQ(small->viewWithTag(3)->frame().center().y, 360);
    EXPECT_TRUE(small->isHidden());
}

TEST_F(WaitViewTest, TheSharedToastLetsTouchesThroughToTheScreenBelow) {
    std::shared_ptr<WaitView> shared = WaitView::shareWaitView();
    EXPECT_EQ(shared, WaitView::shareWaitView());
    EXPECT_EQ(shared->label()->text(), "网络无连接，请检查您的网络");
    EXPECT_TRUE(shared->isHidden());
    EXPECT_TRUE(shared->isExclusiveTouch());

    auto button = std::make_shared<ui::Button>(ui::Rect{100, 440, 120, 40});
    button->setTitle("连接", ui::ControlState::Normal);
    int taps = 0;
    button->addTarget(ui::ControlEvent::TouchUpInside, [&](ui::Control&) { ++taps; });
    root->view()->addSubview(button);
    root->view()->addSubview(shared);
    shared->showWithTimeInInterval(2);
    EXPECT_NE(driver.screen().find("网络无连接，请检查您的网络"), std::string::npos);
    driver.tap("连接");
    EXPECT_EQ(taps, 1);
    driver.advance(3);
    EXPECT_TRUE(shared->isHidden());
    shared->removeFromSuperview();
}

}  // namespace
}  // namespace widgets::testing
