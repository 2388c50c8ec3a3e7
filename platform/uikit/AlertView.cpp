#include "AlertView.h"

#include "AlertViewDelegate.h"
#include "TextField.h"

namespace ui {

AlertView::AlertView(std::string title, std::string message, AlertViewDelegate* delegate,
                     std::string cancelButtonTitle, std::vector<std::string> otherButtonTitles)
    : message_(std::move(message)), delegate_(delegate) {
    setTitle(std::move(title));
    if (!cancelButtonTitle.empty()) {
        setCancelButtonIndex(addButtonWithTitle(std::move(cancelButtonTitle)));
    }
    for (auto& other : otherButtonTitles) {
        int index = addButtonWithTitle(std::move(other));
        if (firstOther_ < 0) {
            firstOther_ = index;
        }
    }
}

AlertView::~AlertView() = default;

void AlertView::setAlertViewStyle(Style style) {
    style_ = style;
    fields_.clear();
    auto field = [](const std::string& placeholder, bool secure) {
        auto f = std::make_shared<TextField>(Rect{0, 0, 260, 29});
        f->setPlaceholder(placeholder);
        f->setSecureTextEntry(secure);
        return f;
    };
    switch (style) {
    case Style::Default: break;
    case Style::SecureTextInput: fields_.push_back(field("", true)); break;
    case Style::PlainTextInput: fields_.push_back(field("", false)); break;
    case Style::LoginAndPasswordInput:
        fields_.push_back(field("Login", false));
        fields_.push_back(field("Password", true));
        break;
    }
}

std::shared_ptr<TextField> AlertView::textFieldAtIndex(int index) const {
    return index >= 0 && static_cast<std::size_t>(index) < fields_.size() ? fields_[static_cast<std::size_t>(index)]
                                                                           : nullptr;
}

void AlertView::show() { present(); }

bool AlertView::isButtonEnabled(int index) const {
    if (!Popup::isButtonEnabled(index)) {
        return false;
    }
    if (index == firstOther_ && !fields_.empty() && delegate_ != nullptr) {
        return delegate_->alertViewShouldEnableFirstOtherButton(const_cast<AlertView&>(*this));
    }
    return true;
}

void AlertView::notifyWillPresent() {
    if (delegate_) {
        delegate_->willPresentAlertView(*this);
    }
}

void AlertView::notifyDidPresent() {
    if (delegate_) {
        delegate_->didPresentAlertView(*this);
    }
}

void AlertView::notifyClicked(int index) {
    if (delegate_) {
        delegate_->alertViewClickedButtonAtIndex(*this, index);
    }
}

void AlertView::notifyWillDismiss(int index) {
    if (delegate_) {
        delegate_->alertViewWillDismissWithButtonIndex(*this, index);
    }
}

void AlertView::notifyDidDismiss(int index) {
    if (delegate_) {
        delegate_->alertViewDidDismissWithButtonIndex(*this, index);
    }
}

}  // namespace ui
