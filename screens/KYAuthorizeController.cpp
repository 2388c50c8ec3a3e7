/*
 * Runs an authorise page in a web view and checks each navigation it is about to start against the
 * registered redirect. viewDidLoad must run before anything loads, because it creates the web view
 * and activity indicator that the later calls use without checking. viewWillAppear starts the
 * authorise address. The start, finish and fail callbacks drive the indicator.
 * webViewShouldStartLoadWithRequest turns the redirect into either a code for the delegate or a
 * pop of the screen.
 */
#include "KYAuthorizeController.h"

#include "ActivityIndicatorView.h"
#include "KYAuthorizeDelegate.h"
#include "NavigationBar.h"
#include "NavigationController.h"
#include "URLComponents.h"
#include "URLRequest.h"
#include "WaitView.h"
#include "WebError.h"
#include "WebView.h"

namespace {

constexpr const char* kFailureText = "网络无连接，请检查您的网络!";

}  // namespace

KYAuthorizeController::KYAuthorizeController() = default;

KYAuthorizeController::~KYAuthorizeController() {
    if (webView_) webView_->setDelegate(nullptr);
}

// Query and fragment are not compared, so the redirect matches whatever query it carries; an
// address that either side cannot parse never matches, and its load goes ahead.
bool KYAuthorizeController::isRedirect(const std::string& url, const std::string& redirectURI) {
    const auto page = fnd::URLComponents::parse(url);
    const auto registered = fnd::URLComponents::parse(redirectURI);
    if (!page || !registered) return false;
    return page->scheme() == registered->scheme() && page->host() == registered->host() &&
           page->port() == registered->port() && page->path() == registered->path();
}

void KYAuthorizeController::viewDidLoad() {
    if (ui::NavigationController* navigation = navigationController()) navigation->navigationBar().setTranslucent(false);
    webView_ = std::make_shared<ui::WebView>(view()->bounds());
    webView_->setScalesPageToFit(true);
    webView_->setDelegate(this);
    view()->addSubview(webView_);
    indicatorView_ = std::make_shared<ui::ActivityIndicatorView>(ui::ActivityIndicatorView::Style::Gray);
    indicatorView_->setCenter(view()->center());
    view()->addSubview(indicatorView_);
}

void KYAuthorizeController::viewWillAppear(bool animated) {
    BaseViewController::viewWillAppear(animated);
    // Runs on every appearance, so coming back to this screen loads the authorise address afresh.
    if (shareType_ == 1) loadRequestWithURL(authorizeURL_);
}

void KYAuthorizeController::loadRequestWithURL(const std::string& url) {
    // Bypasses any locally cached copy and gives up after kTimeout.
    webView_->loadRequest(fnd::URLRequest(url, fnd::URLRequest::CachePolicy::ReloadIgnoringLocalCacheData, kTimeout));
}

void KYAuthorizeController::backAction() {
    if (ui::NavigationController* navigation = navigationController()) navigation->popViewControllerAnimated(true);
}

bool KYAuthorizeController::webViewShouldStartLoadWithRequest(ui::WebView&, const fnd::URLRequest& request,
                                                             ui::WebNavigationType) {
    // Every navigation that is not the redirect, and every navigation under another share type, is
    // let through untouched.
    if (shareType_ != 1 || !isRedirect(request.url(), redirectURI_)) return true;
    // isRedirect has already parsed this same address successfully, so this parse cannot fail.
    const auto answer = fnd::URLComponents::parse(request.url());
    const auto code = answer->queryValue("code");
    // An absent or empty code, or either error key present even next to a code, pops the screen;
    // in both branches the redirect load itself is refused.
    if (!code || code->empty() || answer->queryValue("error") || answer->queryValue("error_code")) {
        backAction();
        return false;
    }
    // This branch does not pop the screen; it only hands the code over.
    if (delegate_) delegate_->didReceiveAuthorizeCode(*code);
    return false;
}

void KYAuthorizeController::webViewDidStartLoad(ui::WebView&) {
    indicatorView_->startAnimating();
}

void KYAuthorizeController::webViewDidFinishLoad(ui::WebView&) {
    indicatorView_->stopAnimating();
}

void KYAuthorizeController::webViewDidFailLoadWithError(ui::WebView&, const ui::WebError& error) {
    // The indicator stops on every failure, including the ones ignored below.
    indicatorView_->stopAnimating();
    // The refused redirect and a load replaced by another are no failures of the page.
    if (error.code == ui::WebError::kFrameLoadInterrupted && error.domain == ui::WebError::kWebKitErrorDomain) return;
    if (error.code == ui::WebError::cancelled().code && error.domain == ui::WebError::cancelled().domain) return;
    showFailureToast();
}

void KYAuthorizeController::showFailureToast() {
    // A toast left from an earlier failure is found by kToastTag and shown again with the text, so
    // repeated failures reuse one toast.
    if (auto* toast = dynamic_cast<WaitView*>(view()->viewWithTag(kToastTag))) {
        toast->label()->setText(kFailureText);
        toast->showWithTimeInInterval(3);
        return;
    }
    auto toast = std::make_shared<WaitView>(kFailureText);
    toast->setTag(kToastTag);
    // Added hidden, then shown through showWithTimeInInterval just like the reused toast.
    toast->setHidden(true);
    view()->addSubview(toast);
    toast->showWithTimeInInterval(3);
}
