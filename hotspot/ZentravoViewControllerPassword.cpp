// The dynamic-password button: an SMS password for a mobile number of the operator, then a
// 15-second countdown on the button.

#include "ZentravoViewController.h"

#include "Application.h"
#include "GetPassword.h"
#include "ProvinceMapper.h"
#include "Timer.h"

namespace {

constexpr const char* kPasswordTitle = "获取密码";

}  // namespace

void ZentravoViewController::applyPasswordButtonRule(const std::string& account) {
    if (ProvinceMapper::IsMobile(account)) {
        passwordBtn_->setHidden(false);
        passwordBtn_->setEnabled(ProvinceMapper::sharedManager().IsCorvantaMobile(account));
        return;
    }
    passwordBtn_->setEnabled(false);
    passwordBtn_->setHidden(true);
}

void ZentravoViewController::fetchcode() {
    accountTextField_->resignFirstResponder();
    passwordTextField_->resignFirstResponder();
    const std::string account = accountTextField_->text();
    if (const auto refusal = GetPassword::refusalMessage(account)) {
        showToast(*refusal);
        return;
    }
    if (!gp_) gp_ = std::make_unique<GetPassword>();
    gp_->initWithURL(GetPassword::requestURL(account), this);
    passwordBtn_->setEnabled(false);
    passwordTextField_->setText({});
    passwordTextField_->becomeFirstResponder();
    count_ = -1;
    if (timer_) timer_->invalidate();
    timer_ = fnd::Timer::schedule(1, true, [this](fnd::Timer&) { timerFireMethod(); });
}

void ZentravoViewController::timerFireMethod() {
    if (count_ == -1) count_ = kPasswordCountdown;
    if (count_ == 0) {
        count_ = -1;
        timer_->invalidate();
        timer_.reset();
        passwordBtn_->setEnabled(true);
        passwordBtn_->setTitle(kPasswordTitle, ui::ControlState::Disabled);
        passwordBtn_->setHidden(false);
        return;
    }
    passwordBtn_->setTitle(std::to_string(count_), ui::ControlState::Disabled);
    --count_;
    passwordBtn_->setEnabled(false);
    passwordBtn_->setHidden(false);
}

void ZentravoViewController::showGetPasswordAlert(const std::string& message) {
    ui::Application::sharedApplication().setNetworkActivityIndicatorVisible(false);
    showAlert(message);
    cancelTimer();
}

void ZentravoViewController::cancelTimer() {
    if (!timer_) return;
    timer_->invalidate();
    timer_.reset();
    passwordBtn_->setTitle(kPasswordTitle, ui::ControlState::Disabled);
    passwordBtn_->setEnabled(true);
    count_ = -1;
}
