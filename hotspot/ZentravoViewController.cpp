// The connection screen: set-up, layout, the status strip, the dial button's faces, the delegate
// callbacks of the hotspot login and the roaming manager, and the alerts.

#include "ZentravoViewController.h"

#include "AccountConfigUtil.h"
#include "ActivityIndicatorView.h"
#include "AlertView.h"
#include "Application.h"
#include "BannerCarousel.h"
#include "Capi.h"
#include "CycleScrollView.h"
#include "DelayedPerform.h"
#include "Device.h"
#include "GetPassword.h"
#include "HttpUtil.h"
#include "InstanceObject.h"
#include "NavigationController.h"
#include "NotificationCenter.h"
#include "Paths.h"
#include "ProgressHUD.h"
#include "ProvinceMapper.h"
#include "RoamingManager.h"
#include "ScreenEdgePanGestureRecognizer.h"
#include "Screen.h"
#include "Settings.h"
#include "Switch.h"
#include "TextView.h"
#include "Thread.h"
#include "Timer.h"
#include "VelantraWifi.h"
#include "WaitView.h"
#include "Window.h"

namespace {

const ui::Color kContentBackground = ui::Color::rgb(237, 240, 246);
const ui::Color kReadyStrip = ui::Color::rgb(197, 222, 186);
const ui::Color kReadyText = ui::Color::rgb(124, 188, 68);
const ui::Color kFailureStrip = ui::Color::rgb(254, 217, 180);
const ui::Color kFailureText = ui::Color::colorWithWhite(128 / 255.0);
constexpr const char* kFailureIcon = "shibai.png";
constexpr const char* kSuccessIcon = "chenggong.png";
constexpr const char* kNoHotspotText = "请在“设置－WiFi”中打开并连接Velantra热点";
constexpr const char* kOnlineText = "您已成功连接网络";
constexpr const char* kDroppedText = "当前网络较差,网络已断开,请重新连接";
constexpr const char* kLoginNotKeptText = "本次登录的信息无法写入本机存储，程序重新启动后可能无法恢复登录，请检查存储空间。";
constexpr const char* kBannerAction = "getHomeAd";
constexpr const char* kBannerCacheKey = "cacheHomeBanners";
constexpr double kBannerPageDuration = 7.0;

// Where the parts of the screen lie in the content (the 4-inch layout; bottomView moves up on the
// 3.5-inch screen).
constexpr double kContentHeight = 455;
constexpr double kStripY = 188;
constexpr double kStripHeight = 40;
constexpr double kContainerHeight = 267;
constexpr double kBottomY = 210;
constexpr double kShortScreenLift = 88;

bool contains(const std::string& text, const char* part) {
    return text.find(part) != std::string::npos;
}

bool hasImageNamed(const ui::ImageView& view, const std::string& name) {
    return view.image() && view.image()->name() == name;
}

}  // namespace

ZentravoViewController::ZentravoViewController() {
    setTitle("连接");
}

ZentravoViewController::~ZentravoViewController() {
    if (watchTimer_) watchTimer_->invalidate();
    fnd::DelayedPerform::cancelPreviousPerformRequests(this);
    fnd::NotificationCenter::defaultCenter().removeObserver(this);
    if (timer_) timer_->invalidate();
    if (gp_) gp_->cancelAllRequest();
    for (const auto& exchange : exchanges_) {
        if (const auto util = exchange.lock()) {
            util->setDelegate(nullptr);
            util->cancel();
        }
    }
    if (wifi_ && wifi_->delegate() == this) wifi_->setDelegate(nullptr);
    if (roamingDelegateSet_ && RoamingManager::shardInstance().delegate() == this)
        RoamingManager::shardInstance().setDelegate(nullptr);
}

bool ZentravoViewController::shouldAutorotateToInterfaceOrientation(ui::InterfaceOrientation orientation) {
    return orientation == ui::InterfaceOrientation::Portrait;
}

