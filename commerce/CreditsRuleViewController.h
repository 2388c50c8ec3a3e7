#pragma once

#include "ActivityIndicatorView.h"
#include "AlertViewDelegate.h"
#include "BaseViewController.h"
#include "NotificationCenter.h"
#include "ProgressHUD.h"
#include "TipsViewDelegate.h"
#include "WebView.h"
#include "WebViewDelegate.h"

#include <memory>
#include <optional>
#include <string>

namespace fnd {
class Timer;
}
class VelantraWifi;
class TipsView;

// The activity web page screen: a page of the service or of its partners, given by address (none:
// the points help page). Lottery pages ("type=lottery" in the address) and free-zone pages receive
// the "info" parameter with an access code and the client's identity. A free-zone page opened on the
// hotspot without a login first waits for the free card that the opener asked for, logs on with it
// (up to 45 one-second checks) and, when the person leaves, logs off again (up to 15 checks) and
// forgets the current account.
//
// Pages talk back through "zivuduzade:" addresses carrying a URL-encoded JSON object ("account" and
// "pwd", "phone", "sumpoints"). Only pages on an allow-listed host (ActivityPageAddress) are heard,
// and only they receive the identity parameter. Timers and observers stop when the screen goes.
class CreditsRuleViewController : public BaseViewController,
                                  private ui::WebViewDelegate,
                                  private ui::AlertViewDelegate,
                                  private TipsViewDelegate {
public:
    static constexpr const char* kBridgeScheme = "zivuduzade";
    static constexpr int kLoginChecks = 45;
    static constexpr int kLogoffChecks = 15;
    static constexpr int kCellularAlertTag = 201;

    CreditsRuleViewController();
    ~CreditsRuleViewController() override;
    std::string className() const override { return "CreditsRuleViewController"; }

    // The page address (nothing: the points help page); after loading, the address with the info
    // parameter for lottery and free-zone pages.
    const std::optional<std::string>& url() const { return url_; }
    void setUrl(std::optional<std::string> url) { url_ = std::move(url); }
    bool isLocal() const { return isLocal_; }
    void setIsLocal(bool isLocal) { isLocal_ = isLocal; }
    // The title given by the opener; when empty, the page's own title is shown.
    const std::string& activetitle() const { return activetitle_; }
    void setActivetitle(std::string title) { activetitle_ = std::move(title); }
    // "freezone" or empty.
    const std::string& surfingtype() const { return surfingtype_; }
    void setSurfingtype(std::string type) { surfingtype_ = std::move(type); }

    const std::shared_ptr<ui::WebView>& webview() const { return webview_; }
    const std::shared_ptr<ui::ActivityIndicatorView>& indicatorView() const { return indicatorView_; }
    // The overlay of a login or logoff wait; null when none shows.
    const ui::ProgressHUDPtr& progressHud() const { return progressHud_; }
    // Remaining checks of the running wait; -1 when none runs.
    int countnum() const { return countnum_; }
    bool movieSongSuccess() const { return movieSongSuccess_; }

    void viewDidLoad() override;
    void viewWillDisappear(bool animated) override;
    // Back in the page history; else, after a free-card login, the logoff; else pops the screen.
    void backAction() override;

    void requestURL();
    void reloadBtn();

private:
    bool isFreeZone() const { return surfingtype_ == "freezone"; }
    void doLoginWifi(const fnd::Notification& notification);
    void timerFireMethod();
    void timerFireMethodSecond();
    void getCardFailed();
    void doLogout();
    void popScreen();
    void showOverlay(const std::string& text);
    void removeOverlay();
    // Stops the wait's timer and a login not yet started.
    void stopTimer();
    // Ends a login or logoff watch: its timer stopped, no count left, the overlay gone.
    void endWatch();
    // Ends a watch that ran out: also clears the title and stops the indicator.
    void giveUpWatch();
    void failToLoadCreditsRule();
    void runBridge(const std::string& decodedAddress);

    bool webViewShouldStartLoadWithRequest(ui::WebView& webView, const fnd::URLRequest& request,
                                           ui::WebNavigationType navigationType) override;
    void webViewDidStartLoad(ui::WebView& webView) override;
    void webViewDidFinishLoad(ui::WebView& webView) override;
    void webViewDidFailLoadWithError(ui::WebView& webView, const ui::WebError& error) override;
    void alertViewClickedButtonAtIndex(ui::AlertView& alertView, int buttonIndex) override;
    void dismissTipsView(TipsView& tipsView) override;

    std::optional<std::string> url_;
    bool isLocal_ = false;
    std::string activetitle_;
    std::string surfingtype_;
    std::shared_ptr<ui::WebView> webview_;
    std::shared_ptr<ui::ActivityIndicatorView> indicatorView_;
    std::shared_ptr<fnd::Timer> timer_;
    // The login two seconds after the free card arrived.
    std::shared_ptr<fnd::Timer> loginDelay_;
    int countnum_ = -1;
    VelantraWifi* wifi_ = nullptr;
    ui::ProgressHUDPtr progressHud_;
    std::shared_ptr<TipsView> tipsView_;
    bool movieSongSuccess_ = false;
    bool observing_ = false;
};
