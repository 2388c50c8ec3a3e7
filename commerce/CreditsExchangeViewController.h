#pragma once

#include "AlertViewDelegate.h"
#include "Capi.h"
#include "HttpUtilDelegate.h"
#include "ImageView.h"
#include "Label.h"
#include "PointsExchangeRecord.h"
#include "ProgressHUD.h"
#include "ProgressHUDDelegate.h"
#include "TableViewController.h"
#include "TaskGroup.h"

#include <memory>
#include <optional>
#include <string>

class HttpUtil;

// The points exchange "兑换列表": the time cards the service sells for points ("point.good") and
// the exchange of the balance for one of them ("point.pay"). An exchanged card is stored as a login
// account in the account list and the new balance is stored and shown. Presented modally inside a
// navigation controller of its own.
//
// Cancelling the exchange overlay only stops the waiting: a card the service issued meanwhile is
// still stored, since its points are spent.
//
// An exchange is recorded before its request is sent (PointsExchangeRecord; one that cannot be
// recorded is not sent, and the person hears that the device's storage refused it), and the
// record goes the way PointsExchangeOutcome says: the card issued is stored, a refusal removes it,
// and an exchange whose answer is not read (a failure, a time-out, an answer that cannot be read,
// leaving the screen while it is awaited) is told of. Another exchange waits until the service
// has answered the one under way. A process that ends while an exchange is awaited leaves its
// record to the next launch (PointsExchangeOutcome::resume).
class CreditsExchangeViewController : public ui::TableViewController,
                                      private HttpUtilDelegate,
                                      private ui::AlertViewDelegate,
                                      private ui::ProgressHUDDelegate {
public:
    static constexpr const char* kListAction = "getgoodList";
    static constexpr const char* kExchangeAction = "exchange";
    static constexpr int kConfirmTag = 301;

    CreditsExchangeViewController();
    ~CreditsExchangeViewController() override;
    std::string className() const override { return "CreditsExchangeViewController"; }

    int numberofCredits() const { return numberofCredits_; }
    void setNumberofCredits(int credits) { numberofCredits_ = credits; }
    const std::optional<std::string>& userID() const { return userID_; }
    void setUserID(std::optional<std::string> phone) { userID_ = std::move(phone); }
    const fnd::Value::Array& goodList() const { return goodList_; }
    // The balance shown beside the title; empty before a list arrived.
    std::string badgeText() const { return badgeLabel_ ? badgeLabel_->text() : std::string(); }
    const ui::ProgressHUDPtr& progressHud() const { return progressHud_; }
    int pendingDownloads() const { return downloads_.pending(); }

    void viewDidLoad() override;
    void viewWillDisappear(bool animated) override;

    void requestCreditCardList(const std::optional<std::string>& phone);
    // A row's exchange button.
    void tapExchange(int row);
    // Posts "showrootnavbar", asks the points client for the bound phone's balance again and
    // dismisses the screen's navigation controller.
    void backAction();

private:
    void showList(const fnd::Value& reply);
    void exchangeAnswered(HttpUtil& util);
    void storeCard(PointsExchangeRecord record, const fnd::Value& reply);
    // The exchange awaited, which leaves the screen's hands.
    PointsExchangeRecord takeExchange();
    void removeOverlay();
    void showPicture(int row);

    void httputilDidFinishLoading(HttpUtil& util) override;
    void httputilDidfailed(HttpUtil& util) override;
    void alertViewClickedButtonAtIndex(ui::AlertView& alertView, int buttonIndex) override;
    void hudDidCancel(ui::ProgressHUD& hud) override;

    int tableViewNumberOfRowsInSection(ui::TableView& tableView, int section) override;
    std::shared_ptr<ui::TableViewCell> tableViewCellForRowAtIndexPath(ui::TableView& tableView,
                                                                      ui::IndexPath indexPath) override;
    double tableViewHeightForRowAtIndexPath(ui::TableView& tableView, ui::IndexPath indexPath) override;
    double tableViewHeightForHeaderInSection(ui::TableView& tableView, int section) override;
    void tableViewDidSelectRowAtIndexPath(ui::TableView& tableView, ui::IndexPath indexPath) override;

    int numberofCredits_ = 0;
    std::optional<std::string> userID_;
    std::shared_ptr<HttpUtil> httputil_;
    std::shared_ptr<HttpUtil> httputil2_;
    std::unique_ptr<Capi> capi_;
    std::unique_ptr<Capi> exchangeCapi_;
    fnd::Value::Array goodList_;
    int numberofRows_ = 0;
    int selectRow_ = -1;
    std::shared_ptr<ui::ImageView> imageView_;
    ui::ProgressHUDPtr progressHud_;
    // The exchange under way, from its record's write until its answer or failure.
    std::optional<PointsExchangeRecord> exchange_;
    // The person cancelled the overlay of the exchange under way: a refusal is not told.
    bool exchangeCancelled_ = false;
    std::shared_ptr<ui::Label> badgeLabel_;
    fnd::TaskGroup downloads_;
};