void ZentravoViewController::viewDidLoad() {
    ui::ViewController::viewDidLoad();
    auto& center = fnd::NotificationCenter::defaultCenter();
    center.addObserver(this, "changeNoticesImage", nullptr, [this](const fnd::Notification&) { changeNoticeBtnImage(); });
    center.addObserver(this, "beginSong", nullptr, [this](const fnd::Notification&) { beginSong(); });
    center.addObserver(this, "endSong", nullptr, [this](const fnd::Notification&) { endSong(); });
    loadOtherView();
    beginLoadData();
    // The screen hears the roaming manager also while roaming is off: the roaming switch sets the
    // manager up when it turns roaming on.
    RoamingManager& roaming = RoamingManager::shardInstance();
    roaming.setDelegate(this);
    roamingDelegateSet_ = true;
    // The roaming set-up (phone book, engine, rules), the watch and what logins read show nothing on
    // the first screen: they are made ready once it is drawn.
    ui::Application::sharedApplication().performAfterScreenUpdate(weak_from_this(), [this] {
        if (InstanceObject::RoamingDisableInt() != 0 && !RoamingManager::shardInstance().objectsInitialized())
            RoamingManager::shardInstance().initialObjects();
        startTimerThread();
        VelantraWifi::prepareForLogins();
    });
}

void ZentravoViewController::loadOtherView() {
    if (ui::NavigationController* navigation = navigationController()) {
        if (ui::ScreenEdgePanGestureRecognizer* backSwipe = navigation->interactivePopGestureRecognizer())
            backSwipe->setEnabled(false);
    }
    if (ui::Device::currentDevice().systemVersionNumber() >= 7) setEdgesForExtendedLayout(ui::RectEdge::None);

    bgView_ = std::make_shared<ui::ScrollView>(view()->bounds());
    bgView_->setAutoresizingMask(ui::Autoresizing::FlexibleWidth | ui::Autoresizing::FlexibleHeight);
    bgView_->setBackgroundColor(kContentBackground);
    bgView_->setContentSize({320, kContentHeight});
    bgView_->setBounces(false);
    bgView_->setPagingEnabled(false);
    view()->addSubview(bgView_);

    buildStatusStrip();
    containerView_ = std::make_shared<ui::View>(ui::Rect(0, kStripY, 320, kContainerHeight));
    containerView_->setBackgroundColor(ui::Color::clearColor());
    bgView_->addSubview(containerView_);
    buildAccountArea();
    buildBottomArea();

    loadCurrentConfig();
    NameEditEnd();
    if (ui::Screen::mainScreen().currentModeSize() != ui::Size{640, 1136}) {
        ui::Rect frame = bottomView_->frame();
        frame.origin.y -= kShortScreenLift;
        bottomView_->setFrame(frame);
    }
    loadDefaultHomepageButtons();
    auto placeholder = std::make_shared<ui::ImageView>(ui::Rect(3, 2, 314, 100));
    placeholder->setImage(ui::Image::named("default_scroll_image.png"));
    placeholder->setTag(kBannerPlaceholderTag);
    bgView_->addSubview(placeholder);
    banners_ = std::make_shared<BannerCarousel>(
        BannerCarousel::Style{kBannerAction, kBannerCacheKey, kBannerPageDuration, ui::Color::rgb(128, 0, 128, 0.1)}, *this,
        *bgView_, kBannerPlaceholderTag);
}

