/*
 * Collects a feedback text, an optional mobile number and a type code, and sends them to the
 * service. loadView builds the form and viewDidLoad adds the submit button. commitFeedback
 * validates the input, shows a progress HUD and sends the request, and the HttpUtil callbacks
 * remove the HUD and show an alert. The type comes from a round trip: feedTypeChoose pushes the
 * picker, and feedbackTypeDidSelection pops it, then takes the chosen code.
 */
#include "FeedbackViewController.h"

#include "AlertView.h"
#include "Application.h"
#include "BarButtonItem.h"
#include "Capi.h"
#include "Device.h"
#include "FeedbackTypeViewController.h"
#include "HttpUtil.h"
#include "IdentifierAddition.h"
#include "InstanceObject.h"
#include "Label.h"
#include "Log.h"
#include "NavigationBar.h"
#include "NavigationController.h"
#include "ProgressHUD.h"
#include "ProvinceMapper.h"
#include "ScreenStyle.h"
#include "TapGestureRecognizer.h"
#include "UIKeyboardViewController.h"
#include "Window.h"

FeedbackViewController::FeedbackViewController() {
    setTitle("用户反馈");
}

FeedbackViewController::~FeedbackViewController() {
    // The HTTP and text-field delegates are detached, so no callback reaches this object once it
    // is destroyed.
    if (httputil_) {
        httputil_->setDelegate(nullptr);
        httputil_->cancel();
    }
    if (feedNumberField_) feedNumberField_->setDelegate(nullptr);
}

void FeedbackViewController::loadView() {
    const ui::Rect frame(0, 0, 320, screen_style::contentHeight());
    auto root = std::make_shared<ui::View>(frame);
    setView(root);
    // Every input sits in this view, and its tap recognizer closes the keyboard.
    containView_ = std::make_shared<ui::View>(frame);
    root->addSubview(containView_);

    bgImage_ = std::make_shared<ui::ImageView>(frame);
    containView_->addSubview(bgImage_);
    // A tap on the form beside its inputs puts the keyboard away.
    containView_->addGestureRecognizer(
        std::make_shared<ui::TapGestureRecognizer>([this](ui::GestureRecognizer&) { tapBackground(); }));

    auto typeLabel = std::make_shared<ui::Label>(ui::Rect(15, 15, 80, 36));
    typeLabel->setText("反馈类型:");
    containView_->addSubview(typeLabel);
    typeBtn_ = std::make_shared<ui::Button>(ui::Rect(95, 15, 210, 36), ui::Button::Type::RoundedRect);
    // The button starts on the title for type code 0.
    typeBtn_->setTitle(FeedbackTypeViewController::typeText(fbType_), ui::ControlState::Normal);
    typeBtn_->setAccessibilityIdentifier("typeBtn");
    typeBtn_->addTarget(ui::ControlEvent::TouchUpInside, [this](ui::Control&) { feedTypeChoose(); });
    containView_->addSubview(typeBtn_);

    feedTextView_ = std::make_shared<ui::TextView>(ui::Rect(15, 61, 290, 150));
    feedTextView_->setAccessibilityIdentifier("feedText");
    // What the empty text view stands for, as the form's alert calls it.
    feedTextView_->setAccessibilityLabel("反馈内容");
    containView_->addSubview(feedTextView_);

    feedNumberField_ = std::make_shared<ui::TextField>(ui::Rect(15, 221, 290, 36));
    feedNumberField_->setPlaceholder("您的手机号码(选填)");
    feedNumberField_->setKeyboardType(ui::TextInputTraits::KeyboardType::NumberPad);
    feedNumberField_->setAccessibilityIdentifier("feedNumber");
    containView_->addSubview(feedNumberField_);
}

void FeedbackViewController::viewDidLoad() {
    containView_->setBackgroundColor(screen_style::background());
    // One commit action serves both forms of the submit button.
    const auto commit = [this] { commitFeedback(); };
    // System version 7 and later get an opaque, tinted bar with a plain bar item. Earlier versions
    // get a custom button wrapped in a bar item.
    if (ui::Device::currentDevice().systemVersionNumber() >= 7) {
        setEdgesForExtendedLayout(ui::RectEdge::None);
        if (ui::NavigationController* navigation = navigationController()) {
            navigation->navigationBar().setTranslucent(false);
            navigation->navigationBar().setBarTintColor(screen_style::accent());
        }
        navigationItem().setRightBarButtonItem(std::make_shared<ui::BarButtonItem>(
            "提交", ui::BarButtonItem::Style::Bordered, [commit](ui::BarButtonItem&) { commit(); }));
    } else {
        auto button = std::make_shared<ui::Button>(ui::Rect(0, 0, 60, 25));
        button->setTitle("提交", ui::ControlState::Normal);
        button->setTitleColor(screen_style::accent(), ui::ControlState::Normal);
        button->addTarget(ui::ControlEvent::TouchUpInside, [commit](ui::Control&) { commit(); });
        navigationItem().setRightBarButtonItem(std::make_shared<ui::BarButtonItem>(button));
    }
    feedNumberField_->setDelegate(this);
}

