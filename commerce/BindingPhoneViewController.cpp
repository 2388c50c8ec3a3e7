#include "BindingPhoneViewController.h"

#include "LoginAccountUtil.h"
#include "AlertView.h"
#include "Device.h"
#include "HttpUtil.h"
#include "IdentifierAddition.h"
#include "Image.h"
#include "InstanceObject.h"
#include "Label.h"
#include "Log.h"
#include "NavigationBar.h"
#include "NavigationController.h"
#include "NotificationCenter.h"
#include "PointsAccount.h"
#include "ProvinceMapper.h"
#include "Timer.h"
#include "UserDefaults.h"
#include "WaitView.h"

namespace {

const ui::Color kBackground = ui::Color::rgb(0.933 * 255, 0.945 * 255, 0.969 * 255);
constexpr const char* kCodeTitle = "获取验证码";
constexpr const char* kNetworkText = "网络异常，请您检查网络设置，或使用3G网络访问.";
constexpr const char* kServiceText = "服务异常，请稍后再试";
constexpr const char* kEmptyPhone = "手机号不能为空!";
constexpr const char* kBadPhone = "手机号格式非法!";

std::shared_ptr<ui::Label> rowLabel(const std::string& text, double y) {
    auto label = std::make_shared<ui::Label>(ui::Rect(15, y, 70, 30));
    label->setText(text);
    label->setFont(ui::Font::systemFontOfSize(14));
    label->setTextColor(ui::Color::lightGrayColor());
    return label;
}

}  // namespace

BindingPhoneViewController::BindingPhoneViewController() {
    setTitle("完善个人信息");
}

BindingPhoneViewController::~BindingPhoneViewController() {
    for (const auto& util : {codeutil_, httputil_}) {
        if (!util) continue;
        util->setDelegate(nullptr);
        util->cancel();
    }
    if (timer_) timer_->invalidate();
    if (progressHud_) progressHud_->removeFromSuperview();
}

void BindingPhoneViewController::viewDidLoad() {
    view()->setBackgroundColor(kBackground);
    if (ui::Device::currentDevice().systemVersionNumber() >= 7) {
        setEdgesForExtendedLayout(ui::RectEdge::None);
        if (ui::NavigationController* navigation = navigationController()) navigation->navigationBar().setTranslucent(false);
    }
    sexType_ = 1;
    ageGroupType_ = 0;
    careerType_ = 0;
    buildForm();
    if (!InstanceObject::bindPhoneString()) {
        const auto shared = WaitView::shareWaitView();
        shared->label()->setText("您尚未完善个人信息，赶紧完善吧");
        shared->showWithTimeInInterval(2);
    }
    httputil_ = HttpUtil::create();
    codeutil_ = HttpUtil::create();
    const std::string device = IdentifierAddition::uniqueDeviceIdentifier().value_or(std::string());
    capi_ = std::make_unique<Capi>();
    capi_->setEi(device);
    codeCapi_ = std::make_unique<Capi>();
    codeCapi_->setEi(device);
}

void BindingPhoneViewController::viewWillAppear(bool animated) {
    BaseViewController::viewWillAppear(animated);
    if (!keyBoardController_ && ui::Device::currentDevice().userInterfaceIdiom() == ui::Device::InterfaceIdiom::Phone)
        keyBoardController_ = std::make_unique<UIKeyboardViewController>(this);
}

void BindingPhoneViewController::buildForm() {
    ui::View& root = *view();
    root.addSubview(rowLabel("手机号码", 20));
    phoneTextField_ = std::make_shared<ui::TextField>(ui::Rect(90, 20, 215, 30));
    phoneTextField_->setBackground(ui::Image::named("white.png"));
    phoneTextField_->setAccessibilityIdentifier("phone");
    if (const auto phone = InstanceObject::bindPhoneString()) {
        phoneTextField_->setText(*phone);
        phoneTextField_->setEnabled(false);
    } else {
        phoneTextField_->setDelegate(this);
    }
    root.addSubview(phoneTextField_);

    root.addSubview(rowLabel("验证码", 60));
    passwordTextField_ = std::make_shared<ui::TextField>(ui::Rect(90, 60, 110, 30));
    passwordTextField_->setBackground(ui::Image::named("white.png"));
    passwordTextField_->setSecureTextEntry(true);
    passwordTextField_->setAccessibilityIdentifier("code");
    passwordTextField_->setDelegate(this);
    root.addSubview(passwordTextField_);
    vercodeBtn_ = std::make_shared<ui::Button>(ui::Rect(210, 60, 95, 30));
    vercodeBtn_->setTitle(kCodeTitle, ui::ControlState::Normal);
    vercodeBtn_->setTitleColor(ui::Color::whiteColor(), ui::ControlState::Normal);
    vercodeBtn_->setBackgroundImage(ui::Image::named("getpassword_bg.png"), ui::ControlState::Normal);
    vercodeBtn_->addTarget(ui::ControlEvent::TouchUpInside, [this](ui::Control&) { fetchVericode(); });
    root.addSubview(vercodeBtn_);

    double y = addCheckGroup(sexGroup_, "性别", {"男", "女"}, &sexType_, 100);
    y = addCheckGroup(ageGroup_, "年龄", {"18岁以下", "19-30岁", "30岁以上"}, &ageGroupType_, y);
    y = addCheckGroup(careerGroup_, "职业", {"学生族", "上班族", "自由职业者"}, &careerType_, y);

    auto save = std::make_shared<ui::Button>(ui::Rect(10, y + 10, 300, 40));
    save->setTitle("完善信息", ui::ControlState::Normal);
    save->setBackgroundImage(ui::Image::named("denglu.png"), ui::ControlState::Normal);
    save->addTarget(ui::ControlEvent::TouchUpInside, [this](ui::Control&) { saveBtn(); });
    root.addSubview(save);
}

