#pragma once

#include "BaseViewController.h"
#include "Capi.h"
#include "CheckBoxView.h"
#include "HttpUtilDelegate.h"
#include "ProgressHUD.h"
#include "TextField.h"
#include "TextFieldDelegate.h"
#include "UIKeyboardViewController.h"
#include "UIKeyboardViewControllerDelegate.h"

#include <memory>
#include <string>
#include <vector>

namespace fnd {
class Timer;
}
class HttpUtil;

// "完善个人信息": binds a mobile number to the points account with a code sent by SMS ("get.sms")
// and records a small profile (gender, age group, occupation) with the binding ("user.reg"). The
// code button counts down 60 seconds after each code request, until the code reply arrives. A
// binding the service accepts stores the phone in the points-login record and the balance.
class BindingPhoneViewController : public BaseViewController,
                                   private HttpUtilDelegate,
                                   private ui::TextFieldDelegate,
                                   public UIKeyboardViewControllerDelegate {
public:
    static constexpr const char* kCodeAction = "fetchCode";
    static constexpr int kCodeSeconds = 60;
    static constexpr double kToastSeconds = 3;

    BindingPhoneViewController();
    ~BindingPhoneViewController() override;
    std::string className() const override { return "BindingPhoneViewController"; }

    const ui::TextFieldPtr& phoneTextField() const { return phoneTextField_; }
    const ui::TextFieldPtr& passwordTextField() const { return passwordTextField_; }
    const std::shared_ptr<ui::Button>& vercodeBtn() const { return vercodeBtn_; }
    int countNum() const { return countNum_; }
    int sexType() const { return sexType_; }
    int ageGroupType() const { return ageGroupType_; }
    int careerType() const { return careerType_; }
    const ui::ProgressHUDPtr& progressHud() const { return progressHud_; }

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    // Posts "showrootnavbar" and pops the screen.
    void backAction() override;

    void fetchVericode();
    void saveBtn();

private:
    struct CheckGroup {
        std::vector<std::shared_ptr<ui::CheckBoxView>> boxes;
        int* value = nullptr;
    };

    void buildForm();
    double addCheckGroup(CheckGroup& group, const std::string& title, const std::vector<std::string>& texts, int* value,
                         double y);
    void checkBoxChanged(CheckGroup& group, ui::CheckBoxView& changed);
    void timerFireMethod();
    void endCountdown(const std::string& disabledTitle);
    void codeAnswered(HttpUtil& util);
    void bindingAnswered(HttpUtil& util);
    void toast(const std::string& text);
    static void alert(const std::string& message, const std::string& button = "确定");

    void httputilDidFinishLoading(HttpUtil& util) override;
    void httputilDidfailed(HttpUtil& util) override;
    bool textFieldShouldReturn(ui::TextField& textField) override;

    ui::TextFieldPtr phoneTextField_;
    ui::TextFieldPtr passwordTextField_;
    std::shared_ptr<ui::Button> vercodeBtn_;
    std::shared_ptr<fnd::Timer> timer_;
    int countNum_ = -1;
    std::shared_ptr<HttpUtil> codeutil_;
    std::shared_ptr<HttpUtil> httputil_;
    // One envelope object per exchange: each reply opens under its own request's key.
    std::unique_ptr<Capi> codeCapi_;
    std::unique_ptr<Capi> capi_;
    std::unique_ptr<UIKeyboardViewController> keyBoardController_;
    ui::ProgressHUDPtr progressHud_;
    int sexType_ = 1;
    int ageGroupType_ = 0;
    int careerType_ = 0;
    CheckGroup sexGroup_;
    CheckGroup ageGroup_;
    CheckGroup careerGroup_;
};