void FeedbackViewController::viewWillAppear(bool animated) {
    BaseViewController::viewWillAppear(animated);
    // The keyboard controller is made only on phones, and only once.
    if (ui::Device::currentDevice().userInterfaceIdiom() == ui::Device::InterfaceIdiom::Phone && !keyBoardController_)
        keyBoardController_ = std::make_unique<UIKeyboardViewController>(this);
}

void FeedbackViewController::backAction() {
    if (ui::NavigationController* navigation = navigationController()) navigation->popViewControllerAnimated(true);
}

void FeedbackViewController::feedTypeChoose() {
    auto picker = std::make_shared<FeedbackTypeViewController>();
    picker->setDelegate(this);
    if (ui::NavigationController* navigation = navigationController()) navigation->pushViewController(picker, true);
}

void FeedbackViewController::feedbackTypeDidSelection(FeedbackTypeViewController& picker) {
    // The picker is popped first; its feedbacktype() stays readable because the picker keeps
    // itself alive for the rest of its callback.
    if (ui::NavigationController* navigation = navigationController()) navigation->popViewControllerAnimated(true);
    fbType_ = picker.feedbacktype();
    typeBtn_->setTitle(FeedbackTypeViewController::typeText(fbType_), ui::ControlState::Normal);
}

void FeedbackViewController::tapBackground() {
    feedTextView_->resignFirstResponder();
    feedNumberField_->resignFirstResponder();
}

bool FeedbackViewController::textFieldShouldReturn(ui::TextField& textField) {
    textField.resignFirstResponder();
    return true;
}

void FeedbackViewController::showAlert(const std::string& message) {
    std::make_shared<ui::AlertView>("提示", message, nullptr, "确定")->show();
}

void FeedbackViewController::commitFeedback() {
    const std::string content = feedTextView_->text();
    const std::string number = feedNumberField_->text();
    // The text is required. The number is optional, but a number that is given must pass
    // ProvinceMapper::IsMobile.
    if (content.empty()) {
        showAlert("反馈内容不能为空！");
        return;
    }
    if (!number.empty() && !ProvinceMapper::IsMobile(number)) {
        showAlert("请输入正确格式的手机号码！");
        return;
    }
    if (!httputil_) httputil_ = HttpUtil::create();
    if (!capi_) {
        capi_ = std::make_unique<Capi>();
        capi_->setEi(IdentifierAddition::uniqueDeviceIdentifier().value_or(std::string()));
    }
    // The type is sent as a decimal string. For example, code 3 becomes "3".
    fnd::Value parameters = fnd::Value::dictionary({{"ct", content}, {"cp", number}, {"ft", std::to_string(fbType_)}});
    if (const auto phone = InstanceObject::bindPhoneString()) parameters.set("p", *phone);
    const auto request = capi_->serviceRequest(kOperation, parameters);
    // If the request cannot be built, an alert is shown and no HUD appears.
    if (!request) {
        fnd::Log::error("feedback: the request could not be sealed");
        showAlert("提交失败");
        return;
    }
    // removeProgress drops the HUD, so each submission after a finished one builds a new HUD.
    if (!progressHud_) {
        progressHud_ = std::make_shared<ui::ProgressHUD>(*view());
        progressHud_->setDelegate(nullptr);
        progressHud_->setCancellable(false);
        progressHud_->setLabelText("正在提交...");
    }
    view()->addSubview(progressHud_);
    view()->bringSubviewToFront(*progressHud_);
    progressHud_->show(true);
    // Ends editing in the key window to put the keyboard away before sending.
    if (ui::Window* key = ui::Application::sharedApplication().keyWindow()) key->endEditing(true);
    httputil_->DoHttpRequest(*request, this);
}

void FeedbackViewController::removeProgress() {
    // Acts only when the HUD is on screen. Calling it again does nothing.
    if (progressHud_ && progressHud_->superview()) {
        progressHud_->removeFromSuperview();
        progressHud_.reset();
    }
}

void FeedbackViewController::dismissAction() {
    // The running request is cancelled before the form is dismissed.
    if (httputil_) httputil_->cancel();
    dismissViewControllerAnimated(true);
}

void FeedbackViewController::httputilDidFinishLoading(HttpUtil& util) {
    removeProgress();
    // Any status other than 200 is reported as a failure. A 200 reply the Capi cannot read removes
    // the HUD and shows nothing.
    if (util.statusCode() != 200) {
        showAlert("提交失败");
        return;
    }
    const auto reply = capi_->replyOf(util);
    if (!reply) return;
    showAlert((*reply)["description"].stringValue());
}

void FeedbackViewController::httputilDidfailed(HttpUtil&) {
    removeProgress();
    // Any network failure gets the same alert; the form keeps what was typed.
    showAlert("网络异常，请您检查网络设置，或使用3G网络访问.");
}