double BindingPhoneViewController::addCheckGroup(CheckGroup& group, const std::string& title,
                                                 const std::vector<std::string>& texts, int* value, double y) {
    view()->addSubview(rowLabel(title, y));
    group.value = value;
    for (std::size_t i = 0; i < texts.size(); ++i) {
        auto box = std::make_shared<ui::CheckBoxView>(ui::Rect(90 + 75.0 * static_cast<double>(i), y, 72, 30),
                                                      ui::CheckBoxView::Style::Default, i == 0);
        box->setText(texts[i]);
        box->setFont(ui::Font::systemFontOfSize(14));
        ui::CheckBoxView* raw = box.get();
        box->addTarget(ui::ControlEvent::ValueChanged, [this, &group, raw](ui::Control&) { checkBoxChanged(group, *raw); });
        group.boxes.push_back(box);
        view()->addSubview(box);
    }
    return y + 40;
}

void BindingPhoneViewController::checkBoxChanged(CheckGroup& group, ui::CheckBoxView& changed) {
    for (const auto& box : group.boxes) {
        if (box.get() != &changed) box->setChecked(!changed.isChecked());
    }
    // The first checked box in order decides; with none checked the last one counts.
    const int count = static_cast<int>(group.boxes.size());
    int value = count - 1;
    for (int i = 0; i < count; ++i) {
        if (group.boxes[static_cast<std::size_t>(i)]->isChecked()) {
            value = i;
            break;
        }
    }
    // Gender counts the other way: 1 for the first box ("男"), 0 for the second.
    *group.value = group.value == &sexType_ ? (value == 0 ? 1 : 0) : value;
}

// The verification code.

void BindingPhoneViewController::fetchVericode() {
    const std::string phone = phoneTextField_->text();
    if (ProvinceMapper::IsMobile(phone)) {
        passwordTextField_->setText("");
        if (timer_) timer_->invalidate();
        countNum_ = -1;
        timer_ = fnd::Timer::schedule(1, true, [this](fnd::Timer&) { timerFireMethod(); });
        const auto request = codeCapi_->serviceRequest("get.sms", fnd::Value::dictionary({{"userPhone", phone}}));
        if (!request) {
            fnd::Log::warning("phone binding: the code request could not be sealed");
            endCountdown("验证码");
            alert(kServiceText);
            return;
        }
        codeutil_->setAction(kCodeAction);
        codeutil_->DoHttpRequest(*request, this);
    } else if (phone.empty()) {
        toast(kEmptyPhone);
    } else {
        phoneTextField_->resignFirstResponder();
        toast(kBadPhone);
    }
}

void BindingPhoneViewController::timerFireMethod() {
    if (countNum_ == -1) countNum_ = kCodeSeconds;
    if (countNum_ == 0) {
        endCountdown(kCodeTitle);
        return;
    }
    vercodeBtn_->setTitle(std::to_string(countNum_), ui::ControlState::Disabled);
    --countNum_;
    vercodeBtn_->setEnabled(false);
}

void BindingPhoneViewController::endCountdown(const std::string& disabledTitle) {
    countNum_ = -1;
    if (timer_) {
        timer_->invalidate();
        timer_.reset();
    }
    vercodeBtn_->setEnabled(true);
    vercodeBtn_->setTitle(disabledTitle, ui::ControlState::Disabled);
}