void ZentravoViewController::buildStatusStrip() {
    statuesView_ = std::make_shared<ui::View>(ui::Rect(0, kStripY, 320, kStripHeight));
    statuesView_->setBackgroundColor(kFailureStrip);
    statuesView_->setAlpha(0);
    statusImage_ = std::make_shared<ui::ImageView>(ui::Rect(8, 10, 20, 20));
    statusImage_->setImage(ui::Image::named(kFailureIcon));
    statuesView_->addSubview(statusImage_);
    statusLabel_ = std::make_shared<ui::Label>(ui::Rect(34, 2, 250, 36));
    statusLabel_->setTextColor(kFailureText);
    statusLabel_->setNumberOfLines(2);
    statusLabel_->setTextAlignment(ui::TextAlignment::Left);
    statusLabel_->setFont(ui::Font::systemFontOfSize(13));
    statusLabel_->setAlpha(0);
    statuesView_->addSubview(statusLabel_);
    indicatorView_ = std::make_shared<ui::ActivityIndicatorView>(ui::ActivityIndicatorView::Style::Gray);
    indicatorView_->setFrame(ui::Rect(290, 10, 20, 20));
    indicatorView_->stopAnimating();
    statuesView_->addSubview(indicatorView_);
    bgView_->addSubview(statuesView_);
}

void ZentravoViewController::buildAccountArea() {
    const auto field = [this](ui::Rect frame, const char* placeholder) {
        auto textField = std::make_shared<ui::TextField>(frame);
        textField->setBorderStyle(ui::TextField::BorderStyle::RoundedRect);
        textField->setTextAlignment(ui::TextAlignment::Left);
        textField->setAdjustsFontSizeToFitWidth(true);
        textField->setDelegate(this);
        textField->setPlaceholder(placeholder);
        containerView_->addSubview(textField);
        return textField;
    };
    accountTextField_ = field(ui::Rect(15, 4, 220, 36), "您的SkarventWiFi帐号");
    accountTextField_->setReturnKeyType(ui::TextInputTraits::ReturnKeyType::Next);
    accountTextField_->setKeyboardType(ui::TextInputTraits::KeyboardType::Default);
    accountTextField_->setAccessibilityIdentifier("account");
    accountTextField_->addTarget(ui::ControlEvent::EditingChanged, [this](ui::Control&) { NameChanged(); });
    accountTextField_->addTarget(ui::ControlEvent::EditingDidEnd, [this](ui::Control&) { NameEditEnd(); });
    passwordTextField_ = field(ui::Rect(15, 44, 190, 36), "您的SkarventWiFi密码");
    passwordTextField_->setSecureTextEntry(true);
    passwordTextField_->setReturnKeyType(ui::TextInputTraits::ReturnKeyType::Done);
    passwordTextField_->setAccessibilityIdentifier("password");

    accountListBtn_ = std::make_shared<ui::Button>(ui::Rect(240, 4, 65, 36));
    accountListBtn_->setImage(ui::Image::named("account_drop.png"), ui::ControlState::Normal);
    accountListBtn_->setAccessibilityIdentifier("accountList");
    accountListBtn_->addTarget(ui::ControlEvent::TouchUpInside, [this](ui::Control&) { account(); });
    containerView_->addSubview(accountListBtn_);

    passwordBtn_ = std::make_shared<ui::Button>(ui::Rect(210, 44, 95, 36));
    passwordBtn_->setTitle("获取密码", ui::ControlState::Normal);
    passwordBtn_->setTitleColor(kReadyText, ui::ControlState::Normal);
    passwordBtn_->setTitleColor(kFailureText, ui::ControlState::Disabled);
    passwordBtn_->setAccessibilityIdentifier("passwordButton");
    passwordBtn_->addTarget(ui::ControlEvent::TouchUpInside, [this](ui::Control&) { fetchcode(); });
    containerView_->addSubview(passwordBtn_);

    locationLabel_ = std::make_shared<ui::Label>(ui::Rect(15, 84, 220, 36));
    locationLabel_->setText("选择开户地");
    locationLabel_->setFont(ui::Font::systemFontOfSize(14));
    locationLabel_->setAccessibilityIdentifier("location");
    containerView_->addSubview(locationLabel_);

    locationListBtn_ = std::make_shared<ui::Button>(ui::Rect(240, 84, 65, 36));
    locationListBtn_->setImage(ui::Image::named("location_drop.png"), ui::ControlState::Normal);
    locationListBtn_->setAccessibilityIdentifier("locationList");
    locationListBtn_->addTarget(ui::ControlEvent::TouchUpInside, [this](ui::Control&) { chooseLocation(); });
    containerView_->addSubview(locationListBtn_);
}

