/*
 * Shows one web page in a WebView and, for free-zone pages opened on the hotspot before login,
 * wraps it in a Wi-Fi login and logoff. viewDidLoad picks one of three paths: load at once through
 * requestURL, ask about cellular data and let alertViewClickedButtonAtIndex decide, or wait for
 * the notices handled by doLoginWifi and getCardFailed. The login and logoff waits share one
 * polling timer and the countnum_ counter, which endWatch and giveUpWatch reset. Messages from the
 * page reach runBridge through webViewShouldStartLoadWithRequest. The destructor stops the timers
 * and observers whose callbacks capture this.
 */
#include "CreditsRuleViewController.h"

#include "LoginAccountUtil.h"
#include "AccountConfigUtil.h"
#include "ActivityPageAddress.h"
#include "AlertView.h"
#include "Application.h"
#include "InstanceObject.h"
#include "InternetReachability.h"
#include "Json.h"
#include "KeyedArchive.h"
#include "Log.h"
#include "NetFailedView.h"
#include "NavigationController.h"
#include "PercentEncoding.h"
#include "PointsAccount.h"
#include "ProvinceMapper.h"
#include "Reachability.h"
#include "Timer.h"
#include "TipsView.h"
#include "URLError.h"
#include "VelantraWifi.h"

#include <cctype>

namespace {

constexpr const char* kHelpTitle = "如何获取时长豆";
constexpr double kPageTimeout = 30;
constexpr double kLoginDelay = 2;

// rfind starting at position 0 can only match at index 0, so this is a prefix test that never
// scans the rest of the text.
bool startsWith(const std::string& text, const std::string& prefix) {
    return text.rfind(prefix, 0) == 0;
}

std::string schemeOf(const std::string& url) {
    const std::size_t colon = url.find(':');
    if (colon == std::string::npos) return {};
    std::string scheme = url.substr(0, colon);
    for (char& c : scheme) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return scheme;
}

}  // namespace

CreditsRuleViewController::CreditsRuleViewController() = default;

// The timer callbacks and the notification observers capture this, so they must stop before the
// object goes. The delegates are cleared so that views outliving the screen do not call back into
// it.
CreditsRuleViewController::~CreditsRuleViewController() {
    stopTimer();
    fnd::NotificationCenter::defaultCenter().removeObserver(this);
    if (webview_) webview_->setDelegate(nullptr);
    if (progressHud_) progressHud_->removeFromSuperview();
    if (tipsView_) tipsView_->setDelegate(nullptr);
}

void CreditsRuleViewController::viewDidLoad() {
    movieSongSuccess_ = false;
    view()->setBackgroundColor(ui::Color::rgb(237, 240, 246));
    webview_ = std::make_shared<ui::WebView>(view()->bounds());
    webview_->setScalesPageToFit(true);
    view()->addSubview(webview_);

    // Pages that are not free-zone pages skip the Wi-Fi handling entirely.
    if (!isFreeZone()) {
        requestURL();
        return;
    }
    wifi_ = &VelantraWifi::shareWifiManager();
    // Off the hotspot, or already logged on, there is nothing to wait for. Only a cellular
    // connection gets the prompt first.
    if (!wifi_->isApConnected() || wifi_->connected()) {
        if (InternetReachability::status() == net::Reachability::Status::ViaWWAN) {
            ui::AlertViewDelegate* listener = this;
            auto alert = std::make_shared<ui::AlertView>("提示", "您当前使用蜂窝网络看视频，可能会耗费一定流量，要继续访问吗？",
                                                         listener, "退出", std::vector<std::string>{"继续访问"});
            alert->setTag(kCellularAlertTag);
            alert->show();
        } else {
            requestURL();
        }
        return;
    }
    // On the hotspot without a login, the screen waits for the free card. The page loads only
    // after timerFireMethod sees the connection.
    if (!indicatorView_) {
        indicatorView_ = std::make_shared<ui::ActivityIndicatorView>(ui::ActivityIndicatorView::Style::Gray);
        indicatorView_->setCenter({160, 200});
        view()->addSubview(indicatorView_);
    }
    auto& center = fnd::NotificationCenter::defaultCenter();
    // "getcardfailed" leaves the screen, and "autoLogin" carries the card's credentials. Both
    // observers are removed in the destructor.
    center.addObserver(this, "getcardfailed", nullptr, [this](const fnd::Notification&) { getCardFailed(); });
    center.addObserver(this, "autoLogin", nullptr,
                       [this](const fnd::Notification& notification) { doLoginWifi(notification); });
    showOverlay("正在连接...");
}

