#include "widget_test.h"

#include "TipsView.h"
#include "TipsViewDelegate.h"

#include "DriverError.h"
#include "ImageView.h"
#include "InterpolatingMotionEffect.h"
#include "TextMeasure.h"

#include <gmock/gmock.h>

#include <vector>

namespace widgets::testing {
namespace {

// Takes a closed pop-up off the window and lets it go, as the screens do.
class ClosingDelegate : public TipsViewDelegate {
public:
    void dismissTipsView(TipsView& tipsView) override {
        closed.push_back(&tipsView);
        tipsView.removeFromSuperview();
    }
    std::vector<TipsView*> closed;
};

class TipsViewTest : public WidgetTest {
protected:
    void SetUp() override {
        WidgetTest::SetUp();
        writeImage("sep_line_03.png", 270, 1);
        show(std::make_shared<ui::ViewController>());
    }

    std::vector<ui::View*> windowViews() const {
        std::vector<ui::View*> views;
        for (const auto& view : window->subviews()) {
            views.push_back(view.get());
        }
        return views;
    }

    // The pop-up's views inside its box, by class.
    static std::vector<ui::View*> inBox(TipsView& tips, const std::string& className) {
        std::vector<ui::View*> found;
        for (const auto& view : tips.viewWithTag(3)->subviews()) {
            if (view->className() == className) {
                found.push_back(view.get());
            }
        }
        return found;
    }
};

TEST_F(TipsViewTest, TheBoxHoldsTitleTextSeparatorsAndButtonAroundTheText) {
    std::string text = "系统已免费赠送您十分钟时长卡，请手动连接后畅享网络";
    auto tips = std::make_shared<TipsView>(text);
    double textHeight = ui::TextMeasure::size(text, ui::Font::systemFontOfSize(16), {270, 0}).height;
    ASSERT_GT(textHeight, 20);  // two lines

    EXPECT_EQ(tips->frame(), (ui::Rect{0, 0, 320, 568}));
    ui::View& box = *tips->viewWithTag(3);
    EXPECT_EQ(box.frame().size, (ui::Size{280, textHeight + 120}));
    EXPECT_EQ(box.frame().center(), (ui::Point{160, 270}));
    EXPECT_EQ(box.backgroundColor(), ui::Color::whiteColor().withAlpha(0.9));
    EXPECT_EQ(tips->subviews().front().get(), &box);

    ui::Label& label = *tips->textLabel();
    EXPECT_EQ(label.tag(), 2);
    EXPECT_EQ(label.frame(), (ui::Rect{5, 40, 270, textHeight + 40}));
    EXPECT_EQ(label.textColor(), ui::Color::rgb(137, 137, 137));
    EXPECT_EQ(label.numberOfLines(), 0);

    std::vector<ui::View*> labels = inBox(*tips, "Label");
    ASSERT_EQ(labels.size(), 2u);
    auto* title = static_cast<ui::Label*>(labels[1]);
    EXPECT_EQ(title->text(), "友情提示");
    EXPECT_EQ(title->frame(), (ui::Rect{5, 0, 280, 40}));
    EXPECT_EQ(title->font(), ui::Font::boldSystemFontOfSize(16));

    std::vector<ui::View*> lines = inBox(*tips, "ImageView");
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0]->frame(), (ui::Rect{5, 40, 270, 1}));
    EXPECT_EQ(lines[1]->frame(), (ui::Rect{5, textHeight + 80, 270, 1}));
    EXPECT_EQ(static_cast<ui::ImageView*>(lines[1])->image()->name(), "sep_line_03.png");

    std::vector<ui::View*> buttons = inBox(*tips, "Button");
    ASSERT_EQ(buttons.size(), 1u);
    auto* button = static_cast<ui::Button*>(buttons[0]);
    EXPECT_EQ(button->frame(), (ui::Rect{0, label.frame().maxY(), 280, 40}));
    EXPECT_EQ(button->titleForState(ui::ControlState::Normal), "确定");
    EXPECT_EQ(button->titleColorForState(ui::ControlState::Highlighted), ui::Color::rgb(65, 65, 65));
}

TEST_F(TipsViewTest, AnEmptyTextStillShowsTitleSeparatorsAndButton) {
    ClosingDelegate delegate;
    auto tips = std::make_shared<TipsView>("");
    tips->setDelegate(&delegate);
    tips->show();
    driver.advance(0.2);
    EXPECT_EQ(tips->viewWithTag(3)->frame().height(), 120);
    std::string screen = driver.screen();
    EXPECT_NE(screen.find("友情提示"), std::string::npos);
    EXPECT_NE(screen.find("[确定]"), std::string::npos);
    EXPECT_EQ(inBox(*tips, "ImageView").size(), 2u);
}

TEST_F(TipsViewTest, OnTheSmallScreenThePopUpCoversItAndTheBoxSitsHigher) {
    ui::Screen::mainScreen().setFourInch(false);
    auto tips = std::make_shared<TipsView>("提示");
    EXPECT_EQ(tips->frame(), (ui::Rect{0, 0, 320, 480}));
    EXPECT_EQ(tips->viewWithTag(3)->frame().center().y, 230);
    EXPECT_EQ(tips->overlayView()->frame(), (ui::Rect{0, 0, 320, 480}));
}