void ZentravoViewController::buildBottomArea() {
    bottomView_ = std::make_shared<ui::View>(ui::Rect(0, kBottomY, 320, kContainerHeight - kBottomY));
    bottomView_->setBackgroundColor(ui::Color::clearColor());
    containerView_->addSubview(bottomView_);

    dialButton_ = std::make_shared<ui::Button>(ui::Rect(45, 2, 230, 52));
    dialButton_->setTag(kDialButtonTag);
    dialButton_->setAccessibilityIdentifier("dial");
    dialButton_->addTarget(ui::ControlEvent::TouchUpInside, [this](ui::Control&) { DailClicked(); });
    bottomView_->addSubview(dialButton_);

    logSwitch_ = std::make_shared<ui::Switch>(ui::Rect(275, 14, 40, 28));
    logSwitch_->setHidden(true);
    logSwitch_->addTarget(ui::ControlEvent::ValueChanged, [this](ui::Control&) { LogSwitchClicked(); });
    bottomView_->addSubview(logSwitch_);
    debugTextView_ = std::make_shared<ui::TextView>(ui::Rect(0, 0, 320, kContainerHeight - kBottomY));
    debugTextView_->setTag(kDebugTextTag);
    debugTextView_->setHidden(true);
    bottomView_->addSubview(debugTextView_);
}

void ZentravoViewController::beginLoadData() {
    disconnectTime_ = 0;
    countOfBtns_ = 0;
    needLoadBanners_ = true;
    homes_.clear();
    // The exchanges start once the screen shows: sealing their requests (at launch the process's
    // first encryption, with the service's key to decode and the crypto library to set up) is most of
    // what the first screen would otherwise wait for.
    ui::Application::sharedApplication().performAfterScreenUpdate(weak_from_this(), [this] {
        requestHomepageButton();
        banners_->requestBannerAdivew();
    });
    fnd::NotificationCenter::defaultCenter().addObserver(this, "accountConfig", nullptr,
                                                         [this](const fnd::Notification&) { delayLoadCurrentConfig(); });
    wifi_ = &VelantraWifi::shareWifiManager().initWithFile(fnd::Paths::documentPath("state.plist"), this);
    const bool loggedIn = wifi_->connected();
    switchConnectButton(!loggedIn).setEnabled(loggedIn);
    const bool roamingOn = InstanceObject::RoamingDisableInt() != 0;
    if (!wifi_->isApConnected() && !(roamingOn && wifi_->isRoamingApConnected()))
        velantraWifiDidChangeStatusMessage(kNoHotspotText);
}

bool ZentravoViewController::isVisiable() const {
    return isViewLoaded() && const_cast<ZentravoViewController*>(this)->view()->window() != nullptr;
}

fnd::Value::Array ZentravoViewController::bannersArray() const {
    return banners_ ? banners_->bannersArray() : fnd::Value::Array();
}

std::shared_ptr<CycleScrollView> ZentravoViewController::adScrollView() const {
    return banners_ ? banners_->adScrollView() : nullptr;
}

int ZentravoViewController::pendingDownloads() const {
    return downloads_.pending() + (banners_ ? banners_->pendingDownloads() : 0);
}

void ZentravoViewController::reloadBannerViewIfNotLoaded() {
    onMainNow([this] {
        if (needLoadBanners_ && banners_ && banners_->reloadImages()) needLoadBanners_ = false;
    });
}

void ZentravoViewController::onMainLater(std::function<void(ZentravoViewController&)> fn) {
    std::weak_ptr<ui::ViewController> weak = weak_from_this();
    fnd::Thread::performOnMain(
        [weak, fn = std::move(fn)] {
            if (const auto screen = weak.lock()) fn(static_cast<ZentravoViewController&>(*screen));
        },
        false);
}

