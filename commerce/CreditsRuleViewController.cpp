#include "CreditsRuleViewController.h"

#include "NavigationController.h"
#include "NotificationCenter.h"
#include "URLRequest.h"

CreditsRuleViewController::CreditsRuleViewController() = default;

void CreditsRuleViewController::viewDidLoad() {
    view()->setBackgroundColor(ui::Color::rgb(237, 240, 246));
    setTitle(activetitle_);
    webview_ = std::make_shared<ui::WebView>(view()->bounds());
    webview_->setScalesPageToFit(true);
    view()->addSubview(webview_);
    if (url_ && !url_->empty()) webview_->loadRequest(fnd::URLRequest(*url_));
}

void CreditsRuleViewController::backAction() {
    ui::NavigationController* navigation = navigationController();
    if (navigation == nullptr) {
        BaseViewController::backAction();
        return;
    }
    if (navigation->viewControllers().size() == 2) fnd::NotificationCenter::defaultCenter().post("showrootnavbar");
    navigation->popViewControllerAnimated(true);
}
