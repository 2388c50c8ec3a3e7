#include "TextField.h"

#include "TextFieldDelegate.h"
#include "Typing.h"

#include "NotificationCenter.h"

namespace ui {

TextField::TextField() : TextField(Rect{}) {}

TextField::TextField(Rect frame) : Control(frame) { setContentVerticalAlignment(ContentVerticalAlignment::Top); }

void TextField::setLeftView(ViewPtr view) {
    if (leftView_ && leftView_->superview() == this) {
        leftView_->removeFromSuperview();
    }
    leftView_ = std::move(view);
    if (leftView_) {
        addSubview(leftView_);
    }
}

void TextField::setRightView(ViewPtr view) {
    if (rightView_ && rightView_->superview() == this) {
        rightView_->removeFromSuperview();
    }
    rightView_ = std::move(view);
    if (rightView_) {
        addSubview(rightView_);
    }
}

bool TextField::shouldBecomeFirstResponder() {
    return delegate_ == nullptr || delegate_->textFieldShouldBeginEditing(*this);
}

void TextField::didBecomeFirstResponder() {
    auto keep = weak_from_this().lock();
    editing_ = true;
    if (clearsOnBeginEditing_) {
        text_.set({});
    }
    if (delegate_) {
        delegate_->textFieldDidBeginEditing(*this);
    }
    sendActionsForControlEvents(ControlEvent::EditingDidBegin);
    fnd::NotificationCenter::defaultCenter().post(kTextDidBeginEditingNotification, this);
}

bool TextField::shouldResignFirstResponder() {
    return delegate_ == nullptr || delegate_->textFieldShouldEndEditing(*this);
}

void TextField::didResignFirstResponder() {
    auto keep = weak_from_this().lock();
    editing_ = false;
    if (delegate_) {
        delegate_->textFieldDidEndEditing(*this);
    }
    sendActionsForControlEvents(ControlEvent::EditingDidEnd);
    fnd::NotificationCenter::defaultCenter().post(kTextDidEndEditingNotification, this);
}

void TextField::textDidChange() {
    sendActionsForControlEvents(ControlEvent::EditingChanged);
    fnd::NotificationCenter::defaultCenter().post(kTextDidChangeNotification, this);
}

bool TextField::applyChange(TextRange range, const std::string& replacement) {
    if (delegate_ && !delegate_->textFieldShouldChangeCharactersInRange(*this, range, replacement)) {
        return false;
    }
    text_.replace(range, replacement);
    textDidChange();
    return true;
}

Typing TextField::typing() {
    return Typing(text_, [this](TextRange range, const std::string& replacement) { return applyChange(range, replacement); });
}

bool TextField::insertText(const std::string& text) {
    auto keep = weak_from_this().lock();
    return typing().insert(text);
}

bool TextField::deleteBackward() { return typing().deleteBackward(); }

bool TextField::replaceAllText(const std::string& text) {
    auto keep = weak_from_this().lock();
    return typing().replaceAll(text);
}

bool TextField::clearText() {
    if (delegate_ && !delegate_->textFieldShouldClear(*this)) {
        return false;
    }
    if (text_.string().empty()) {
        return false;
    }
    text_.set({});
    textDidChange();
    return true;
}

void TextField::pressReturn() {
    auto keep = weak_from_this().lock();
    if (delegate_ && !delegate_->textFieldShouldReturn(*this)) {
        return;
    }
    bool ends = hasActionsForControlEvents(ControlEvent::EditingDidEndOnExit);
    sendActionsForControlEvents(ControlEvent::EditingDidEndOnExit);
    if (ends) {
        resignFirstResponder();
    }
}

void TextField::performTap() {
    auto keep = weak_from_this().lock();
    sendActionsForControlEvents(ControlEvent::TouchDown);
    becomeFirstResponder();
    sendActionsForControlEvents(ControlEvent::TouchUpInside);
}

}  // namespace ui
