#pragma once

#include "AlertViewDelegate.h"
#include "BaseViewController.h"
#include "CheckBoxView.h"
#include "HttpUtilDelegate.h"
#include "ProgressHUD.h"
#include "ProgressHUDDelegate.h"
#include "TableViewDataSource.h"
#include "TableViewDelegate.h"
#include "TextField.h"
#include "TextFieldDelegate.h"
#include "TimeCardForFreeManagerDelegate.h"
#include "UIKeyboardViewControllerDelegate.h"
#include "Value.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace fnd {
class Timer;
}

class HttpUtil;
class TimeCardBuy;
class UIKeyboardViewController;
class VelantraWifi;

// "确认购买": the card the shop handed over, the phone number the card is bought for and the way of
// paying. Buying gets a token when the shop gave none (up to TimeCardForFreeManager::kTokenTries "AuthenService") and a
// payment-service order ("CreateOrderNumberForIOSService") under the overlay "正在申请购买...",
// without holding the screen up, writes the order as the purchase in progress (in which the receipt
// of the last card stored, TimeCardForFreeManager::kStoredReceiptKey, stays) and pays in the App
// Store (CBStore) or through the payment client (the order signed by "SignForIOSService", then
// TimeCardBuy). No road to pay gets an order whose record could not be written: the person is told
// that the device's storage refused it instead; nor is a new order taken while the order the
// payment client was handed cannot be kept for recovery, and the person is told to launch again.
// On the operator's hotspot without a login it first offers the free ten-minute card, logs it on
// and resumes the purchase once online. The card itself arrives through the time-card manager;
// "successDownload" closes the screen as its back button does, the points bar shown again over the
// shop.
class ConfirmBuyViewController : public BaseViewController,
                                 private ui::TableViewDataSource,
                                 private ui::TableViewDelegate,
                                 private ui::TextFieldDelegate,
                                 private ui::AlertViewDelegate,
                                 private ui::ProgressHUDDelegate,
                                 private HttpUtilDelegate,
                                 private TimeCardForFreeManagerDelegate,
                                 public UIKeyboardViewControllerDelegate {
public:
    static constexpr const char* kTokenAction = "getToken";
    static constexpr const char* kOrderAction = "createOrder";
    static constexpr const char* kSignAction = "signOrderid";
    static constexpr int kOrderTimeout = 45;
    static constexpr int kSignTimeout = 30;
    static constexpr int kFreeCardTag = 990;
    static constexpr int kSignRetryTag = 992;
    static constexpr int kAlipayBoxTag = 1001;
    static constexpr int kAppStoreBoxTag = 1002;
    // Checks of the free-card login watch, one a second.
    static constexpr int kLoginChecks = 45;
    static constexpr double kLoginDelay = 2;

    ConfirmBuyViewController();
    ~ConfirmBuyViewController() override;
    std::string className() const override { return "ConfirmBuyViewController"; }

    void setTokenStr(std::optional<std::string> token) { tokenStr_ = std::move(token); }
    void setCardidInAppstore(std::optional<std::string> identifier) { cardidInAppstore_ = std::move(identifier); }
    void setCardamountidInServices(std::string cardType) { cardamountidInServices_ = std::move(cardType); }
    void setCarddescription(std::string description) { carddescription_ = std::move(description); }
    void setValidetime(std::string validity) { validetime_ = std::move(validity); }
    void setType(int type) { type_ = type; }
    const std::optional<std::string>& tokenStr() const { return tokenStr_; }
    const std::optional<std::string>& cardidInAppstore() const { return cardidInAppstore_; }
    const std::string& cardamountidInServices() const { return cardamountidInServices_; }
    int type() const { return type_; }

    ui::TableView& tableView() { return *mTableView_; }
    const ui::TextFieldPtr& userInput() const { return mUserInput_; }
    const ui::ProgressHUDPtr& progressHud() const { return progressHud_; }
    // The checks left in the running free-card login watch; -1 outside a watch.
    int loginCountdown() const { return countnum_; }
    // Whether a tap of "开始购买" still waits for its token or its order.
    bool isOrdering() const { return ordering_; }

    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void backAction() override;

    void beginToBuy();
    void jumpToWeb();

private:
    void buyWithProductidInAppstore(const std::string& productIdentifier);
    void buyWithOrderid(const std::string& orderId, const std::string& phone);
    bool offerFreeCard();
    void signWithOrderId(const std::string& orderId, const std::string& phone);
    void signPendingOrder();
    void restartPurchase();
    bool handToClient(fnd::Value record);
    void requestToken();
    void tokenAnswered(const std::optional<std::string>& token);
    void createOrder();
    void orderAnswered(int status, std::string_view body);
    void signAnswered(HttpUtil& util);
    void timerFireMethod();
    void stopTimer();
    void checkBoxViewChangedState(ui::CheckBoxView& changed);
    std::string prefilledPhone() const;
    std::shared_ptr<ui::View> buyFooter();

    void showOverlay(const std::string& text, bool cancellable);
    void removeOverlay();
    void observe();

    void loginwithFreeAccount(const std::string& account, const std::string& password) override;
    void failedForGetFreeCard(const std::optional<std::string>& text) override;
    void httputilDidFinishLoading(HttpUtil& util) override;
    void httputilDidfailed(HttpUtil& util) override;
    void hudDidCancel(ui::ProgressHUD& hud) override;
    void alertViewClickedButtonAtIndex(ui::AlertView& alertView, int buttonIndex) override;
    bool textFieldShouldReturn(ui::TextField& textField) override;

    int numberOfSectionsInTableView(ui::TableView& tableView) override;
    int tableViewNumberOfRowsInSection(ui::TableView& tableView, int section) override;
    std::shared_ptr<ui::TableViewCell> tableViewCellForRowAtIndexPath(ui::TableView& tableView,
                                                                      ui::IndexPath indexPath) override;
    std::string tableViewTitleForHeaderInSection(ui::TableView& tableView, int section) override;
    double tableViewHeightForHeaderInSection(ui::TableView& tableView, int section) override;
    double tableViewHeightForFooterInSection(ui::TableView& tableView, int section) override;
    std::shared_ptr<ui::View> tableViewViewForFooterInSection(ui::TableView& tableView, int section) override;

    std::optional<std::string> tokenStr_;
    std::optional<std::string> cardidInAppstore_;
    std::string cardamountidInServices_;
    std::string carddescription_;
    std::string validetime_;
    int type_ = 0;

    std::shared_ptr<HttpUtil> httputil_;
    std::shared_ptr<ui::TableView> mTableView_;
    ui::TextFieldPtr mUserInput_;
    std::shared_ptr<ui::CheckBoxView> alipayBox_;
    std::shared_ptr<ui::CheckBoxView> appStoreBox_;
    std::string mUserLabel_;
    std::string mTypeLabel_;
    double mLabelWidth_ = 0;
    VelantraWifi* wifi_ = nullptr;
    std::unique_ptr<TimeCardBuy> buy_;
    std::shared_ptr<fnd::Timer> timer_;
    std::shared_ptr<fnd::Timer> loginDelay_;
    int countnum_ = -1;
    bool ordering_ = false;
    int tokenTries_ = 0;
    std::string phone_;
    std::string transationId_;
    ui::ProgressHUDPtr progressHud_;
    std::unique_ptr<UIKeyboardViewController> keyBoardController_;
};
