#pragma once

#include "BaseViewController.h"
#include "Button.h"
#include "FeedbackTypeViewControllerDelegate.h"
#include "HttpUtilDelegate.h"
#include "ImageView.h"
#include "TextField.h"
#include "TextFieldDelegate.h"
#include "TextView.h"
#include "UIKeyboardViewControllerDelegate.h"

#include <memory>
#include <string>

class Capi;
class HttpUtil;
class UIKeyboardViewController;

namespace ui {
class ProgressHUD;
}

// The feedback form "用户反馈": a complaint or remark, an optional mobile number to reply to and
// one of four feedback types, sent to the own service as "user.comment" {"p" (the bound phone, when
// there is one), "ct" (the text), "cp" (the number as typed), "ft" (the type code)}. The service's
// "description" is shown as it comes, whatever its "result"; the form keeps what was typed.
class FeedbackViewController : public BaseViewController,
                               private FeedbackTypeViewControllerDelegate,
                               private HttpUtilDelegate,
                               private ui::TextFieldDelegate,
                               public UIKeyboardViewControllerDelegate {
public:
    static constexpr const char* kOperation = "user.comment";

    FeedbackViewController();
    ~FeedbackViewController() override;
    std::string className() const override { return "FeedbackViewController"; }

    int fbType() const { return fbType_; }
    const ui::TextViewPtr& feedTextView() const { return feedTextView_; }
    const ui::TextFieldPtr& feedNumberField() const { return feedNumberField_; }
    const ui::ButtonPtr& typeBtn() const { return typeBtn_; }
    const ui::ImageViewPtr& bgImage() const { return bgImage_; }
    const ui::ViewPtr& containView() const { return containView_; }

    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void backAction() override;

    // Pushes the type picker.
    void feedTypeChoose();
    // Closes the keyboard.
    void tapBackground();
    // Checks the inputs and sends the feedback.
    void commitFeedback();
    // Ends a running submission and dismisses the form's modal presentation.
    void dismissAction();

private:
    void feedbackTypeDidSelection(FeedbackTypeViewController& picker) override;
    void httputilDidFinishLoading(HttpUtil& util) override;
    void httputilDidfailed(HttpUtil& util) override;
    bool textFieldShouldReturn(ui::TextField& textField) override;

    void removeProgress();
    static void showAlert(const std::string& message);

    int fbType_ = 0;
    ui::TextViewPtr feedTextView_;
    ui::TextFieldPtr feedNumberField_;
    ui::ButtonPtr typeBtn_;
    ui::ImageViewPtr bgImage_;
    ui::ViewPtr containView_;
    std::shared_ptr<HttpUtil> httputil_;
    std::unique_ptr<Capi> capi_;
    std::shared_ptr<ui::ProgressHUD> progressHud_;
    std::unique_ptr<UIKeyboardViewController> keyBoardController_;
};
