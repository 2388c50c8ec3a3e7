/*
 * Builds one day's cell of the sign-in grid. The constructor fixes its colours, its three labels
 * and, for a signed day, a check image, all from whether the day was signed; setSignView fills in
 * the day and the beans afterwards.
 */
#include "SignGridView.h"

#include "Font.h"
#include "Image.h"
#include "ImageView.h"

namespace {

constexpr int kLastDay = 7;
const ui::Color kSignedBackground = ui::Color{0.933, 0.945, 0.969, 1, {}};
const ui::Color kUnsignedText = ui::Color{0.486, 0.737, 0.267, 1, {}};
const ui::Color kBeansText = ui::Color{0.957, 0.584, 0.416, 1, {}};

// Makes a transparent label in the system font of `size`, used for each of the three rows.
ui::LabelPtr label(ui::Rect frame, double size, ui::Color color, ui::TextAlignment alignment) {
    auto made = std::make_shared<ui::Label>(frame);
    made->setBackgroundColor(ui::Color::clearColor());
    made->setFont(ui::Font::systemFontOfSize(size));
    made->setTextColor(color);
    made->setTextAlignment(alignment);
    return made;
}

}  // namespace

SignGridView::SignGridView(ui::Rect frame, bool signedDay) : View(frame), signed_(signedDay) {
    const double width = frame.size.width;
    const ui::Color text = signed_ ? ui::Color::blackColor() : kUnsignedText;
    setBackgroundColor(signed_ ? kSignedBackground : ui::Color::whiteColor());
    topLabel_ = label({0, 8, width, 28}, 22, text, ui::TextAlignment::Center);
    middleLabel_ = label({0, 36, width, 18}, 14, kBeansText, ui::TextAlignment::Center);
    addSubview(topLabel_);
    addSubview(middleLabel_);
    // A signed day's bottom label starts at 34, just right of the 14-point check image at 18, and
    // is left-aligned so the text follows the image.
    if (signed_) {
        auto check = std::make_shared<ui::ImageView>(ui::Rect{18, 58, 14, 14});
        check->setImage(ui::Image::named("gouxuan.png"));
        addSubview(check);
        bottomLabel_ = label({34, 56, width - 34, 18}, 14, text, ui::TextAlignment::Left);
        bottomLabel_->setText("已签到");
    } else {
        bottomLabel_ = label({0, 56, width, 18}, 14, text, ui::TextAlignment::Center);
        bottomLabel_->setText("未签到");
    }
    addSubview(bottomLabel_);
}

void SignGridView::setSignView(int day, long beans) {
    // Days below kLastDay read "第<day>天", and day 7 or later reads "超过6天": day 3 gives "第3天" and
    // day 9 gives "超过6天".
    topLabel_->setText(day < kLastDay ? "第" + std::to_string(day) + "天" : "超过" + std::to_string(kLastDay - 1) + "天");
    middleLabel_->setText(std::to_string(beans) + "个豆");
}