void ZentravoViewController::onMainNow(const std::function<void()>& fn) {
    if (fnd::Thread::isMainThread()) {
        fn();
        return;
    }
    fnd::Thread::performOnMain(fn, true);
}

void ZentravoViewController::showToast(const std::string& text) {
    const auto toast = WaitView::shareWaitView();
    toast->label()->setText(text);
    toast->showWithTimeInInterval(kToastSeconds);
}

void ZentravoViewController::showAlert(const std::string& message) {
    std::make_shared<ui::AlertView>("提示", message, nullptr, "确定")->show();
}

std::string ZentravoViewController::provinceName(const std::string& sid) const {
    const auto names = ProvinceMapper::sharedManager().provinces();
    const auto found = names.find(sid);
    return found == names.end() ? std::string() : found->second;
}

void ZentravoViewController::startExchange(const std::shared_ptr<HttpUtil>& util, const fnd::URLRequest& request) {
    std::erase_if(exchanges_, [](const std::weak_ptr<HttpUtil>& exchange) { return exchange.expired(); });
    exchanges_.push_back(util);
    util->DoHttpRequest(request, this);
}

// Dial-button faces.

ui::Button& ZentravoViewController::switchConnectButton(bool connectFace) {
    const char* base = connectFace ? "wlan_connect" : "wlan_disconnect";
    dialButton_->setImage(ui::Image::named(std::string(base) + ".png"), ui::ControlState::Normal);
    dialButton_->setImage(ui::Image::named(std::string(base) + "_d.png"), ui::ControlState::Disabled);
    dialButton_->setImage(ui::Image::named(std::string(base) + "_p.png"), ui::ControlState::Highlighted);
    if (connectFace) {
        locationListBtn_->setHidden(false);
        accountListBtn_->setHidden(false);
        // Without a known home area the label goes empty.
        locationLabel_->setText(userLocation_ ? provinceName(*userLocation_) : std::string());
        accountTextField_->setEnabled(true);
        passwordTextField_->setEnabled(true);
    } else {
        locationListBtn_->setHidden(true);
        passwordBtn_->setHidden(true);
        accountListBtn_->setHidden(true);
        accountTextField_->setEnabled(false);
        passwordTextField_->setEnabled(false);
    }
    // The connect face after the disconnect face: the login the screen showed has ended, whichever
    // way it ended (a logoff at either kind of hotspot, the watch, a failed probe). The fields then
    // show the current account as they do after a logoff, the dynamic-password button with them.
    const bool loginEnded = connectFace && showsLogin_;
    showsLogin_ = !connectFace;
    if (loginEnded) loadCurrentConfig();
    return *dialButton_;
}

bool ZentravoViewController::loginIsUp() {
    return VelantraWifi::shareWifiManager().connected() || RoamingManager::shardInstance().connected();
}

void ZentravoViewController::changeDailButton(bool connectFace) {
    switchConnectButton(connectFace);
}

void ZentravoViewController::velantraDailButtonStateChanged(bool enabled) {
    dialButton_->setEnabled(enabled);
}

// Status strip.

void ZentravoViewController::velantraWifiDidChangeStatusView(int look) {
    onMainNow([this, look] {
        if (look == VelantraWifi::kStatusBusy) {
            statuesView_->setBackgroundColor(kReadyStrip);
            statusImage_->setImage(nullptr);
            statusLabel_->setTextColor(kReadyText);
            return;
        }
        const char* icon = look == VelantraWifi::kStatusSuccess ? kSuccessIcon : kFailureIcon;
        if (hasImageNamed(*statusImage_, icon)) return;
        const bool success = look == VelantraWifi::kStatusSuccess;
        statuesView_->setBackgroundColor(success ? kReadyStrip : kFailureStrip);
        statusImage_->setImage(ui::Image::named(icon));
        statusLabel_->setTextColor(success ? kReadyText : kFailureText);
    });
}

void ZentravoViewController::velantraWifiDidChangeStatusMessage(const std::string& text) {
    onMainLater([text](ZentravoViewController& screen) { screen.velantraWifiDidChangeStatusMessageDo(text); });
}

