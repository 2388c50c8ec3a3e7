#include "Label.h"

#include "TextMeasure.h"

namespace ui {

Label::Label() : Label(Rect{}) {}

Label::Label(Rect frame) : View(frame) { setUserInteractionEnabled(false); }

void Label::setText(std::string text) {
    text_ = std::move(text);
    setNeedsLayout();
}

void Label::setFont(Font font) {
    font_ = std::move(font);
    setNeedsLayout();
}

std::vector<std::string> Label::displayedLines() const {
    if (text_.empty()) {
        return {};
    }
    return TextMeasure::lines(text_, font_, lines_ == 1 ? 0 : bounds().width());
}

Size Label::sizeThatFits(Size size) const {
    if (lines_ == 1) {
        return TextMeasure::size(text_, font_, {}, 1);
    }
    return TextMeasure::size(text_, font_, {size.width, 0}, lines_);
}

}  // namespace ui
