#pragma once

#include "Popup.h"

#include <memory>
#include <string>
#include <vector>

namespace ui {

class AlertViewDelegate;
class TextField;

// A modal alert (the phone's UIAlertView): title, message and buttons; the cancel button (when given)
// has index 0 and the other buttons follow in order. Show it with show(); the application keeps it
// until a button closes it. The delegate is not owned.
class AlertView : public Popup {
public:
    enum class Style { Default, SecureTextInput, PlainTextInput, LoginAndPasswordInput };

    // Use std::make_shared.
    AlertView(std::string title, std::string message, AlertViewDelegate* delegate, std::string cancelButtonTitle,
              std::vector<std::string> otherButtonTitles = {});
    ~AlertView() override;

    std::string className() const override { return "AlertView"; }

    const std::string& message() const { return message_; }
    void setMessage(std::string message) { message_ = std::move(message); }
    AlertViewDelegate* delegate() const { return delegate_; }
    void setDelegate(AlertViewDelegate* delegate) { delegate_ = delegate; }
    // -1 when there are no other buttons.
    int firstOtherButtonIndex() const { return firstOther_; }
    Style alertViewStyle() const { return style_; }
    void setAlertViewStyle(Style style);
    // The text inputs of the input styles (0: the text or login, 1: the password); nullptr otherwise.
    std::shared_ptr<TextField> textFieldAtIndex(int index) const;

    void show();
    bool isButtonEnabled(int index) const override;

protected:
    void notifyWillPresent() override;
    void notifyDidPresent() override;
    void notifyClicked(int index) override;
    void notifyWillDismiss(int index) override;
    void notifyDidDismiss(int index) override;

private:
    std::string message_;
    AlertViewDelegate* delegate_;
    int firstOther_ = -1;
    Style style_ = Style::Default;
    std::vector<std::shared_ptr<TextField>> fields_;
};

using AlertViewPtr = std::shared_ptr<AlertView>;

}  // namespace ui
