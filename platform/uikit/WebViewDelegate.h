#pragma once

#include "URLRequest.h"
#include "WebError.h"

namespace ui {

class WebView;

// How a web view came to load a request (the phone's UIWebViewNavigationType).
enum class WebNavigationType { LinkClicked, FormSubmitted, BackForward, Reload, FormResubmitted, Other };

// Decides and hears a web view's loads (the phone's UIWebViewDelegate); every method is optional.
class WebViewDelegate {
public:
    virtual ~WebViewDelegate() = default;
    virtual bool webViewShouldStartLoadWithRequest(WebView& webView, const fnd::URLRequest& request,
                                                   WebNavigationType navigationType) {
        (void)webView, (void)request, (void)navigationType;
        return true;
    }
    virtual void webViewDidStartLoad(WebView& webView) { (void)webView; }
    virtual void webViewDidFinishLoad(WebView& webView) { (void)webView; }
    virtual void webViewDidFailLoadWithError(WebView& webView, const WebError& error) { (void)webView, (void)error; }
};

}  // namespace ui