void ZentravoViewController::velantraWifiDidChangeStatusMessageDo(const std::string& text) {
    const bool newText = statusLabel_->text() != text;
    if (statusLabel_->alpha() == 0 && newText) popStatusLabel();
    // A close belongs to the success text that asked for it: a text that replaces it (a login
    // refused soon after a logoff, a link lost soon after a login) stays until a text of its own
    // replaces it in turn.
    if (newText) fnd::DelayedPerform::cancelPreviousPerformRequests(this, "closeStatusLabel");
    statusLabel_->setText(text);
    if (contains(text, "正在")) {
        indicatorView_->setHidden(false);
        indicatorView_->startAnimating();
    } else {
        indicatorView_->stopAnimating();
        indicatorView_->setHidden(true);
    }
    if (contains(text, "成功连接") || contains(text, "成功断开"))
        fnd::DelayedPerform::performAfterDelay(this, "closeStatusLabel", kStatusCloseDelay, [this] { closeStatusLabel(); });
}

void ZentravoViewController::popStatusLabel() {
    const double shift = statuesView_->frame().height() - 1;
    ui::View::animate(
        kStatusAnimationDuration,
        [this, shift] {
            statusLabel_->setAlpha(0.8);
            statuesView_->setAlpha(0.8);
            ui::Rect frame = containerView_->frame();
            frame.origin.y += shift;
            containerView_->setFrame(frame);
        },
        [weak = weak_from_this()](bool) {
            const auto screen = weak.lock();
            if (!screen) return;
            auto& self = static_cast<ZentravoViewController&>(*screen);
            self.statusLabel_->setAlpha(1.0);
            self.statuesView_->setAlpha(1.0);
        });
}

void ZentravoViewController::closeStatusLabel() {
    if (statusLabel_->alpha() != 1) return;
    const double shift = statuesView_->frame().height() - 1;
    ui::View::animate(kStatusAnimationDuration, [this, shift] {
        statuesView_->setAlpha(0);
        statusImage_->setImage(nullptr);
        statusLabel_->setAlpha(0);
        ui::Rect frame = containerView_->frame();
        frame.origin.y -= shift;
        containerView_->setFrame(frame);
    });
}

void ZentravoViewController::velantraWifiDidDebugMessage(const std::string& text) {
    onMainNow([this, text] {
        auto* debug = dynamic_cast<ui::TextView*>(view()->viewWithTag(kDebugTextTag));
        if (debug == nullptr) return;
        debug->setText(debug->text().empty() ? text : debug->text() + "\r\n" + text);
    });
}

void ZentravoViewController::LogSwitchClicked() {
    if (!wifi_ || !wifi_->logEnabled()) return;
    if (ui::View* debug = view()->viewWithTag(kDebugTextTag)) debug->setHidden(!debug->isHidden());
}

// Wi-Fi and login state.

void ZentravoViewController::velantraWifiDidWifiStateChanged(int state) {
    onMainLater([state](ZentravoViewController& screen) { screen.velantraWifiDidWifiStateChangedDo(state); });
}

void ZentravoViewController::velantraWifiDidWifiStateChangedDo(int state) {
    dialButton_->setEnabled(state == VelantraWifi::kWifiOnHotspot);
}

void ZentravoViewController::velantraWifiDidLoginStateChanged(int state) {
    onMainLater([state](ZentravoViewController& screen) { screen.velantraWifiDidLoginStateChangedDo(state); });
}

