#pragma once

#include "ActivityIndicatorView.h"
#include "Button.h"
#include "Label.h"
#include "ViewController.h"
#include "WebView.h"
#include "WebViewDelegate.h"

#include <memory>
#include <optional>
#include <string>

// The pushed-message screen "消息中心": the text of a remote notification and, below it, the web
// page whose address came with it. Presented modally in a navigation controller of its own; the
// Cancel item closes it. While the page loads a loading view shows; a failed load shows a failure
// view whose "重新加载" button loads the page again. Only http and https addresses are loaded: any
// other address (a file, a script, an application's scheme) shows the failure view at once, and so
// does a page that redirects to a local file (the web view refuses it). The
// loading view's spinner and "正在加载..." show only while a page loads: without an address the
// screen stays in its loading state, showing the message over an empty loading view.
class PushedNotificationViewController : public ui::ViewController, private ui::WebViewDelegate {
public:
    PushedNotificationViewController();
    ~PushedNotificationViewController() override;
    std::string className() const override { return "PushedNotificationViewController"; }

    const std::optional<std::string>& message() const { return message_; }
    void setMessage(std::optional<std::string> message) { message_ = std::move(message); }
    const std::optional<std::string>& url() const { return url_; }
    void setUrl(std::optional<std::string> url) { url_ = std::move(url); }

    const ui::LabelPtr& messageLabel() const { return messageLabel_; }
    const ui::WebViewPtr& webview() const { return webview_; }
    const ui::ViewPtr& failedView() const { return failedView_; }
    const ui::ViewPtr& loadingView() const { return loadingView_; }
    const std::shared_ptr<ui::ActivityIndicatorView>& activityView() const { return activityView_; }

    void loadView() override;
    void viewDidLoad() override;

    // Dismisses the screen without animation.
    void cancel();
    // Loads the page again after a failure.
    void refreash();

private:
    // Starts loading url() when it is an http or https address (the activity indicator on); any
    // other address shows the failure view. Without an address nothing happens.
    void loadPage();
    void showFailure();
    // The spinner and the loading text of the loading view.
    void showLoadingIndicator(bool shown);

    void webViewDidFinishLoad(ui::WebView& webView) override;
    void webViewDidFailLoadWithError(ui::WebView& webView, const ui::WebError& error) override;

    std::optional<std::string> message_;
    std::optional<std::string> url_;
    ui::LabelPtr messageLabel_;
    ui::WebViewPtr webview_;
    ui::ViewPtr failedView_;
    ui::ViewPtr loadingView_;
    std::shared_ptr<ui::ActivityIndicatorView> activityView_;
    ui::LabelPtr loadingText_;
};
