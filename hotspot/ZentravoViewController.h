#pragma once

#include "AccountNumberLookup.h"
#include "AlertViewDelegate.h"
#include "Button.h"
#include "CityViewControllerDelegate.h"
#include "GetPasswordDelegate.h"
#include "HttpUtilDelegate.h"
#include "ImageView.h"
#include "Label.h"
#include "PopoverListViewDataSource.h"
#include "PopoverListViewDelegate.h"
#include "RoamingManagerDelegate.h"
#include "ScrollView.h"
#include "TextField.h"
#include "TextFieldDelegate.h"
#include "Value.h"
#include "VelantraWifiDelegate.h"
#include "ViewController.h"
#include "ZentravoViewControllerDelegate.h"
#include "TaskGroup.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace fnd {
class Timer;
class URLRequest;
}
namespace ui {
class ActivityIndicatorView;
class ProgressHUD;
class Switch;
class TextView;
}

class BannerCarousel;
class Capi;
class CycleScrollView;
class GetPassword;
class HttpUtil;
class VelantraWifi;

// The connection tab "连接": the account and password fields with the stored-account drop-down and
// the home-area picker, the dial button that logs the device on to or off the operator's hotspot,
// the status strip, the dynamic-password button, the home items and the banner carousel. It sets
// up the shared hotspot login (as its delegate) and watches the login once a second with a timer
// of the main loop. Its home-area lookups and image downloads are tasks of the shared worker pool
// in groups it owns: they are cancelled with it, and a result that comes later is dropped.
//
// The five delegate callbacks of status text, Wi-Fi state, login state, dial-button face and
// dial-button enabling are handed to the main thread without waiting; the others run on the main
// thread as they come (a call from another thread is handed over and waited for).
//
// Deployment settings: "operator.hotline", "service.hotline", "hotspot.offerWallAppId",
// "hotspot.offerWallAppSecret", "hotspot.adPublisherKey", "hotspot.offerWallAppKey".
class ZentravoViewController : public ui::ViewController,
                               public VelantraWifiDelegate,
                               public RoamingManagerDelegate,
                               private GetPasswordDelegate,
                               private HttpUtilDelegate,
                               public CityViewControllerDelegate,
                               private ui::PopoverListViewDataSource,
                               private ui::PopoverListViewDelegate,
                               private ui::AlertViewDelegate,
                               private ui::TextFieldDelegate {
public:
    // Tags.
    static constexpr int kDialButtonTag = 1;
    static constexpr int kDebugTextTag = 2012;
    static constexpr int kDefaultHomeStripTag = 555;
    static constexpr int kBannerPlaceholderTag = 666;
    static constexpr int kHomeButtonTag = 100;
    static constexpr int kHomeTitleTag = 200;
    static constexpr int kAccountAlertTag = 988;
    static constexpr int kProceedAlertTag = 991;

    static constexpr double kStatusCloseDelay = 6;
    static constexpr double kStatusAnimationDuration = 0.8;
    static constexpr double kToastSeconds = 3;
    static constexpr int kPasswordCountdown = 15;

    ZentravoViewController();
    ~ZentravoViewController() override;
    std::string className() const override { return "ZentravoViewController"; }

    ZentravoViewControllerDelegate* delegate() const { return delegate_; }
    // Not owned.
    void setDelegate(ZentravoViewControllerDelegate* delegate) { delegate_ = delegate; }

    void viewDidLoad() override;
    bool shouldAutorotateToInterfaceOrientation(ui::InterfaceOrientation orientation) override;

    // Outlets.
    const std::shared_ptr<ui::ScrollView>& bgView() const { return bgView_; }
    const std::shared_ptr<ui::TextField>& accountTextField() const { return accountTextField_; }
    const std::shared_ptr<ui::TextField>& passwordTextField() const { return passwordTextField_; }
    const std::shared_ptr<ui::Label>& locationLabel() const { return locationLabel_; }
    const std::shared_ptr<ui::Button>& passwordBtn() const { return passwordBtn_; }
    const std::shared_ptr<ui::Button>& accountListBtn() const { return accountListBtn_; }
    const std::shared_ptr<ui::Button>& locationListBtn() const { return locationListBtn_; }
    const std::shared_ptr<ui::Label>& statusLabel() const { return statusLabel_; }
    const std::shared_ptr<ui::ImageView>& statusImage() const { return statusImage_; }
    const std::shared_ptr<ui::View>& statuesView() const { return statuesView_; }
    const std::shared_ptr<ui::View>& containerView() const { return containerView_; }
    const std::shared_ptr<ui::View>& bottomView() const { return bottomView_; }
    const std::shared_ptr<ui::ActivityIndicatorView>& indicatorView() const { return indicatorView_; }
    const std::shared_ptr<ui::Button>& dialButton() const { return dialButton_; }
    const std::optional<std::string>& userLocation() const { return userLocation_; }
    int countOfBtns() const { return countOfBtns_; }
    const fnd::Value::Array& homes() const { return homes_; }
    // The banner carousel over the placeholder; made when the view loads.
    const std::shared_ptr<BannerCarousel>& banners() const { return banners_; }
    fnd::Value::Array bannersArray() const;
    std::shared_ptr<CycleScrollView> adScrollView() const;
    const std::shared_ptr<ui::ProgressHUD>& progressHud() const { return progressHud_; }
    int disconnectTime() const { return disconnectTime_; }
    // Whether the one-second watch has started.
    bool isWatching() const;
    // Image downloads (home items and banners) whose tasks have not ended yet, or whose pictures
    // have not been handed to the screen.
    int pendingDownloads() const;
    // Home-area lookups of the account field whose answers have not been applied yet.
    int pendingLookups() const { return numberLookup_.pending(); }

    // Dial button (tag 1).
    void DailClicked();
    // Sets the dial button's face (true: connect) and returns the button. The connect face that
    // follows the disconnect face ends the login the screen showed: the account fields are filled
    // from the current account again (loadCurrentConfig).
    ui::Button& switchConnectButton(bool connectFace);
    void changeDailButton(bool connectFace);
    void velantraDailButtonStateChanged(bool enabled);
    bool isVisiable() const;

    // Status strip.
    void velantraWifiDidChangeStatusMessageDo(const std::string& text);
    void velantraWifiDidWifiStateChangedDo(int state);
    void velantraWifiDidLoginStateChangedDo(int state);
    void popStatusLabel();
    void closeStatusLabel();
    void LogSwitchClicked();

    // Account fields, stored accounts and home area. An edit of the account that is looked up
    // empties the password field; the lookup's answer leaves the password alone. While a login at
    // the operator's hotspot is up, the fields' reload changes nothing: they show the login's
    // account. While a roaming login is up, the reload shows the current account (which an account
    // switch may have changed) in the disabled fields, with its home area in the label (until the
    // watch's next tick shows the login's time there) and the dynamic-password button as its number
    // asks. While either login is up, a lookup's answer changes nothing.
    void loadCurrentConfig();
    void delayLoadCurrentConfig();
    void NameChanged();
    void NameEditEnd();
    void NameChangedOnMainThread(const std::optional<fnd::Value>& province);
    void account();
    void chooseLocation();
    void cityViewControllerDidSelecton(CityViewController& picker) override;

    // Dynamic password.
    void fetchcode();
    void timerFireMethod();
    void showGetPasswordAlert(const std::string& message) override;
    void cancelTimer() override;

    // Home items and offer walls.
    void requestHomepageButton();
    void loadDefaultHomepageButtons();
    void loadHomepageButtons();
    void clickDefault(int index);
    void click(int index);
    void changeNoticeBtnImage();
    void beginSong();
    void endSong();
    void setHomeBtnImage(int index);

    // The one-second watch.
    void timerEventDo();

    // VelantraWifiDelegate (and the six RoamingManagerDelegate shares).
    void velantraWifiDidChangeStatusView(int look) override;
    void velantraWifiDidChangeStatusMessage(const std::string& text) override;
    void velantraWifiDidDebugMessage(const std::string& text) override;
    void velantraWifiDidWifiStateChanged(int state) override;
    void velantraWifiDidLoginStateChanged(int state) override;
    void showAccountViewController() override;
    void switchConnectButtonOnMainThread(bool connectFace) override;
    void velantraDailButtonStateChangedOnMainthread(bool enabled) override;
    void showAlertViewOnZentravoView(const std::string& text, bool shouldProceed) override;
    void reloadBannerViewIfNotLoaded() override;
    void velantraWifiDidFailToKeepLogin() override;

private:

    // Set-up.
    void loadOtherView();
    void beginLoadData();
    void buildStatusStrip();
    void buildAccountArea();
    void buildBottomArea();
    void startTimerThread();

    // Runs `fn` on the main thread later, if the screen still exists then.
    void onMainLater(std::function<void(ZentravoViewController&)> fn);
    // Runs `fn` now on the main thread, handing it over and waiting when called elsewhere.
    void onMainNow(const std::function<void()>& fn);
    void showToast(const std::string& text);
    static void showAlert(const std::string& message);
    std::string provinceName(const std::string& sid) const;
    // Whether a login at the operator's hotspot or a roaming login is up.
    static bool loginIsUp();
    // The dynamic-password button for the account text, as the province map classifies it.
    void applyPasswordButtonRule(const std::string& account);
    void startExchange(const std::shared_ptr<HttpUtil>& util, const fnd::URLRequest& request);
    // Tells the person that the login up may not be restored after a restart: once per login, as
    // the login reports what it could not keep once (kLoginNotKeptText).
    void tellLoginNotKept();

    // Home-item parts.
    std::shared_ptr<ui::View> makeHomeStrip(int tag);
    void addHomeItem(ui::View& strip, int index, double x, const std::string& title, const std::string& summary,
                     const std::optional<ui::Color>& color, bool builtIn);
    void downloadHomeIcon(int index, const std::string& address);
    void openOfferWall(int code);
    void requestDailyCard();

    // Account parts.
    void alertViewClickedButtonAtIndex(ui::AlertView& alertView, int buttonIndex) override;
    bool textFieldShouldReturn(ui::TextField& textField) override;
    void textFieldDidBeginEditing(ui::TextField& textField) override;
    int popoverListViewNumberOfRowsInSection(ui::PopoverListView& popoverListView, int section) override;
    std::shared_ptr<ui::TableViewCell> popoverListViewCellForIndexPath(ui::PopoverListView& popoverListView,
                                                                       ui::IndexPath indexPath) override;
    double popoverListViewHeightForRowAtIndexPath(ui::PopoverListView& popoverListView,
                                                  ui::IndexPath indexPath) override;
    void popoverListViewDidSelectIndexPath(ui::PopoverListView& popoverListView, ui::IndexPath indexPath) override;
    void httputilDidFinishLoading(HttpUtil& util) override;
    void homePageAnswered(HttpUtil& util);

    ZentravoViewControllerDelegate* delegate_ = nullptr;
    VelantraWifi* wifi_ = nullptr;

    std::shared_ptr<ui::ScrollView> bgView_;
    std::shared_ptr<ui::TextField> accountTextField_;
    std::shared_ptr<ui::TextField> passwordTextField_;
    std::shared_ptr<ui::Label> locationLabel_;
    std::shared_ptr<ui::Button> passwordBtn_;
    std::shared_ptr<ui::Button> accountListBtn_;
    std::shared_ptr<ui::Button> locationListBtn_;
    std::shared_ptr<ui::Label> statusLabel_;
    std::shared_ptr<ui::ImageView> statusImage_;
    std::shared_ptr<ui::View> statuesView_;
    std::shared_ptr<ui::View> containerView_;
    std::shared_ptr<ui::View> bottomView_;
    std::shared_ptr<ui::ActivityIndicatorView> indicatorView_;
    std::shared_ptr<ui::Button> dialButton_;
    std::shared_ptr<ui::Switch> logSwitch_;
    std::shared_ptr<ui::TextView> debugTextView_;

    std::optional<std::string> selectedAccount_;
    std::optional<std::string> selectedPassword_;
    fnd::Value selectedAccountModifi_;
    std::optional<std::string> userLocation_;

    int disconnectTime_ = 0;
    // Consecutive watch ticks with a portal login up, and with no login up.
    int onlineTicks_ = 0;
    int offlineTicks_ = 0;
    std::shared_ptr<fnd::Timer> watchTimer_;
    // The home-area lookups of the account field; they end with the screen.
    AccountNumberLookup numberLookup_{
        [this](const std::optional<fnd::Value>& province) { NameChangedOnMainThread(province); }};

    fnd::Value::Array mulArray_;
    int selectIndexRow_ = -1;
    std::shared_ptr<ui::PopoverListView> accountList_;

    std::shared_ptr<fnd::Timer> timer_;
    int count_ = -1;
    std::unique_ptr<GetPassword> gp_;

    std::unique_ptr<Capi> home_capi_;
    int countOfBtns_ = 0;
    fnd::Value::Array homes_;
    std::shared_ptr<BannerCarousel> banners_;
    std::shared_ptr<ui::ProgressHUD> progressHud_;
    bool needLoadBanners_ = true;

    // Image downloads (home items).
    fnd::TaskGroup downloads_;
    // The exchanges started by the screen, ended when it goes.
    std::vector<std::weak_ptr<HttpUtil>> exchanges_;
    bool roamingDelegateSet_ = false;
    // Whether the dial button shows its disconnect face, that of a login up.
    bool showsLogin_ = false;
    // The account the dial button stored could not be written: told when its login is up, unless
    // the login tells it first.
    bool accountNotKept_ = false;
};
