#include "ActionSheet.h"

#include "ActionSheetDelegate.h"

namespace ui {

ActionSheet::ActionSheet(std::string title, ActionSheetDelegate* delegate, std::string cancelButtonTitle,
                         std::string destructiveButtonTitle, std::vector<std::string> otherButtonTitles)
    : delegate_(delegate) {
    setTitle(std::move(title));
    if (!destructiveButtonTitle.empty()) {
        destructiveIndex_ = addButtonWithTitle(std::move(destructiveButtonTitle));
    }
    for (auto& other : otherButtonTitles) {
        int index = addButtonWithTitle(std::move(other));
        if (firstOther_ < 0) {
            firstOther_ = index;
        }
    }
    if (!cancelButtonTitle.empty()) {
        setCancelButtonIndex(addButtonWithTitle(std::move(cancelButtonTitle)));
    }
}

void ActionSheet::showInView(View&) { present(); }

void ActionSheet::showFromTabBar(View&) { present(); }

void ActionSheet::showFromToolbar(View&) { present(); }

void ActionSheet::notifyWillPresent() {
    if (delegate_) {
        delegate_->willPresentActionSheet(*this);
    }
}

void ActionSheet::notifyDidPresent() {
    if (delegate_) {
        delegate_->didPresentActionSheet(*this);
    }
}

void ActionSheet::notifyClicked(int index) {
    if (delegate_) {
        delegate_->actionSheetClickedButtonAtIndex(*this, index);
    }
}

void ActionSheet::notifyWillDismiss(int index) {
    if (delegate_) {
        delegate_->actionSheetWillDismissWithButtonIndex(*this, index);
    }
}

void ActionSheet::notifyDidDismiss(int index) {
    if (delegate_) {
        delegate_->actionSheetDidDismissWithButtonIndex(*this, index);
    }
}

}  // namespace ui