void CreditsRuleViewController::viewWillDisappear(bool animated) {
    BaseViewController::viewWillDisappear(animated);
    // The failure view's retry closure captures this, so it is taken down before the screen can
    // go.
    NetFailedView::remove(*view());
}

// Loading.

void CreditsRuleViewController::requestURL() {
    // An address set by the opener is shown under the opener's title. Otherwise the help page is
    // shown under the fixed help title.
    if (url_) {
        setTitle(activetitle_);
    } else {
        setTitle(kHelpTitle);
        url_ = ActivityPageAddress::helpPage();
    }
    // The client's identity goes only to the service's and its partners' pages.
    if (ActivityPageAddress::isTrusted(*url_)) {
        // A lottery address already carries a query string, so the parameter is appended with "&".
        // The free-zone branch is reached only for addresses that are not lottery pages.
        if (url_->find("type=lottery") != std::string::npos) {
            url_ = *url_ + "&method=clientReq&info=" +
                   ActivityPageAddress::infoParameter("LOTTERY_KEY", ActivityPageAddress::lotteryCode());
        } else if (isFreeZone()) {
            url_ = *url_ + "?&info=" +
                   ActivityPageAddress::infoParameter("FREEZONE_KEY", ActivityPageAddress::freezoneCode());
        }
    }
    webview_->setDelegate(this);
    // With a network, the request bypasses the local cache and times out after 30 seconds. Without
    // one, it keeps the default cache policy and timeout.
    if (InternetReachability::status() != net::Reachability::Status::NotReachable) {
        fnd::URLRequest request(*url_, fnd::URLRequest::CachePolicy::ReloadIgnoringLocalCacheData);
        request.setTimeoutInterval(kPageTimeout);
        webview_->loadRequest(request);
    } else {
        webview_->loadRequest(fnd::URLRequest(*url_));
    }
    // The paths through viewDidLoad that do not wait never create the indicator, so it is made
    // here on first use.
    if (!indicatorView_) {
        indicatorView_ = std::make_shared<ui::ActivityIndicatorView>(ui::ActivityIndicatorView::Style::Gray);
        indicatorView_->setCenter({160, 200});
        view()->addSubview(indicatorView_);
    }
    indicatorView_->startAnimating();
}

bool CreditsRuleViewController::webViewShouldStartLoadWithRequest(ui::WebView& webView, const fnd::URLRequest& request,
                                                                  ui::WebNavigationType navigationType) {
    (void)navigationType;
    const std::string& address = request.url();
    const std::string scheme = schemeOf(address);
    ui::Application& application = ui::Application::sharedApplication();
    // Any scheme other than http or https that the system can open is handed to the system, and
    // the web view does not load it.
    if (scheme != "http" && scheme != "https" && application.canOpenURL(address)) {
        application.openURL(address);
        return false;
    }
    const auto decoded = fnd::PercentEncoding::decode(address);
    // An address that cannot be percent-decoded is refused rather than loaded.
    if (!decoded) return false;
    // Bridge messages are never loaded as pages. Returning false for them also ends the
    // navigation, which webViewDidFailLoadWithError ignores.
    if (startsWith(*decoded, kBridgeScheme)) {
        // The page that asks is the one shown (or, before any page has loaded, the one loading).
        const std::string& asking = webView.pageURL().empty() ? webView.request().url() : webView.pageURL();
        if (ActivityPageAddress::isTrusted(asking)) {
            runBridge(*decoded);
        } else {
            fnd::Log::warning("activity page: a message from a page off the allow-list was ignored");
        }
        return false;
    }
    return true;
}

void CreditsRuleViewController::webViewDidStartLoad(ui::WebView& webView) {
    (void)webView;
    if (indicatorView_) indicatorView_->startAnimating();
}

void CreditsRuleViewController::webViewDidFinishLoad(ui::WebView& webView) {
    if (indicatorView_) indicatorView_->stopAnimating();
    // The page's own document.title is used only when the opener gave no title.
    if (activetitle_.empty()) setTitle(webView.stringByEvaluatingJavaScriptFromString("document.title"));
}

