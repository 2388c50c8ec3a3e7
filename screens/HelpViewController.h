#pragma once

#include "BaseViewController.h"
#include "WebView.h"
#include "WebViewDelegate.h"

#include <cstdint>
#include <memory>
#include <string>

// The help screen "帮助": the bundle's "help.html" in a web view. After the help page's first
// finished load the bundle's script "qiehuan.txt" runs once in it. A clicked link is not followed in
// place: the same address is loaded again with the page scaled to fit. Every load other than a
// history step counts in webviewStacks(), so the script runs only while the help page is the one
// load counted.
class HelpViewController : public BaseViewController, private ui::WebViewDelegate {
public:
    HelpViewController();
    ~HelpViewController() override;
    std::string className() const override { return "HelpViewController"; }

    const ui::WebViewPtr& webView() const { return webView_; }
    // Loads counted beyond the help page; -1 before the first.
    std::int32_t webviewStacks() const { return webviewStacks_; }

    void loadView() override;
    void backAction() override;
    // One step back in the page history, or closing the screen when there is none.
    void cancel();
    // Pushes the about screen.
    void doAbout();

private:
    bool webViewShouldStartLoadWithRequest(ui::WebView& webView, const fnd::URLRequest& request,
                                           ui::WebNavigationType navigationType) override;
    void webViewDidFinishLoad(ui::WebView& webView) override;

    ui::WebViewPtr webView_;
    std::int32_t webviewStacks_ = -1;
};
