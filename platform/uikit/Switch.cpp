#include "Switch.h"

namespace ui {

Switch::Switch() : Switch(Rect{0, 0, 51, 31}) {}

Switch::Switch(Rect frame) : Control(Rect{frame.origin, Size{51, 31}}) {}

void Switch::setOn(bool on, bool) { on_ = on; }

void Switch::performTap() {
    auto keep = weak_from_this().lock();
    sendActionsForControlEvents(ControlEvent::TouchDown);
    on_ = !on_;
    sendActionsForControlEvents(ControlEvent::TouchUpInside | ControlEvent::ValueChanged);
}

}  // namespace ui
