/*
 * Builds the sign-in pop-up: a full-screen dimmed view holding a centred panel with a title row, a
 * three-by-three grid whose first seven cells are SignGridView days and whose last two bottom
 * cells hold the message, grid lines, and the "确定" button below. show puts it on the key window.
 * "确定" runs closeView's animation first, while a touch outside the panel skips it. Both end in
 * dismissNow, which only asks the delegate to remove the pop-up.
 */
#include "SignView.h"

#include "SignGridView.h"
#include "SignViewDelegate.h"

#include "Application.h"
#include "Font.h"
#include "Image.h"
#include "ImageView.h"
#include "Screen.h"
#include "Window.h"

#include "Log.h"

namespace {

// The grid is three cells of 90 by 80, so it is 270 by 240 and kGridLeft works out to (290 - 270)
// / 2 = 10, centring it in the panel; the 40 above it is the title row, and the 50-high button
// below makes up the panel's 330 (40 + 240 + 50).
constexpr double kPanelWidth = 290;
constexpr double kPanelHeight = 330;
constexpr double kCellWidth = 90;
constexpr double kCellHeight = 80;
constexpr double kGridWidth = kCellWidth * 3;
constexpr double kGridHeight = kCellHeight * 3;
constexpr double kGridLeft = (kPanelWidth - kGridWidth) / 2;
constexpr double kGridTop = 40;
const ui::Color kMessageColor = ui::Color{0.957, 0.584, 0.416, 1, {}};

// The taller layout is used only when the main screen's current mode is exactly 640 by 1136; every
// other size gets the shorter one.
bool tallScreen() { return ui::Screen::mainScreen().currentModeSize() == ui::Size{640, 1136}; }

std::shared_ptr<ui::ImageView> separator(const char* image, ui::Rect frame) {
    auto line = std::make_shared<ui::ImageView>(frame);
    line->setImage(ui::Image::named(image));
    return line;
}

}  // namespace