void BindingPhoneViewController::codeAnswered(HttpUtil& util) {
    endCountdown("验证码");
    if (util.statusCode() != 200) {
        alert(kServiceText);
        return;
    }
    if (util.data().empty()) return;
    const auto plain = codeCapi_->de(util.data());
    if (plain && plain->find("result") == std::string::npos) {
        alert(kServiceText);
        return;
    }
    if (const auto reply = codeCapi_->replyOf(util)) alert((*reply)["description"].stringValue());
}

// The binding.

void BindingPhoneViewController::saveBtn() {
    phoneTextField_->resignFirstResponder();
    passwordTextField_->resignFirstResponder();
    const std::string phone = phoneTextField_->text();
    if (phone.empty()) {
        toast(kEmptyPhone);
        return;
    }
    if (!ProvinceMapper::IsMobile(phone)) {
        toast(kBadPhone);
        return;
    }
    if (passwordTextField_->text().empty()) {
        toast("验证码不能为空哦!");
        return;
    }
    ui::View& host = navigationController() != nullptr ? *navigationController()->view() : *view();
    progressHud_ = std::make_shared<ui::ProgressHUD>(host);
    host.addSubview(progressHud_);
    progressHud_->show(false);
    if (capi_->ei().empty()) {
        progressHud_->removeFromSuperview();
        progressHud_.reset();
        alert("设备号为空!", "OK");
        return;
    }
    const fnd::Value parameters = fnd::Value::dictionary({{"userPhone", phone},
                                                          {"cuid", capi_->ei()},
                                                          {"captcha", passwordTextField_->text()},
                                                          {"gender", sexType_},
                                                          {"ageGroup", ageGroupType_},
                                                          {"professionInfo", careerType_}});
    const auto request = capi_->serviceRequest("user.reg", parameters);
    if (!request) {
        fnd::Log::warning("phone binding: the binding request could not be sealed");
        progressHud_->removeFromSuperview();
        progressHud_.reset();
        alert(kNetworkText);
        return;
    }
    httputil_->setAction("");
    httputil_->DoHttpRequest(*request, this);
}

void BindingPhoneViewController::bindingAnswered(HttpUtil& util) {
    if (progressHud_) {
        progressHud_->removeFromSuperview();
        progressHud_.reset();
    }
    const auto reply = capi_->replyOf(util);
    if (!reply) {
        alert(kNetworkText);
        return;
    }
    if ((*reply)["result"].integerValue() != 0) {
        alert((*reply)["description"].stringValue() + (*reply)["redescription"].stringValue());
        return;
    }
    fnd::UserDefaults& defaults = fnd::UserDefaults::standardUserDefaults();
    if (reply->contains("currentpoints")) {
        defaults.setObject(PointsAccount::kBoundBalanceKey, (*reply)["currentpoints"]);
        defaults.removeObjectForKey(PointsAccount::kDeviceBalanceKey);
    }
    LoginAccountUtil::saveBindPhone(phoneTextField_->text());
    auto& center = fnd::NotificationCenter::defaultCenter();
    center.post("showrootnavbar");
    center.post("refreashPoints");
    const auto gift = (*reply)["giftpoints"].integerValue();
    const std::string message =
        gift >= 1 ? "完善个人信息成功,获得" + std::to_string(gift) + "时长豆" : (*reply)["description"].stringValue();
    // Popping may drop the last hold on this screen (the personal centre keeps none): keep it for
    // the rest of this call.
    const auto self = shared();
    if (ui::NavigationController* navigation = navigationController()) navigation->popViewControllerAnimated(true);
    toast(message);
}

void BindingPhoneViewController::httputilDidFinishLoading(HttpUtil& util) {
    if (util.action() == kCodeAction) {
        codeAnswered(util);
    } else {
        bindingAnswered(util);
    }
}

void BindingPhoneViewController::httputilDidfailed(HttpUtil& util) {
    if (util.action() == kCodeAction) {
        endCountdown("验证码");
    } else if (progressHud_) {
        progressHud_->removeFromSuperview();
        progressHud_.reset();
    }
    alert(kNetworkText);
}

bool BindingPhoneViewController::textFieldShouldReturn(ui::TextField& textField) {
    textField.resignFirstResponder();
    return true;
}

void BindingPhoneViewController::backAction() {
    fnd::NotificationCenter::defaultCenter().post("showrootnavbar");
    if (ui::NavigationController* navigation = navigationController()) navigation->popViewControllerAnimated(true);
}

void BindingPhoneViewController::toast(const std::string& text) {
    const auto shared = WaitView::shareWaitView();
    shared->label()->setText(text);
    shared->showWithTimeInInterval(kToastSeconds);
}

void BindingPhoneViewController::alert(const std::string& message, const std::string& button) {
    std::make_shared<ui::AlertView>("提示", message, nullptr, button)->show();
}
