#pragma once

#include "Geometry.h"

namespace fnd {
class Value;
}

namespace ui {

// The on-screen keyboard: it shows while a text input is the first responder of the key window. The
// changes are posted on fnd::NotificationCenter::defaultCenter() with the phone's names; the user
// info holds the begin and end frames (as dictionaries of "x", "y", "width", "height" under the keys
// below) and the animation duration.
class Keyboard {
public:
    static constexpr const char* kWillShowNotification = "UIKeyboardWillShowNotification";
    static constexpr const char* kDidShowNotification = "UIKeyboardDidShowNotification";
    static constexpr const char* kWillHideNotification = "UIKeyboardWillHideNotification";
    static constexpr const char* kDidHideNotification = "UIKeyboardDidHideNotification";
    static constexpr const char* kFrameBeginUserInfoKey = "UIKeyboardFrameBeginUserInfoKey";
    static constexpr const char* kFrameEndUserInfoKey = "UIKeyboardFrameEndUserInfoKey";
    static constexpr const char* kAnimationDurationUserInfoKey = "UIKeyboardAnimationDurationUserInfoKey";
    static constexpr double kHeight = 216;
    static constexpr double kAnimationDuration = 0.25;

    static Keyboard& shared();

    bool isVisible() const { return visible_; }
    // Where the keyboard is in screen coordinates: the bottom 216 points when shown, just below the
    // screen when hidden.
    Rect frame() const;

    // Called by the window when the first responder changes. show() also posts when the keyboard is
    // already up (a new input took the focus), as the phone does.
    void show();
    void hide();

    // A frame stored in a notification's user info.
    static Rect rectFromValue(const fnd::Value& value);

private:
    Keyboard() = default;
    Rect frameWhen(bool visible) const;
    bool visible_ = false;
};

}  // namespace ui
