#include "PushedNotificationViewController.h"

#include "Application.h"
#include "BarButtonItem.h"
#include "Device.h"
#include "Log.h"
#include "NavigationBar.h"
#include "NavigationController.h"
#include "RectEdge.h"
#include "ScreenStyle.h"
#include "URLRequest.h"
#include "WebAddress.h"

namespace {

constexpr double kWebTop = 40;

ui::Application& application() {
    return ui::Application::sharedApplication();
}

}  // namespace

PushedNotificationViewController::PushedNotificationViewController() {
    setTitle("消息中心");
    navigationItem().setLeftBarButtonItem(
        std::make_shared<ui::BarButtonItem>(ui::BarButtonItem::SystemItem::Cancel, [this](ui::BarButtonItem&) { cancel(); }));
}

PushedNotificationViewController::~PushedNotificationViewController() {
    if (webview_) webview_->setDelegate(nullptr);
}

void PushedNotificationViewController::loadView() {
    const double height = screen_style::contentHeight();
    auto root = std::make_shared<ui::View>(ui::Rect(0, 0, 320, height));
    setView(root);

    messageLabel_ = std::make_shared<ui::Label>(ui::Rect(10, 0, 300, kWebTop));
    messageLabel_->setNumberOfLines(2);
    messageLabel_->setFont(ui::Font::systemFontOfSize(14));
    root->addSubview(messageLabel_);

    webview_ = std::make_shared<ui::WebView>();
    root->addSubview(webview_);

    const ui::Rect below(0, kWebTop, 320, height - kWebTop);
    loadingView_ = std::make_shared<ui::View>(below);
    activityView_ = std::make_shared<ui::ActivityIndicatorView>(ui::ActivityIndicatorView::Style::Gray);
    activityView_->setCenter({160, 100});
    loadingView_->addSubview(activityView_);
    loadingText_ = std::make_shared<ui::Label>(ui::Rect(0, 120, 320, 30));
    loadingText_->setText("正在加载...");
    loadingText_->setTextAlignment(ui::TextAlignment::Center);
    loadingText_->setHidden(true);
    loadingView_->addSubview(loadingText_);
    root->addSubview(loadingView_);

    failedView_ = std::make_shared<ui::View>(below);
    auto failedText = std::make_shared<ui::Label>(ui::Rect(0, 80, 320, 30));
    failedText->setText("页面加载失败");
    failedText->setTextAlignment(ui::TextAlignment::Center);
    failedView_->addSubview(failedText);
    auto retry = std::make_shared<ui::Button>(ui::Rect(110, 120, 100, 36), ui::Button::Type::RoundedRect);
    retry->setTitle("重新加载", ui::ControlState::Normal);
    retry->setAccessibilityIdentifier("refreash");
    retry->addTarget(ui::ControlEvent::TouchUpInside, [this](ui::Control&) { refreash(); });
    failedView_->addSubview(retry);
    root->addSubview(failedView_);
}

void PushedNotificationViewController::viewDidLoad() {
    // An opaque bar, as on the other content screens: the message lies below it, not under it.
    if (ui::Device::currentDevice().systemVersionNumber() >= 7) {
        setEdgesForExtendedLayout(ui::RectEdge::None);
        if (ui::NavigationController* navigation = navigationController()) {
            navigation->navigationBar().setTranslucent(false);
            navigation->navigationBar().setBarTintColor(screen_style::accent());
        }
    }
    const ui::Color background = screen_style::background();
    view()->setBackgroundColor(background);
    messageLabel_->setBackgroundColor(background);
    failedView_->setBackgroundColor(background);
    loadingView_->setBackgroundColor(background);
    if (message_) messageLabel_->setText(*message_);
    failedView_->setHidden(true);
    webview_->setHidden(true);
    loadingView_->setHidden(false);
    webview_->setFrame(ui::Rect(0, kWebTop, 320, ui::Screen::mainScreen().isFourInch() ? 464 : 376));
    loadPage();
}

void PushedNotificationViewController::loadPage() {
    if (!url_) return;
    if (!ui::WebAddress::isNetworkAddress(*url_)) {
        fnd::Log::warning("pushed message: the address is not a web page, not loaded");
        showFailure();
        return;
    }
    webview_->setDelegate(this);
    showLoadingIndicator(true);
    webview_->loadRequest(fnd::URLRequest(*url_));
    application().setNetworkActivityIndicatorVisible(true);
}

void PushedNotificationViewController::showLoadingIndicator(bool shown) {
    loadingText_->setHidden(!shown);
    if (shown) {
        activityView_->startAnimating();
    } else {
        activityView_->stopAnimating();
    }
}

void PushedNotificationViewController::showFailure() {
    showLoadingIndicator(false);
    failedView_->setHidden(false);
    loadingView_->setHidden(true);
    webview_->setHidden(true);
    application().setNetworkActivityIndicatorVisible(false);
}

void PushedNotificationViewController::cancel() {
    dismissViewControllerAnimated(false);
}

void PushedNotificationViewController::refreash() {
    webview_->setHidden(true);
    failedView_->setHidden(true);
    loadingView_->setHidden(false);
    loadPage();
}

void PushedNotificationViewController::webViewDidFinishLoad(ui::WebView&) {
    showLoadingIndicator(false);
    failedView_->setHidden(true);
    loadingView_->setHidden(true);
    webview_->setHidden(false);
    application().setNetworkActivityIndicatorVisible(false);
}

void PushedNotificationViewController::webViewDidFailLoadWithError(ui::WebView&, const ui::WebError&) {
    showFailure();
}
