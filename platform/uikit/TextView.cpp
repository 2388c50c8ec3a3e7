#include "TextView.h"

#include "TextViewDelegate.h"
#include "Typing.h"

#include "NotificationCenter.h"

namespace ui {

TextView::TextView() : TextView(Rect{}) {}

TextView::TextView(Rect frame) : ScrollView(frame) {}

void TextView::setDelegate(TextViewDelegate* delegate) {
    delegate_ = delegate;
    ScrollView::setDelegate(delegate);
}

bool TextView::shouldBecomeFirstResponder() { return delegate_ == nullptr || delegate_->textViewShouldBeginEditing(*this); }

void TextView::didBecomeFirstResponder() {
    editing_ = true;
    if (delegate_) {
        delegate_->textViewDidBeginEditing(*this);
    }
    fnd::NotificationCenter::defaultCenter().post(kTextDidBeginEditingNotification, this);
}

bool TextView::shouldResignFirstResponder() { return delegate_ == nullptr || delegate_->textViewShouldEndEditing(*this); }

void TextView::didResignFirstResponder() {
    editing_ = false;
    if (delegate_) {
        delegate_->textViewDidEndEditing(*this);
    }
    fnd::NotificationCenter::defaultCenter().post(kTextDidEndEditingNotification, this);
}

bool TextView::applyChange(TextRange range, const std::string& replacement) {
    if (!editable_) {
        return false;
    }
    if (delegate_ && !delegate_->textViewShouldChangeTextInRange(*this, range, replacement)) {
        return false;
    }
    text_.replace(range, replacement);
    if (delegate_) {
        delegate_->textViewDidChange(*this);
    }
    fnd::NotificationCenter::defaultCenter().post(kTextDidChangeNotification, this);
    return true;
}

Typing TextView::typing() {
    return Typing(text_, [this](TextRange range, const std::string& replacement) { return applyChange(range, replacement); });
}

bool TextView::insertText(const std::string& text) {
    auto keep = weak_from_this().lock();
    return typing().insert(text);
}

bool TextView::deleteBackward() { return typing().deleteBackward(); }

bool TextView::replaceAllText(const std::string& text) {
    auto keep = weak_from_this().lock();
    return typing().replaceAll(text);
}

void TextView::pressReturn() { applyChange({text_.utf16Length(), 0}, "\n"); }

}  // namespace ui
