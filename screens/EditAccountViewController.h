#pragma once

#include "AccountViewControllerDelegate.h"
#include "AlertViewDelegate.h"
#include "ApInfoDownloaderDelegate.h"
#include "BarButtonItem.h"
#include "BaseViewController.h"
#include "IndexPath.h"
#include "TableView.h"
#include "TableViewDataSource.h"
#include "TableViewDelegate.h"
#include "Value.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

class ApInfoDownloader;

namespace fnd {
class Timer;
}

namespace ui {
class ProgressHUD;
}

// The account list "我的时长卡": every stored login account, the current one marked. A tap makes
// another account current; while the device is logged on to the hotspot that means a logoff, the
// switch, and a login 2.0 seconds later, each watched for 45 one-second ticks under an overlay. A
// roaming login abroad is neither ended nor made again: the switch only marks the new account.
// Accounts are added and edited in the account editor and deleted by swiping (the current one while
// logged on only after a confirmation, and with a logoff). Time-card accounts show the time left on
// the card (trusted, non-gift ones) and its expiry, fetched per row by an ApInfoDownloader and
// cached in the list entries (fresh for 3600 and 86400 seconds, inclusive).
//
// The list and the current account are written through the account store. A figure that arrives
// after the rows moved (a deletion, an edit) is stored only on the account it was asked for.
class EditAccountViewController : public BaseViewController,
                                  private ui::TableViewDataSource,
                                  private ui::TableViewDelegate,
                                  private ui::AlertViewDelegate,
                                  private AccountViewControllerDelegate,
                                  private ApInfoDownloaderDelegate {
public:
    static constexpr int kCountdownTicks = 45;
    static constexpr double kLoginDelay = 2.0;
    static constexpr std::int64_t kTimeLeftFreshness = 3600;
    static constexpr std::int64_t kExpiryFreshness = 86400;
    static constexpr double kToastSeconds = 3;
    static constexpr int kExpireLabelTag = 301;
    static constexpr int kEditButtonTag = 302;
    static constexpr const char* kAddRowText = "+添加帐号";

    EditAccountViewController();
    ~EditAccountViewController() override;
    std::string className() const override { return "EditAccountViewController"; }

    const fnd::Value::Array& mulArray() const { return mulArray_; }
    int selectIndexRow() const { return selectIndexRow_; }
    int countnum() const { return countnum_; }
    ui::TableView& tableView() { return *table_; }
    const std::shared_ptr<ui::ProgressHUD>& progressHud() const { return progressHud_; }
    // The fetcher of a row, if one was made.
    ApInfoDownloader* fetcherForRow(int row) const;
    // The text of a time left ("HH : MM : SS"); nothing for a negative count.
    static std::optional<std::string> getTimeLeftString(int seconds);

    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    // Posts "showrootnavbar" and pops the screen.
    void backAction() override;

    void editBtn();
    void doneBtn();
    // Forgets every cached time left (in memory) and draws the accounts again.
    void refreshBtn();

private:
    struct RowFetch {
        std::unique_ptr<ApInfoDownloader> fetcher;
        // The account each kind of figure was last asked for.
        std::optional<std::string> timeLeftFor;
        std::optional<std::string> expiryFor;
    };
    enum class Countdown { LogoffBeforeSwitch, LoginAfterSwitch, LogoffAfterDelete };

    // Table.
    int numberOfSectionsInTableView(ui::TableView& tableView) override;
    int tableViewNumberOfRowsInSection(ui::TableView& tableView, int section) override;
    std::shared_ptr<ui::TableViewCell> tableViewCellForRowAtIndexPath(ui::TableView& tableView,
                                                                      ui::IndexPath indexPath) override;
    std::string tableViewTitleForHeaderInSection(ui::TableView& tableView, int section) override;
    std::string tableViewTitleForFooterInSection(ui::TableView& tableView, int section) override;
    bool tableViewCanEditRowAtIndexPath(ui::TableView& tableView, ui::IndexPath indexPath) override;
    void tableViewCommitEditingStyle(ui::TableView& tableView, ui::TableViewCell::EditingStyle editingStyle,
                                     ui::IndexPath indexPath) override;
    double tableViewHeightForRowAtIndexPath(ui::TableView& tableView, ui::IndexPath indexPath) override;
    double tableViewHeightForHeaderInSection(ui::TableView& tableView, int section) override;
    void tableViewDidSelectRowAtIndexPath(ui::TableView& tableView, ui::IndexPath indexPath) override;
    std::string tableViewTitleForDeleteConfirmationButtonForRowAtIndexPath(ui::TableView& tableView,
                                                                          ui::IndexPath indexPath) override;

    void alertViewClickedButtonAtIndex(ui::AlertView& alertView, int buttonIndex) override;
    bool removeEditRowAccount(int row, const fnd::Value& record) override;
    void AccountViewControllerDidSaved(AccountViewController& editor) override;
    void appApInfomationDidLoadWithLefttime(const ui::IndexPath& indexPath, int seconds) override;
    void appApInfomationDidLoadWithExpiretime(const ui::IndexPath& indexPath, long seconds) override;

    // The list.
    void loadList();
    void readCurrentAccount();
    void writeList() const;
    bool isAccountRow(ui::IndexPath indexPath) const;
    fnd::Value* recordAt(ui::IndexPath indexPath);
    std::shared_ptr<ui::TableViewCell> accountCell(ui::TableView& tableView, ui::IndexPath indexPath);
    std::shared_ptr<ui::TableViewCell> addCell(ui::TableView& tableView);
    void setEditItemEnabled(bool enabled);
    void showEditControls(bool editing);

    // Choosing, switching, deleting, editing.
    void openEditor(int mode, int row);
    void EditAccount(ui::TableViewCell& cell);
    void makeCurrent(ui::IndexPath indexPath);
    void SwitchAccount(std::optional<ui::IndexPath> indexPath);
    void delayLogin();
    void deleteRow(ui::IndexPath indexPath);
    void forgetCurrentAccount();
    void deleteDataFromMutablePlist(std::optional<ui::IndexPath> indexPath);

    // Countdowns.
    void startCountdown(Countdown countdown);
    void countdownStep(Countdown countdown);
    void stopCountdown();
    void showOverlay(const std::string& text);
    void removeOverlay();
    static void showToast(const std::string& text);

    // Figures.
    void startFetchTimeLeftforIndexPath(ui::IndexPath indexPath);
    void startFetchExpireTimeforIndexPath(ui::IndexPath indexPath);
    RowFetch& fetchFor(ui::IndexPath indexPath);
    void stopFetchers();
    // The record of the row whose figure arrived, when the row still holds the account asked for.
    fnd::Value* recordForFigure(const ui::IndexPath& indexPath, std::optional<std::string> RowFetch::*askedFor);
    void figureStored(const ui::IndexPath& indexPath);

    fnd::Value::Array mulArray_;
    int selectIndexRow_ = -1;
    int countnum_ = -1;
    std::shared_ptr<fnd::Timer> timer_;
    std::shared_ptr<ui::ProgressHUD> progressHud_;
    std::optional<std::string> selectedAccount_;
    std::optional<std::string> selectedPassword_;
    fnd::Value selectedAccountModifi_;
    std::map<ui::IndexPath, RowFetch> infoDownloadsInProgress_;
    std::optional<ui::IndexPath> switchIndexPath_;
    std::optional<ui::IndexPath> deleteIndexPath_;
    std::shared_ptr<ui::TableView> table_;
    ui::BarButtonItemPtr editItem_;
    ui::BarButtonItemPtr doneItem_;
};