TEST_F(TipsViewTest, ShowingDimsTheScreenAndAddsTheParallaxWhenTheAnimationEnds) {
    auto tips = std::make_shared<TipsView>("请先绑定手机号");
    tips->show();
    EXPECT_THAT(windowViews(), ::testing::ElementsAre(::testing::_, tips->overlayView().get(),
                                                      tips->backgroundView().get(), tips.get()));
    EXPECT_EQ(tips->overlayView()->alpha(), 1);
    EXPECT_EQ(tips->overlayView()->backgroundColor(), (ui::Color{0.16, 0.17, 0.21, 0.5, {}}));
    EXPECT_TRUE(tips->transform().isIdentity());
    EXPECT_EQ(tips->backgroundView()->frame(), tips->viewWithTag(3)->frame());
    EXPECT_EQ(tips->foregroundViewMotionEffect(), nullptr);

    driver.advance(0.2);
    ASSERT_NE(tips->foregroundViewMotionEffect(), nullptr);
    ASSERT_THAT(tips->backgroundView()->motionEffects(), ::testing::ElementsAre(tips->foregroundViewMotionEffect()));
    ASSERT_THAT(tips->viewWithTag(3)->motionEffects(), ::testing::ElementsAre(tips->foregroundImageViewMotionEffect()));
    struct Expected {
        std::string keyPath;
        double from;
    };
    auto check = [](const ui::MotionEffectGroup& group, std::vector<Expected> expected) {
        ASSERT_EQ(group.motionEffects().size(), expected.size());
        for (std::size_t i = 0; i < expected.size(); ++i) {
            auto* effect = dynamic_cast<ui::InterpolatingMotionEffect*>(group.motionEffects()[i].get());
            ASSERT_NE(effect, nullptr);
            EXPECT_EQ(effect->keyPath(), expected[i].keyPath);
            EXPECT_EQ(effect->minimumRelativeValue(), expected[i].from);
            EXPECT_EQ(effect->maximumRelativeValue(), -expected[i].from);
        }
    };
    check(*tips->foregroundViewMotionEffect(), {{"center.x", -15}, {"center.y", -15}});
    check(*tips->foregroundImageViewMotionEffect(), {{"center.x", 15}, {"center.y", 15}});
}

TEST_F(TipsViewTest, BelowSystemSevenThereIsNoParallax) {
    ui::Device::currentDevice().setSystemVersion("6.1");
    auto tips = std::make_shared<TipsView>("提示");
    tips->show();
    driver.advance(1);
    EXPECT_EQ(tips->foregroundViewMotionEffect(), nullptr);
    EXPECT_TRUE(tips->viewWithTag(3)->motionEffects().empty());
}

TEST_F(TipsViewTest, TheButtonClosesThePopUpAndTellsTheDelegateWhenTheAnimationHasEnded) {
    ClosingDelegate delegate;
    auto tips = std::make_shared<TipsView>("今天您已经领签到了！");
    tips->setDelegate(&delegate);
    tips->show();
    driver.advance(0.2);
    driver.tap("确定");
    EXPECT_EQ(tips->alpha(), 0);
    EXPECT_EQ(tips->overlayView()->alpha(), 0);
    EXPECT_EQ(tips->transform(), ui::Transform::scale(0.8, 0.8));
    driver.advance(0.34);
    EXPECT_TRUE(delegate.closed.empty());
    EXPECT_EQ(tips->overlayView()->superview(), window.get());
    driver.advance(0.01);
    EXPECT_THAT(delegate.closed, ::testing::ElementsAre(tips.get()));
    EXPECT_EQ(tips->overlayView()->superview(), nullptr);
    EXPECT_EQ(tips->backgroundView()->superview(), nullptr);
    EXPECT_EQ(tips->superview(), nullptr);
    EXPECT_EQ(window->subviews().size(), 1u);
}

TEST_F(TipsViewTest, WithoutDelegateThePopUpStaysTransparentOnTheWindow) {
    auto tips = std::make_shared<TipsView>("提示");
    tips->show();
    driver.advance(0.2);
    driver.tap("确定");
    driver.advance(0.35);
    EXPECT_THAT(windowViews(), ::testing::ElementsAre(::testing::_, tips.get()));
    EXPECT_EQ(tips->alpha(), 0);
    EXPECT_FALSE(driver.exists("友情提示"));
}

TEST_F(TipsViewTest, TouchesOutsideTheButtonDoNothing) {
    ClosingDelegate delegate;
    auto tips = std::make_shared<TipsView>("请先登录");
    tips->setDelegate(&delegate);
    tips->show();
    driver.advance(0.2);
    EXPECT_THROW(driver.tap("请先登录"), ui::DriverError);
    EXPECT_THROW(driver.tap("友情提示"), ui::DriverError);
    driver.advance(1);
    EXPECT_TRUE(delegate.closed.empty());
    EXPECT_EQ(tips->alpha(), 1);
}

}  // namespace
}  // namespace widgets::testing
