#pragma once

#include "AlertViewDelegate.h"
#include "Button.h"
#include "HttpUtilDelegate.h"
#include "Label.h"
#include "ProgressHUD.h"
#include "TableViewController.h"
#include "Value.h"
#include "TaskGroup.h"

#include <memory>
#include <optional>
#include <string>

class HttpUtil;
class SecondsCountdown;

// The third tab "获取": the time cards for sale on the payment service ("GetCardsForTivoroIOSService",
// shown in the reverse of the reply's order) below a first row that offers the daily free card and
// counts down to the next one. A chosen card goes to the purchase confirmation. An empty shop asks
// again each time it comes on screen; after every list it asks the payment service, in silence, for
// the card of a payment-client order kept for recovery, then offers to recover an App Store
// purchase that was paid for but never delivered.
class CardListViewController : public ui::TableViewController,
                               private HttpUtilDelegate,
                               private ui::AlertViewDelegate {
public:
    static constexpr const char* kListAction = "getList";
    static constexpr int kListTimeout = 30;
    static constexpr double kToastSeconds = 3;
    static constexpr int kRecoverTag = 995;
    static constexpr int kRecoverAttempts = 5;

    CardListViewController();
    ~CardListViewController() override;
    std::string className() const override { return "CardListViewController"; }

    // The products shown, first row first.
    const fnd::Value::Array& products() const { return products_; }
    const std::optional<std::string>& tokenStr() const { return tokenStr_; }
    int recoverNum() const { return recoverNum_; }
    bool isTimering() const;
    bool isVisiable();
    const ui::ProgressHUDPtr& progressHud() const { return progressHud_; }
    int pendingDownloads() const { return downloads_.pending(); }
    // The free-card row's button, its countdown text and its "今天已赠送" label (once the row is built).
    const std::shared_ptr<ui::Button>& songButton() const { return songButton_; }
    const std::shared_ptr<ui::Label>& songCountdown() const { return songCountdown_; }
    const std::shared_ptr<ui::Label>& givenLabel() const { return givenLabel_; }

    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    void viewDidDisappear(bool animated) override;

    void getTimeCardList();
    void song();
    void sheduleTimer();

private:
    void showCardList(const fnd::Value::Array& list);
    void loadLastTransation();
    void dropRenewRecord();
    void showOverlay(const std::string& text);
    void removeOverlay();
    void setSongState(bool given, const std::optional<std::string>& countdown);
    void setcardcellImage(int row);
    std::shared_ptr<ui::TableViewCell> freeCardCell();
    std::shared_ptr<ui::TableViewCell> productCell(int row);

    void httputilDidFinishLoading(HttpUtil& util) override;
    void httputilDidfailed(HttpUtil& util) override;
    void alertViewDidDismissWithButtonIndex(ui::AlertView& alertView, int buttonIndex) override;

    int tableViewNumberOfRowsInSection(ui::TableView& tableView, int section) override;
    std::shared_ptr<ui::TableViewCell> tableViewCellForRowAtIndexPath(ui::TableView& tableView,
                                                                      ui::IndexPath indexPath) override;
    double tableViewHeightForRowAtIndexPath(ui::TableView& tableView, ui::IndexPath indexPath) override;
    std::string tableViewTitleForHeaderInSection(ui::TableView& tableView, int section) override;
    std::string tableViewTitleForFooterInSection(ui::TableView& tableView, int section) override;
    double tableViewHeightForHeaderInSection(ui::TableView& tableView, int section) override;
    void tableViewDidSelectRowAtIndexPath(ui::TableView& tableView, ui::IndexPath indexPath) override;

    std::shared_ptr<HttpUtil> httputil_;
    fnd::Value::Array products_;
    int numberOfRows_ = 0;
    std::optional<std::string> tokenStr_;
    int recoverNum_ = kRecoverAttempts;
    // The awaited payment-client order an earlier process left, which the load could not keep for
    // recovery while another kept order waited; empty when there was none.
    std::string orderLeftAtLoad_;
    bool isRequesting_ = false;
    bool shouldReload_ = false;
    ui::ProgressHUDPtr progressHud_;
    std::unique_ptr<SecondsCountdown> countdown_;
    std::shared_ptr<ui::Button> songButton_;
    std::shared_ptr<ui::Label> songCountdown_;
    std::shared_ptr<ui::Label> givenLabel_;
    fnd::TaskGroup downloads_;
};
