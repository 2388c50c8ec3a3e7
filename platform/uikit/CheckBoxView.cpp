#include "CheckBoxView.h"

namespace ui {

CheckBoxView::CheckBoxView(Rect frame, Style style, bool checked) : Control(frame), checked_(checked), style_(style) {}

void CheckBoxView::performTap() {
    auto keep = weak_from_this().lock();
    sendActionsForControlEvents(ControlEvent::TouchDown);
    checked_ = !checked_;
    sendActionsForControlEvents(ControlEvent::TouchUpInside | ControlEvent::ValueChanged);
}

}  // namespace ui
