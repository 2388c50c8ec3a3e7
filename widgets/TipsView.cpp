#include "TipsView.h"

#include "TipsViewDelegate.h"

#include "Application.h"
#include "Device.h"
#include "Font.h"
#include "Image.h"
#include "ImageView.h"
#include "InterpolatingMotionEffect.h"
#include "Screen.h"
#include "TextMeasure.h"
#include "Window.h"

#include "Log.h"

namespace {

constexpr double kBoxWidth = 280;
constexpr double kTextWidth = 270;
const ui::Color kTitleColor = ui::Color::rgb(65, 65, 65);

bool tallScreen() { return ui::Screen::mainScreen().currentModeSize() == ui::Size{640, 1136}; }

std::shared_ptr<ui::ImageView> separator(ui::Rect frame) {
    auto line = std::make_shared<ui::ImageView>(frame);
    line->setImage(ui::Image::named("sep_line_03.png"));
    return line;
}

// Two tilt effects moving the centre between `from` and `to` points, horizontally and vertically.
std::shared_ptr<ui::MotionEffectGroup> parallax(double from, double to) {
    using Effect = ui::InterpolatingMotionEffect;
    auto horizontal = std::make_shared<Effect>("center.x", Effect::Type::TiltAlongHorizontalAxis);
    horizontal->setMinimumRelativeValue(from);
    horizontal->setMaximumRelativeValue(to);
    auto vertical = std::make_shared<Effect>("center.y", Effect::Type::TiltAlongVerticalAxis);
    vertical->setMinimumRelativeValue(from);
    vertical->setMaximumRelativeValue(to);
    auto group = std::make_shared<ui::MotionEffectGroup>();
    group->setMotionEffects({horizontal, vertical});
    return group;
}

}  // namespace

TipsView::TipsView(const std::string& text) : View(ui::Rect{0, 0, 320, tallScreen() ? 568.0 : 480.0}) {
    textLabel_ = std::make_shared<ui::Label>();
    textLabel_->setTag(2);
    textLabel_->setBackgroundColor(ui::Color::clearColor());
    textLabel_->setTextColor(ui::Color::rgb(137, 137, 137));
    textLabel_->setFont(ui::Font::systemFontOfSize(16));
    textLabel_->setTextAlignment(ui::TextAlignment::Left);
    textLabel_->setNumberOfLines(0);
    textLabel_->setLineBreakMode(ui::LineBreakMode::WordWrap);
    textLabel_->setText(text);
    double textHeight = ui::TextMeasure::size(text, textLabel_->font(), {kTextWidth, 0}).height;
    double labelHeight = textHeight + 40;

    box_ = std::make_shared<ui::View>();
    box_->setTag(3);
    box_->setBackgroundColor(ui::Color::whiteColor().withAlpha(0.9));
    box_->layer().setCornerRadius(1);
    double boxHeight = labelHeight + 80;
    double centreY = tallScreen() ? 270 : 230;
    box_->setFrame({160 - kBoxWidth / 2, centreY - boxHeight / 2, kBoxWidth, boxHeight});
    addSubview(box_);

    textLabel_->setFrame({kBoxWidth / 2 - kTextWidth / 2, boxHeight / 2 - labelHeight / 2, kTextWidth, labelHeight});
    box_->addSubview(textLabel_);

    titleLabel_ = std::make_shared<ui::Label>(ui::Rect{5, 0, 280, 40});
    titleLabel_->setBackgroundColor(ui::Color::clearColor());
    titleLabel_->setTextColor(kTitleColor);
    titleLabel_->setFont(ui::Font::boldSystemFontOfSize(16));
    titleLabel_->setTextAlignment(ui::TextAlignment::Left);
    titleLabel_->setText("友情提示");
    box_->addSubview(titleLabel_);
    box_->addSubview(separator({5, 40, 270, 1}));

    singleButton_ = std::make_shared<ui::Button>(ui::Rect{0, textLabel_->frame().maxY(), kBoxWidth, 40});
    singleButton_->setBackgroundColor(ui::Color::clearColor());
    singleButton_->setTitle("确定", ui::ControlState::Normal);
    singleButton_->setContentHorizontalAlignment(ui::ContentHorizontalAlignment::Center);
    singleButton_->titleLabel().setFont(ui::Font::systemFontOfSize(16));
    singleButton_->setTitleColor(kTitleColor, ui::ControlState::Normal);
    singleButton_->setTitleColor(kTitleColor, ui::ControlState::Highlighted);
    singleButton_->addTarget(ui::ControlEvent::TouchUpInside, [this](ui::Control&) { closeView(); });
    box_->addSubview(singleButton_);
    box_->addSubview(separator({5, labelHeight + 40, 270, 1}));

    overlayView_ = std::make_shared<ui::Control>(ui::Screen::mainScreen().bounds());
    overlayView_->setBackgroundColor(ui::Color{0.16, 0.17, 0.21, 0.5, {}});
    bgView_ = std::make_shared<ui::View>(box_->frame());
    bgView_->setBackgroundColor(ui::Color::clearColor());
}

void TipsView::show() {
    ui::Window* window = ui::Application::sharedApplication().keyWindow();
    if (window == nullptr) {
        fnd::Log::warning("TipsView: there is no key window to show the pop-up on");
        return;
    }
    window->addSubview(overlayView_);
    window->addSubview(bgView_);
    window->addSubview(shared());
    overlayView_->setAlpha(0);
    setTransform(ui::Transform::scale(0.98, 0.98));
    std::weak_ptr<View> weak = weak_from_this();
    View::animate(
        0.2,
        [this] {
            overlayView_->setAlpha(1);
            setTransform(ui::Transform::identity());
        },
        [weak](bool) {
            auto self = std::static_pointer_cast<TipsView>(weak.lock());
            if (self && ui::Device::currentDevice().systemVersionNumber() >= 7.0) {
                self->addMotionEffects();
            }
        });
}

void TipsView::addMotionEffects() {
    foregroundViewMotionEffect_ = parallax(-15, 15);
    bgView_->addMotionEffect(foregroundViewMotionEffect_);
    foregroundImageViewMotionEffect_ = parallax(15, -15);
    box_->addMotionEffect(foregroundImageViewMotionEffect_);
}

void TipsView::closeView() {
    std::weak_ptr<View> weak = weak_from_this();
    View::animate(
        0.25, 0.1, ui::AnimationOption::None,
        [this] {
            setTransform(ui::Transform::scale(0.8, 0.8));
            setAlpha(0);
            overlayView_->setAlpha(0);
        },
        [weak](bool) {
            auto self = std::static_pointer_cast<TipsView>(weak.lock());
            if (!self) {
                return;
            }
            self->overlayView_->removeFromSuperview();
            self->bgView_->removeFromSuperview();
            if (self->delegate_ != nullptr) {
                self->delegate_->dismissTipsView(*self);
            }
        });
}