void CreditsRuleViewController::webViewDidFailLoadWithError(ui::WebView& webView, const ui::WebError& error) {
    (void)webView;
    if (indicatorView_) indicatorView_->stopAnimating();
    // A cancelled load and an interrupted frame load are not treated as failures. A navigation
    // refused in webViewShouldStartLoadWithRequest ends that way.
    if (error.domain == fnd::URLError::kDomain && error.code == fnd::URLError::Cancelled) return;
    if (error.domain == ui::WebError::kWebKitErrorDomain && error.code == ui::WebError::kFrameLoadInterrupted) return;
    // Free-zone pages never show the failure view.
    if (!isFreeZone()) failToLoadCreditsRule();
}

void CreditsRuleViewController::failToLoadCreditsRule() {
    webview_->setHidden(true);
    // The web view is hidden so that the failure picture and its retry button show on the bare
    // background.
    NetFailedView::show(*view(), [this] { reloadBtn(); });
}

void CreditsRuleViewController::reloadBtn() {
    NetFailedView::remove(*view());
    webview_->setHidden(false);
    requestURL();
}

// The page-to-application bridge.

void CreditsRuleViewController::runBridge(const std::string& decodedAddress) {
    // The address was already decoded once. This second decode lets a payload that was encoded
    // twice reach the JSON parser as plain text.
    const auto again = fnd::PercentEncoding::decode(decodedAddress);
    // Drops the first 11 characters: the 10 letters of kBridgeScheme and the character after them.
    // Anything shorter than that is ignored.
    if (!again || again->size() < 11) return;
    const auto message = fnd::Json::parse(again->substr(11));
    if (!message || !message->isDictionary() || message->empty()) return;

    const std::string account = (*message)["account"].stringValue();
    const std::string password = (*message)["pwd"].stringValue();
    // The account is stored only when both the account and the password are non-empty.
    if (!account.empty() && !password.empty()) {
        if (!AccountConfigUtil::storeAccount(AccountConfigUtil::accountRecord(account, password), -1,
                                             "activity page: the page's account"))
            fnd::Log::warning("activity page: the page's account was not stored");
    }
    const std::string phone = (*message)["phone"].stringValue();
    // The balance key depends only on whether a phone number came with the message. It is chosen
    // before the phone is adopted.
    const char* balanceKey = PointsAccount::balanceKey(!phone.empty());
    if (!phone.empty()) LoginAccountUtil::adoptBindPhone(phone);
    // The balance is stored only when the message has a "sumpoints" key, even if that key holds an
    // empty value.
    if (message->contains("sumpoints")) PointsAccount::storeBalance(balanceKey, (*message)["sumpoints"]);
}

// The free-card login wait.

void CreditsRuleViewController::doLoginWifi(const fnd::Notification& notification) {
    const std::string account = notification.userInfo["CFG_UserName"].stringValue();
    const std::string password = notification.userInfo["CFG_Password"].stringValue();
    // Cancels any earlier wait, so a repeated autoLogin notice restarts the checks instead of
    // adding a second timer.
    stopTimer();
    countnum_ = -1;
    timer_ = fnd::Timer::schedule(1, true, [this](fnd::Timer&) { timerFireMethod(); });
    // The credentials are captured by value, because the notice is gone by the time the login runs
    // two seconds later.
    loginDelay_ = fnd::Timer::schedule(kLoginDelay, false, [this, account, password](fnd::Timer&) {
        if (wifi_ != nullptr) wifi_->loginAsyn(account, password);
    });
}

void CreditsRuleViewController::timerFireMethod() {
    // The first tick loads 45. Each later tick decrements and then checks, so ticks 1 to 45 each
    // check the connection once. Tick 46 finds 0 and gives up, about 46 seconds after the card
    // arrived.
    if (countnum_ == -1) countnum_ = kLoginChecks;
    if (countnum_ == 0) {
        giveUpWatch();
        tipsView_ = std::make_shared<TipsView>("系统已免费赠送您十分钟时长卡，请手动连接后畅享网络");
        tipsView_->setDelegate(this);
        tipsView_->show();
        return;
    }
    --countnum_;
    if (wifi_ != nullptr && wifi_->connected()) {
        endWatch();
        // Marks that a login happened, so backAction runs the logoff before leaving.
        movieSongSuccess_ = true;
        requestURL();
    }
}

void CreditsRuleViewController::getCardFailed() {
    if (indicatorView_) indicatorView_->stopAnimating();
    removeOverlay();
    popScreen();
}

void CreditsRuleViewController::dismissTipsView(TipsView& tipsView) {
    tipsView.removeFromSuperview();
    // The view is released only if it is the one this screen holds.
    if (tipsView_.get() == &tipsView) tipsView_.reset();
}

