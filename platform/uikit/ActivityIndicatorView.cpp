#include "ActivityIndicatorView.h"

namespace ui {

ActivityIndicatorView::ActivityIndicatorView(Style style)
    : View(style == Style::WhiteLarge ? Rect{0, 0, 37, 37} : Rect{0, 0, 20, 20}), style_(style) {
    setUserInteractionEnabled(false);
    setHidden(true);
}

void ActivityIndicatorView::setHidesWhenStopped(bool hides) {
    hidesWhenStopped_ = hides;
    if (!animating_) {
        setHidden(hides);
    }
}

void ActivityIndicatorView::startAnimating() {
    animating_ = true;
    if (hidesWhenStopped_) {
        setHidden(false);
    }
}

void ActivityIndicatorView::stopAnimating() {
    animating_ = false;
    if (hidesWhenStopped_) {
        setHidden(true);
    }
}

}  // namespace ui
