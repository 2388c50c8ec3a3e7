#include "Keyboard.h"

#include "Screen.h"

#include "NotificationCenter.h"
#include "Value.h"

namespace ui {

namespace {

fnd::Value rectValue(const Rect& r) {
    return fnd::Value::dictionary({{"x", r.x()}, {"y", r.y()}, {"width", r.width()}, {"height", r.height()}});
}

}  // namespace

Keyboard& Keyboard::shared() {
    static Keyboard keyboard;
    return keyboard;
}

Rect Keyboard::frameWhen(bool visible) const {
    Rect screen = Screen::mainScreen().bounds();
    return {0, visible ? screen.height() - kHeight : screen.height(), screen.width(), kHeight};
}

Rect Keyboard::frame() const { return frameWhen(visible_); }

void Keyboard::show() {
    fnd::Value info = fnd::Value::dictionary({{kFrameBeginUserInfoKey, rectValue(frame())},
                                              {kFrameEndUserInfoKey, rectValue(frameWhen(true))},
                                              {kAnimationDurationUserInfoKey, kAnimationDuration}});
    auto& center = fnd::NotificationCenter::defaultCenter();
    center.post(kWillShowNotification, nullptr, info);
    visible_ = true;
    center.post(kDidShowNotification, nullptr, info);
}

void Keyboard::hide() {
    if (!visible_) {
        return;
    }
    fnd::Value info = fnd::Value::dictionary({{kFrameBeginUserInfoKey, rectValue(frame())},
                                              {kFrameEndUserInfoKey, rectValue(frameWhen(false))},
                                              {kAnimationDurationUserInfoKey, kAnimationDuration}});
    auto& center = fnd::NotificationCenter::defaultCenter();
    center.post(kWillHideNotification, nullptr, info);
    visible_ = false;
    center.post(kDidHideNotification, nullptr, info);
}

Rect Keyboard::rectFromValue(const fnd::Value& value) {
    return {value["x"].doubleValue(), value["y"].doubleValue(), value["width"].doubleValue(),
            value["height"].doubleValue()};
}

}  // namespace ui
