#pragma once

#include "Geometry.h"
#include "View.h"

#include <memory>
#include <vector>

namespace fnd {
struct Notification;
}

class UIKeyboardViewControllerDelegate;

// Keeps the focused text input of a screen above the on-screen keyboard: when the keyboard is about
// to show, it slides the served view up just far enough that a margin of 10 points below the
// focused text field or text view clears the keyboard; when the keyboard is about to go, it slides
// the view back to where it rested when the helper was made. It attaches no toolbar.
class UIKeyboardViewController {
public:
    static constexpr double kMargin = 10;
    static constexpr double kAnimationDuration = 0.3;

    // Serves `delegate`: the view of a view controller, or the view itself. Starts observing the
    // keyboard's will-show and will-hide notifications.
    explicit UIKeyboardViewController(UIKeyboardViewControllerDelegate* delegate);
    ~UIKeyboardViewController();
    UIKeyboardViewController(const UIKeyboardViewController&) = delete;
    UIKeyboardViewController& operator=(const UIKeyboardViewController&) = delete;

    UIKeyboardViewControllerDelegate* boardDelegate() const { return boardDelegate_; }
    // The view moved, or nullptr when the delegate is neither a view controller nor a view.
    ui::View* objectView() const { return objectView_; }
    // The keyboard's end frame from the last keyboard notification.
    ui::Rect keyboardBounds() const { return keyboardBounds_; }

    // The text field or text view among `view`'s descendants that has the focus, or nullptr.
    static ui::View* firstResponder(ui::View& view);
    // `view`'s subviews, each followed by its own descendants.
    static std::vector<ui::View*> allSubviews(ui::View& view);

private:
    void addKeyBoardNotification();
    void removeKeyBoardNotification();
    void keyboardWillShowOrHide(const fnd::Notification& notification, bool showing);
    void animateView(bool showing, ui::View& input, double keyboardHeight);

    ui::Rect keyboardBounds_;
    UIKeyboardViewControllerDelegate* boardDelegate_ = nullptr;
    ui::View* objectView_ = nullptr;
    double restingY_ = 0;
    // The input that had the focus when the keyboard last showed. The platform takes the focus away
    // before it says the keyboard will hide, so that is the input giving it up.
    std::weak_ptr<ui::View> shownFor_;
};