void CreditsRuleViewController::alertViewClickedButtonAtIndex(ui::AlertView& alertView, int buttonIndex) {
    if (alertView.tag() != kCellularAlertTag) return;
    // Button 0 is "退出". It leaves through backAction, which at this point finds no history and no
    // login, so the screen is popped.
    if (buttonIndex == 0) {
        backAction();
    } else {
        requestURL();
    }
}

// Leaving.

void CreditsRuleViewController::backAction() {
    // Page history comes first, so back steps through the page's own navigation before any logoff.
    if (webview_ && webview_->canGoBack()) {
        webview_->goBack();
        return;
    }
    if (isFreeZone() && movieSongSuccess_ && wifi_ != nullptr) {
        // Already disconnected, so there is no logoff to wait for: the account is cleared at once.
        if (!wifi_->connected()) {
            doLogout();
            return;
        }
        showOverlay("正在断开...");
        wifi_->doLogoutAsyn();
        stopTimer();
        countnum_ = -1;
        // Polls once a second. The first tick loads 15, so there are 15 checks, and the 16th tick
        // clears the account anyway.
        timer_ = fnd::Timer::schedule(1, true, [this](fnd::Timer&) { timerFireMethodSecond(); });
        return;
    }
    // Leaving during the free-card wait ends the wait with the screen.
    endWatch();
    popScreen();
}

void CreditsRuleViewController::timerFireMethodSecond() {
    if (countnum_ == -1) countnum_ = kLogoffChecks;
    if (countnum_ == 0) {
        giveUpWatch();
        doLogout();
        return;
    }
    --countnum_;
    if (wifi_ != nullptr && !wifi_->connected()) {
        endWatch();
        doLogout();
    }
}

void CreditsRuleViewController::doLogout() {
    // Writes an empty dictionary over the account data file, which forgets the current account. A
    // failed write is logged and the screen still leaves.
    std::string error;
    if (!fnd::KeyedArchive::archiveRootObject(fnd::Value::dictionary(), AccountConfigUtil::GetDataFileName(), &error))
        fnd::Log::warning("activity page: the current account was not cleared: " + error);
    AccountConfigUtil::updateConfigDic();
    // The config is reloaded before the notice, so observers of "accountConfig" read the emptied
    // account.
    fnd::NotificationCenter::defaultCenter().post("accountConfig");
    popScreen();
}

void CreditsRuleViewController::popScreen() {
    ui::NavigationController* navigation = navigationController();
    if (navigation == nullptr) {
        BaseViewController::backAction();
        return;
    }
    // With two controllers on the stack, this pop returns to the root, which is told to show its
    // bar again.
    if (navigation->viewControllers().size() == 2) fnd::NotificationCenter::defaultCenter().post("showrootnavbar");
    navigation->popViewControllerAnimated(true);
}

void CreditsRuleViewController::showOverlay(const std::string& text) {
    // Removes any earlier overlay first, so at most one overlay shows at a time.
    removeOverlay();
    ui::NavigationController* navigation = navigationController();
    // Hosting on the navigation controller's view lets the overlay cover the navigation bar as
    // well.
    ui::View& host = navigation != nullptr ? *navigation->view() : *view();
    progressHud_ = std::make_shared<ui::ProgressHUD>(host);
    progressHud_->setLabelText(text);
    host.addSubview(progressHud_);
    host.bringSubviewToFront(*progressHud_);
    progressHud_->show(true);
}

void CreditsRuleViewController::removeOverlay() {
    if (!progressHud_) return;
    progressHud_->removeFromSuperview();
    progressHud_.reset();
}

void CreditsRuleViewController::endWatch() {
    stopTimer();
    countnum_ = -1;
    removeOverlay();
}

void CreditsRuleViewController::giveUpWatch() {
    endWatch();
    setTitle("");
    // Also stops the indicator that requestURL or viewDidLoad may have started, because no page
    // will load after the wait gives up.
    if (indicatorView_) indicatorView_->stopAnimating();
}

void CreditsRuleViewController::stopTimer() {
    // Both timers are invalidated before release, so neither a poll nor the delayed login can fire
    // afterwards.
    for (std::shared_ptr<fnd::Timer>* timer : {&timer_, &loginDelay_}) {
        if (!*timer) continue;
        (*timer)->invalidate();
        timer->reset();
    }
}
