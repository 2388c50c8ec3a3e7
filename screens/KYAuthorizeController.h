#pragma once

#include "BaseViewController.h"
#include "WebViewDelegate.h"

#include <memory>
#include <optional>
#include <string>

namespace ui {
class ActivityIndicatorView;
class WebView;
}

class KYAuthorizeDelegate;

// The microblog authorise page: shows the service's authorise address in a web view and catches
// the redirect that carries the authorisation code. Only a navigation to the registered redirect
// address itself (same scheme, host, port and path) is read, and that load is refused so that the
// redirect address is never fetched; its "code" query value goes to the delegate, while a refusal
// ("error" or "error_code", 21330 when the person declined) closes the page without an exchange.
// Any other address loads as the page asks. With a share type other than 1 the page loads nothing
// and lets every navigation through.
class KYAuthorizeController : public BaseViewController, private ui::WebViewDelegate {
public:
    static constexpr int kToastTag = 210;
    static constexpr double kTimeout = 15;

    KYAuthorizeController();
    ~KYAuthorizeController() override;
    std::string className() const override { return "KYAuthorizeController"; }

    // Not owned.
    KYAuthorizeDelegate* delegate() const { return delegate_; }
    void setDelegate(KYAuthorizeDelegate* delegate) { delegate_ = delegate; }
    const std::string& authorizeURL() const { return authorizeURL_; }
    void setAuthorizeURL(std::string url) { authorizeURL_ = std::move(url); }
    const std::string& redirectURI() const { return redirectURI_; }
    void setRedirectURI(std::string uri) { redirectURI_ = std::move(uri); }
    int shareType() const { return shareType_; }
    void setShareType(int type) { shareType_ = type; }
    const std::shared_ptr<ui::WebView>& webView() const { return webView_; }

    // Whether `url` is the redirect address `redirectURI` (scheme, host, port and path alike).
    static bool isRedirect(const std::string& url, const std::string& redirectURI);

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void loadRequestWithURL(const std::string& url);
    void backAction() override;

private:
    bool webViewShouldStartLoadWithRequest(ui::WebView& webView, const fnd::URLRequest& request,
                                           ui::WebNavigationType navigationType) override;
    void webViewDidStartLoad(ui::WebView& webView) override;
    void webViewDidFinishLoad(ui::WebView& webView) override;
    void webViewDidFailLoadWithError(ui::WebView& webView, const ui::WebError& error) override;
    void showFailureToast();

    KYAuthorizeDelegate* delegate_ = nullptr;
    std::string authorizeURL_;
    std::string redirectURI_;
    int shareType_ = 0;
    std::shared_ptr<ui::WebView> webView_;
    std::shared_ptr<ui::ActivityIndicatorView> indicatorView_;
};
