#pragma once

namespace ui {

class ActionSheet;

// Hears about an action sheet's buttons (the phone's UIActionSheetDelegate); every method is
// optional.
class ActionSheetDelegate {
public:
    virtual ~ActionSheetDelegate() = default;
    virtual void actionSheetClickedButtonAtIndex(ActionSheet& actionSheet, int buttonIndex) {
        (void)actionSheet, (void)buttonIndex;
    }
    virtual void actionSheetCancel(ActionSheet& actionSheet) { (void)actionSheet; }
    virtual void willPresentActionSheet(ActionSheet& actionSheet) { (void)actionSheet; }
    virtual void didPresentActionSheet(ActionSheet& actionSheet) { (void)actionSheet; }
    virtual void actionSheetWillDismissWithButtonIndex(ActionSheet& actionSheet, int buttonIndex) {
        (void)actionSheet, (void)buttonIndex;
    }
    virtual void actionSheetDidDismissWithButtonIndex(ActionSheet& actionSheet, int buttonIndex) {
        (void)actionSheet, (void)buttonIndex;
    }
};

}  // namespace ui