SignView::SignView(const fnd::Value& signbeans) : View(ui::Rect{0, 0, 320, tallScreen() ? 568.0 : 480.0}) {
    setBackgroundColor(ui::Color{0.16, 0.17, 0.21, 0.5, {}});

    panel_ = std::make_shared<ui::View>();
    panel_->setBackgroundColor(ui::Color::colorWithWhite(0.9, 0.9));
    panel_->layer().setCornerRadius(1);
    // The panel is centred horizontally on 160, half of the 320-wide pop-up; on the taller layout
    // its frame is {15, 105, 290, 330}, since 160 - 145 = 15 and 270 - 165 = 105.
    const double centreY = tallScreen() ? 270 : 230;
    panel_->setFrame({160 - kPanelWidth / 2, centreY - kPanelHeight / 2, kPanelWidth, kPanelHeight});
    addSubview(panel_);

    titleLabel_ = std::make_shared<ui::Label>(ui::Rect{0, 0, kPanelWidth, kGridTop});
    titleLabel_->setBackgroundColor(ui::Color::clearColor());
    titleLabel_->setFont(ui::Font::boldSystemFontOfSize(16));
    titleLabel_->setTextColor(ui::Color::blackColor());
    titleLabel_->setTextAlignment(ui::TextAlignment::Center);
    titleLabel_->setText("签到送好礼");
    panel_->addSubview(titleLabel_);

    // Without any signed entry the message names day 1 and 1 bean; otherwise the last signed entry
    // wins, e.g. flags true, true, false give day 2 with that entry's beans.
    int signedDay = 1;
    long signedBeans = 1;
    // Reads at most kDays entries and stops early on a shorter list, so missing days get no cell
    // and days_ can hold fewer than seven views.
    for (int i = 0; i < kDays && static_cast<std::size_t>(i) < signbeans.size(); ++i) {
        const fnd::Value& entry = signbeans[i];
        const bool signedEntry = entry["signFlag"].boolValue();
        const long beans = static_cast<long>(entry["bean"].integerValue());
        // Cells fill rows left to right: index 4 lands at {100, 120}, and index 6 (day 7) at {10,
        // 200}, the first cell of the bottom row.
        const ui::Rect frame{kGridLeft + (i % 3) * kCellWidth, kGridTop + (i / 3) * kCellHeight, kCellWidth, kCellHeight};
        auto day = std::make_shared<SignGridView>(frame, signedEntry);
        day->setSignView(i + 1, beans);
        panel_->addSubview(day);
        days_.push_back(day);
        if (signedEntry) {
            signedDay = i + 1;
            signedBeans = beans;
        }
    }

    // The message takes the two bottom-row cells to the right of day 7, at x 100 with width 180.
    auto messageCell = std::make_shared<ui::View>(
        ui::Rect{kGridLeft + kCellWidth, kGridTop + 2 * kCellHeight, 2 * kCellWidth, kCellHeight});
    messageCell->setBackgroundColor(ui::Color::whiteColor());
    messageLabel_ = std::make_shared<ui::Label>(ui::Rect{5, 0, 2 * kCellWidth - 10, kCellHeight});
    messageLabel_->setBackgroundColor(ui::Color::clearColor());
    messageLabel_->setFont(ui::Font::systemFontOfSize(12));
    messageLabel_->setTextColor(kMessageColor);
    messageLabel_->setTextAlignment(ui::TextAlignment::Center);
    messageLabel_->setNumberOfLines(2);
    messageLabel_->setText("恭喜您，签到第" + std::to_string(signedDay) + "天，您获得了" + std::to_string(signedBeans) + "时长豆");
    messageCell->addSubview(messageLabel_);
    panel_->addSubview(messageCell);

    panel_->addSubview(separator("sep_line_01.png", {kGridLeft, kGridTop + kCellHeight, kGridWidth, 1}));
    panel_->addSubview(separator("sep_line_01.png", {kGridLeft, kGridTop + 2 * kCellHeight, kGridWidth, 1}));
    panel_->addSubview(separator("sep_line_01_v.png", {kGridLeft + kCellWidth, kGridTop, 1, kGridHeight}));
    // The second vertical line stops after two rows so it does not cut through the message cell.
    panel_->addSubview(separator("sep_line_01_v.png", {kGridLeft + 2 * kCellWidth, kGridTop, 1, 2 * kCellHeight}));

    dismissBtn_ = std::make_shared<ui::Button>(ui::Rect{kGridLeft, kGridTop + kGridHeight, kGridWidth, 50});
    dismissBtn_->setBackgroundColor(ui::Color::clearColor());
    dismissBtn_->setTitle("确定", ui::ControlState::Normal);
    dismissBtn_->titleLabel().setFont(ui::Font::systemFontOfSize(16));
    dismissBtn_->setTitleColor(ui::Color::blackColor(), ui::ControlState::Normal);
    dismissBtn_->addTarget(ui::ControlEvent::TouchUpInside, [this](ui::Control&) { closeView(); });
    panel_->addSubview(dismissBtn_);
}

void SignView::show() {
    ui::Window* window = ui::Application::sharedApplication().keyWindow();
    if (window == nullptr) {
        fnd::Log::warning("SignView: there is no key window to show the pop-up on");
        return;
    }
    window->addSubview(shared());
    window->bringSubviewToFront(*this);
}

void SignView::closeView() {
    // The completion holds only a weak pointer, so a pop-up released before the animation ends is
    // not touched; an interrupted animation (finished false) also leaves the delegate uncalled and
    // the faded pop-up on the window.
    std::weak_ptr<View> weak = weak_from_this();
    View::animate(
        0.25, 0.1, ui::AnimationOption::None,
        [this] {
            panel_->setTransform(ui::Transform::scale(0.8, 0.8));
            setAlpha(0);
        },
        [weak](bool finished) {
            auto self = std::static_pointer_cast<SignView>(weak.lock());
            if (self && finished) self->dismissNow();
        });
}

void SignView::touchesBegan(ui::Point point) {
    // point is in the pop-up's coordinates, the same space as the panel's frame because the panel
    // is a direct subview; touches inside the panel do nothing here.
    if (!panel_->frame().contains(point)) dismissNow();
}

void SignView::dismissNow() {
    // With no delegate set nothing happens and the pop-up stays on the window.
    if (delegate_ != nullptr) delegate_->dismissSignView(*this);
}
