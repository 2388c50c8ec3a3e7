/*
 * Shows the bundled help page in a web view and, as that view's delegate, counts the loads it
 * starts. loadView must run first: it creates the web view, resets the count to -1 and starts the
 * first load. Loads that are neither history steps nor link clicks raise the count, and cancel
 * lowers it on each step back. webViewDidFinishLoad runs the bundled script only while the count
 * is 0.
 */
#include "HelpViewController.h"

#include "AboutViewController.h"
#include "Bundle.h"
#include "FileManager.h"
#include "Log.h"
#include "NavigationController.h"
#include "ScreenStyle.h"
#include "URLRequest.h"

HelpViewController::HelpViewController() {
    setTitle("帮助");
}

// The web view holds this controller as its delegate, so that link is cut before the controller
// goes away.
HelpViewController::~HelpViewController() {
    if (webView_) {
        webView_->setDelegate(nullptr);
        webView_->removeFromSuperview();
    }
}

void HelpViewController::loadView() {
    const ui::Rect frame(0, 0, 320, screen_style::contentHeight());
    // The root view and the web view get the same white, opaque, resizable setup.
    const auto configure = [](ui::View& view) {
        view.setBackgroundColor(ui::Color::whiteColor());
        view.setOpaque(true);
        view.setAutoresizingMask(ui::Autoresizing::FlexibleWidth | ui::Autoresizing::FlexibleHeight);
        view.setAutoresizesSubviews(true);
        view.setClipsToBounds(false);
        view.setUserInteractionEnabled(true);
    };
    auto root = std::make_shared<ui::View>(frame);
    configure(*root);
    setView(root);

    webView_ = std::make_shared<ui::WebView>(frame);
    configure(*webView_);
    webView_->setMultipleTouchEnabled(true);
    webView_->setScalesPageToFit(false);
    // The web view asks its delegate about a load as it starts: the help page is the first one counted.
    webView_->setDelegate(this);
    // Reset before the load starts, so the help page's own start lifts the count to 0.
    webviewStacks_ = -1;
    if (const auto page = fnd::Bundle::main().pathForResource("help", "html")) {
        webView_->loadFileURL("file://" + *page, fnd::Bundle::main().path());
    } else {
        fnd::Log::error("help: the bundle has no help.html");
    }
    root->addSubview(webView_);
}

void HelpViewController::backAction() {
    if (ui::NavigationController* navigation = navigationController()) navigation->popViewControllerAnimated(true);
}

void HelpViewController::cancel() {
    // With no history the screen itself closes; otherwise the count is lowered by hand, since
    // history loads are not counted.
    if (!webView_->canGoBack()) {
        dismissViewControllerAnimated(true);
        return;
    }
    // Stepping back from count 1 to 0 returns to the help page, so scaling is turned off again;
    // its finished load then sees 0 and runs the script again.
    if (webviewStacks_ == 1) webView_->setScalesPageToFit(false);
    --webviewStacks_;
    webView_->goBack();
}

void HelpViewController::doAbout() {
    if (ui::NavigationController* navigation = navigationController())
        navigation->pushViewController(std::make_shared<AboutViewController>(), true);
}

bool HelpViewController::webViewShouldStartLoadWithRequest(ui::WebView& webView, const fnd::URLRequest& request,
                                                           ui::WebNavigationType navigationType) {
    switch (navigationType) {
    case ui::WebNavigationType::BackForward:
        return true;
    case ui::WebNavigationType::LinkClicked:
        // The click is refused and the same address is loaded afresh with scaling on; that new
        // load comes back through this method under its own navigation type.
        webView.setScalesPageToFit(true);
        webView.loadRequest(fnd::URLRequest(request.url()));
        return false;
    default:
        ++webviewStacks_;
        return true;
    }
}

void HelpViewController::webViewDidFinishLoad(ui::WebView& webView) {
    // A script that cannot be read is logged with the reader's error text, and nothing runs.
    if (webviewStacks_ != 0) return;
    const auto path = fnd::Bundle::main().pathForResource("qiehuan", "txt");
    std::string error;
    const auto script = path ? fnd::FileManager::readFile(*path, &error) : std::nullopt;
    if (!script) {
        fnd::Log::error("help: the page script qiehuan.txt could not be read " + error);
        return;
    }
    webView.stringByEvaluatingJavaScriptFromString(*script);
}
