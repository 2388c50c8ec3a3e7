#include "UIKeyboardViewController.h"

#include "UIKeyboardViewControllerDelegate.h"

#include "Keyboard.h"
#include "TextField.h"
#include "TextView.h"
#include "ViewController.h"

#include "NotificationCenter.h"

UIKeyboardViewController::UIKeyboardViewController(UIKeyboardViewControllerDelegate* delegate)
    : boardDelegate_(delegate) {
    if (auto* controller = dynamic_cast<ui::ViewController*>(delegate)) {
        objectView_ = controller->view().get();
    } else if (auto* view = dynamic_cast<ui::View*>(delegate)) {
        objectView_ = view;
    }
    if (objectView_ != nullptr) {
        restingY_ = objectView_->frame().y();
    }
    addKeyBoardNotification();
}

UIKeyboardViewController::~UIKeyboardViewController() {
    boardDelegate_ = nullptr;
    removeKeyBoardNotification();
}

void UIKeyboardViewController::addKeyBoardNotification() {
    auto& center = fnd::NotificationCenter::defaultCenter();
    center.addObserver(this, ui::Keyboard::kWillShowNotification, nullptr,
                       [this](const fnd::Notification& notification) { keyboardWillShowOrHide(notification, true); });
    center.addObserver(this, ui::Keyboard::kWillHideNotification, nullptr,
                       [this](const fnd::Notification& notification) { keyboardWillShowOrHide(notification, false); });
}

void UIKeyboardViewController::removeKeyBoardNotification() {
    fnd::NotificationCenter::defaultCenter().removeObserver(this);
}

std::vector<ui::View*> UIKeyboardViewController::allSubviews(ui::View& view) {
    std::vector<ui::View*> all;
    for (const ui::ViewPtr& sub : view.subviews()) {
        all.push_back(sub.get());
    }
    for (const ui::ViewPtr& sub : view.subviews()) {
        std::vector<ui::View*> below = allSubviews(*sub);
        all.insert(all.end(), below.begin(), below.end());
    }
    return all;
}

ui::View* UIKeyboardViewController::firstResponder(ui::View& view) {
    for (ui::View* candidate : allSubviews(view)) {
        bool textInput = dynamic_cast<ui::TextField*>(candidate) != nullptr || dynamic_cast<ui::TextView*>(candidate) != nullptr;
        if (textInput && candidate->isFirstResponder()) {
            return candidate;
        }
    }
    return nullptr;
}

void UIKeyboardViewController::keyboardWillShowOrHide(const fnd::Notification& notification, bool showing) {
    keyboardBounds_ = ui::Keyboard::rectFromValue(notification.userInfo[ui::Keyboard::kFrameEndUserInfoKey]);
    if (objectView_ == nullptr) {
        return;
    }
    ui::View* input = firstResponder(*objectView_);
    if (showing) {
        shownFor_ = input != nullptr ? input->weak_from_this() : std::weak_ptr<ui::View>();
    } else {
        std::shared_ptr<ui::View> leaving = shownFor_.lock();
        shownFor_.reset();
        if (input == nullptr && leaving && leaving.get() != objectView_ && leaving->isDescendantOfView(*objectView_)) {
            input = leaving.get();
        }
    }
    if (input == nullptr) {
        return;
    }
    animateView(showing, *input, keyboardBounds_.height());
}

void UIKeyboardViewController::animateView(bool showing, ui::View& input, double keyboardHeight) {
    ui::View& view = *objectView_;
    double y = restingY_;
    if (showing) {
        ui::Point below = input.convertPointToView({0, input.bounds().height() + kMargin}, &view);
        double space = view.bounds().height() - below.y;
        if (keyboardHeight > space) {
            y = restingY_ - (keyboardHeight - space);
        }
    }
    ui::View::animate(kAnimationDuration, [&view, y] {
        ui::Rect frame = view.frame();
        view.setFrame({frame.x(), y, frame.width(), frame.height()});
    });
}
