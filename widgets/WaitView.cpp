#include "WaitView.h"

#include "Font.h"
#include "Screen.h"
#include "TextMeasure.h"

#include "Timer.h"

#include <climits>

namespace {

constexpr const char* kNoNetworkText = "网络无连接，请检查您的网络";
constexpr double kLabelWidth = 260;
constexpr double kLabelHeight = 40;
// Texts narrower than this on one line get a label fitted to them.
constexpr double kOneLineLimit = 280;

bool tallScreen() { return ui::Screen::mainScreen().currentModeSize() == ui::Size{640, 1136}; }

int wholeSeconds(double seconds) {
    if (!(seconds >= 1)) {
        return 0;
    }
    return seconds >= INT_MAX ? INT_MAX : static_cast<int>(seconds);
}

}  // namespace

std::shared_ptr<WaitView> WaitView::shareWaitView() {
    static const std::shared_ptr<WaitView> shared = [] {
        auto toast = std::make_shared<WaitView>(kNoNetworkText);
        toast->setHidden(true);
        toast->setExclusiveTouch(true);
        toast->setUserInteractionEnabled(false);
        return toast;
    }();
    return shared;
}

WaitView::WaitView(const std::string& text)
    : View(ui::Rect{0, 0, 320, tallScreen() ? 548.0 : 460.0}) {
    setBackgroundColor(ui::Color::clearColor());
    box_ = std::make_shared<ui::View>();
    box_->setTag(3);
    box_->setBackgroundColor(ui::Color::blackColor().withAlpha(0.7));
    box_->layer().setCornerRadius(1);
    addSubview(box_);

    label_ = std::make_shared<ui::Label>(ui::Rect{0, 0, kLabelWidth, kLabelHeight});
    label_->setTag(2);
    label_->setBackgroundColor(ui::Color::clearColor());
    label_->setTextColor(ui::Color::whiteColor());
    label_->setFont(ui::Font::boldSystemFontOfSize(13));
    label_->setTextAlignment(ui::TextAlignment::Center);
    label_->setNumberOfLines(3);
    box_->addSubview(label_);
    label_->setText(text);
    resizeTipsView();
    setHidden(true);
}

WaitView::~WaitView() {
    if (dismissTimer_) {
        dismissTimer_->invalidate();
    }
}

void WaitView::resizeTipsView() {
    label_->setFrame({0, 0, kLabelWidth, kLabelHeight});
    if (ui::TextMeasure::width(label_->text(), label_->font()) < kOneLineLimit) {
        label_->sizeToFit();
    }
    ui::Size text = label_->frame().size;
    ui::Size box{text.width + 30, text.height + 20};
    double centreY = tallScreen() ? 460 : 360;
    box_->setFrame({160 - box.width / 2, centreY - box.height / 2, box.width, box.height});
    label_->setFrame({(box.width - text.width) / 2, (box.height - text.height) / 2, text.width, text.height});
}

void WaitView::showWithTimeInInterval(double seconds) {
    if (View* parent = superview()) {
        parent->bringSubviewToFront(*this);
    }
    resizeTipsView();
    setHidden(false);
    int whole = wholeSeconds(seconds);
    if (dismissTimer_) {
        count_ = whole;
        return;
    }
    timerSeconds_ = whole;
    dismissTimer_ = fnd::Timer::schedule(1, true, [this](fnd::Timer&) { hideWaitView(); });
}

void WaitView::hideWaitView() {
    if (count_ == -1) {
        count_ = timerSeconds_ - 1;
        if (count_ >= 0) {
            return;
        }
    }
    if (count_ <= 0) {
        count_ = -1;
        setHidden(true);
        dismissTimer_->invalidate();
        dismissTimer_.reset();
        return;
    }
    --count_;
}
