#pragma once

namespace ui {

class AlertView;

// Hears about an alert's buttons (the phone's UIAlertViewDelegate); every method is optional.
class AlertViewDelegate {
public:
    virtual ~AlertViewDelegate() = default;
    virtual void alertViewClickedButtonAtIndex(AlertView& alertView, int buttonIndex) { (void)alertView, (void)buttonIndex; }
    virtual void alertViewCancel(AlertView& alertView) { (void)alertView; }
    virtual void willPresentAlertView(AlertView& alertView) { (void)alertView; }
    virtual void didPresentAlertView(AlertView& alertView) { (void)alertView; }
    virtual void alertViewWillDismissWithButtonIndex(AlertView& alertView, int buttonIndex) {
        (void)alertView, (void)buttonIndex;
    }
    virtual void alertViewDidDismissWithButtonIndex(AlertView& alertView, int buttonIndex) {
        (void)alertView, (void)buttonIndex;
    }
    // Whether the first button after the cancel button can be pressed (asked for alerts with text
    // inputs).
    virtual bool alertViewShouldEnableFirstOtherButton(AlertView& alertView) {
        (void)alertView;
        return true;
    }
};

}  // namespace ui