void ZentravoViewController::velantraWifiDidLoginStateChangedDo(int state) {
    const bool roamingOn = InstanceObject::RoamingDisableInt() != 0;
    if (state == VelantraWifi::kLoginOnline) {
        if (wifi_->isApConnected()) {
            const auto& name = wifi_->username();
            if (wifi_->timeLeft() < 0 && name && ProvinceMapper::IsMobile(*name))
                locationLabel_->setText(wifi_->getLoginTimeString());
            // A login found already open (the probe passes) may name no account: the fields then keep
            // the current account they show.
            if (const auto account = wifi_->getLoginAccountString(); account && !account->empty()) {
                accountTextField_->setText(*account);
                passwordTextField_->setText(wifi_->getLoginPasswordString().value_or(std::string()));
            }
            wifi_->saveState();
            velantraWifiDidChangeStatusMessage(kOnlineText);
            velantraWifiDidChangeStatusView(VelantraWifi::kStatusSuccess);
            if (accountNotKept_) tellLoginNotKept();
        } else if (roamingOn && RoamingManager::shardInstance().currentSSIDisRoaming()) {
            RoamingManager& roaming = RoamingManager::shardInstance();
            if (roaming.timeLeft() < 0) locationLabel_->setText(roaming.getLoginTimeString());
            velantraWifiDidChangeStatusMessage(kOnlineText);
            velantraWifiDidChangeStatusView(VelantraWifi::kStatusSuccess);
            roaming.saveState();
        }
        return;
    }
    if (wifi_->connected()) {
        wifi_->resetVelantraWifiState();
    } else if (roamingOn && RoamingManager::shardInstance().connected()) {
        RoamingManager::shardInstance().resetVelantraRoamingState();
    } else {
        return;
    }
    switchConnectButton(true);
    wifi_->refreshWifiState();
    velantraWifiDidChangeStatusMessage(kDroppedText);
    velantraWifiDidChangeStatusView(VelantraWifi::kStatusFailure);
}

void ZentravoViewController::switchConnectButtonOnMainThread(bool connectFace) {
    onMainLater([connectFace](ZentravoViewController& screen) { screen.changeDailButton(connectFace); });
}

void ZentravoViewController::velantraDailButtonStateChangedOnMainthread(bool enabled) {
    onMainLater([enabled](ZentravoViewController& screen) { screen.velantraDailButtonStateChanged(enabled); });
}

// Alerts.

void ZentravoViewController::showAccountViewController() {
    onMainNow([this] {
        const auto current = AccountConfigUtil::GetConfig();
        const std::string name =
            current ? AccountConfigUtil::GetUsernameFromConfig(*current).value_or(std::string()) : std::string();
        std::string message;
        if (ProvinceMapper::IsTimeCard(name)) {
            message = "请再次确认帐号密码，或者拨打" + fnd::Settings::shared().stringOr("service.hotline", "") +
                      "查询帐号有效期及剩余时长。";
        } else if (ProvinceMapper::IsMobile(name)) {
            message = "密码错误，请确认手机号和密码，或重新获取动态密码。";
        } else {
            message = "您的帐号或密码可能错误，请重新确认。";
        }
        ui::AlertViewDelegate* listener = this;
        auto alert = std::make_shared<ui::AlertView>("帐号登录失败", message, listener, "确定");
        alert->setTag(kAccountAlertTag);
        alert->show();
    });
}

void ZentravoViewController::velantraWifiDidFailToKeepLogin() {
    onMainLater([](ZentravoViewController& screen) { screen.tellLoginNotKept(); });
}

void ZentravoViewController::tellLoginNotKept() {
    accountNotKept_ = false;
    showAlert(kLoginNotKeptText);
}

void ZentravoViewController::showAlertViewOnZentravoView(const std::string& text, bool shouldProceed) {
    onMainNow([this, text, shouldProceed] {
        if (shouldProceed) {
            ui::AlertViewDelegate* listener = this;
            auto alert = std::make_shared<ui::AlertView>("提示", text, listener, "确定");
            alert->setTag(kProceedAlertTag);
            alert->show();
            return;
        }
        if (presentedViewController() != nullptr) return;
        showAlert(text);
    });
}

void ZentravoViewController::alertViewClickedButtonAtIndex(ui::AlertView& alertView, int) {
    if (alertView.tag() == kProceedAlertTag) velantraWifiDidLoginStateChanged(VelantraWifi::kLoginOffline);
}
