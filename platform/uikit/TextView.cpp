#include "TextView.h"

#include "TextViewDelegate.h"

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
    text_ = Unicode::replace(text_, range, replacement);
    if (delegate_) {
        delegate_->textViewDidChange(*this);
    }
    fnd::NotificationCenter::defaultCenter().post(kTextDidChangeNotification, this);
    return true;
}

bool TextView::insertText(const std::string& text) {
    auto keep = weak_from_this().lock();
    bool changed = false;
    for (const std::string& character : Unicode::characters(text)) {
        changed |= applyChange({Unicode::utf16Length(text_), 0}, character);
    }
    return changed;
}

bool TextView::deleteBackward() {
    auto characters = Unicode::characters(text_);
    if (characters.empty()) {
        return false;
    }
    std::size_t length = Unicode::utf16Length(text_);
    std::size_t last = Unicode::utf16Length(characters.back());
    return applyChange({length - last, last}, "");
}

bool TextView::replaceAllText(const std::string& text) {
    auto keep = weak_from_this().lock();
    auto characters = Unicode::characters(text);
    TextRange all{0, Unicode::utf16Length(text_)};
    if (characters.empty()) {
        return all.length > 0 && applyChange(all, "");
    }
    bool changed = applyChange(all, characters.front());
    for (std::size_t i = 1; i < characters.size(); ++i) {
        changed |= applyChange({Unicode::utf16Length(text_), 0}, characters[i]);
    }
    return changed;
}

void TextView::pressReturn() { applyChange({Unicode::utf16Length(text_), 0}, "\n"); }

}  // namespace ui
