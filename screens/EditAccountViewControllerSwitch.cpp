// The account list's row taps, switches and deletions, with the three 45-tick countdowns that watch
// the hotspot login while the overlay covers the screen.

#include "EditAccountViewController.h"

#include "AccountConfigUtil.h"
#include "AccountViewController.h"
#include "AlertView.h"
#include "DelayedPerform.h"
#include "Image.h"
#include "ImageView.h"
#include "NavigationController.h"
#include "NotificationCenter.h"
#include "ProgressHUD.h"
#include "Timer.h"
#include "VelantraWifi.h"
#include "WaitView.h"

namespace {

// Section whose rows are the stored accounts; makeCurrent looks up the previously checked cell in
// it.
constexpr int kAccountsSection = 0;
// Index of the confirm button in the delete alert, which deleteRow builds with "取消" as the cancel
// button and "确定" as its only other button.
constexpr int kDeleteConfirmButton = 1;

// All hotspot queries and login or logout calls in this file go through this one shared manager,
// so the countdowns see the state those calls change.
VelantraWifi& wifi() {
    return VelantraWifi::shareWifiManager();
}

}  // namespace

// A tap in edit mode does nothing. A tap on a row that is not an account opens the editor in add
// mode, with -1 for no account. A tap on the current account does nothing. Any other account row
// becomes current at once when no login is up; when a login is up, the switch goes through a
// logout and two countdowns.
void EditAccountViewController::tableViewDidSelectRowAtIndexPath(ui::TableView& tableView, ui::IndexPath indexPath) {
    if (tableView.isEditing()) return;
    tableView.deselectRowAtIndexPath(indexPath, true);
    if (!isAccountRow(indexPath)) {
        openEditor(AccountViewController::kModeAdd, -1);
        return;
    }
    if (indexPath.row == selectIndexRow_) return;
    // Only a login at the operator's hotspot is ended and made again with the new account. A
    // roaming login up abroad stays up for the account that made it: the connection screen keeps
    // showing that account in its locked fields until the login ends.
    if (!wifi().connected()) {
        // Drops a switch left pending by an earlier tap, so a LogoffBeforeSwitch countdown that is
        // still running hands SwitchAccount nothing, and it returns at once.
        switchIndexPath_.reset();
        makeCurrent(indexPath);
        return;
    }
    // The overlay goes up before the logout and stays through both countdowns. The row is kept in
    // switchIndexPath_ so the LogoffBeforeSwitch step can pass it to SwitchAccount once the logout
    // shows.
    showOverlay("正在切换帐号...");
    wifi().doLogoutAsyn();
    switchIndexPath_ = indexPath;
    startCountdown(Countdown::LogoffBeforeSwitch);
}

// Does nothing when the path has no record. Otherwise it moves the check image to the new row,
// copies the record's name, password and modify flag into the screen, stores the record as the
// current account and posts "accountConfig".
void EditAccountViewController::makeCurrent(ui::IndexPath indexPath) {
    const fnd::Value* record = recordAt(indexPath);
    if (record == nullptr) return;
    stopFetchers();
    // selectIndexRow_ is -1 after forgetCurrentAccount, so the old row is looked up only when it
    // is a valid index. The table returns only cells that are on screen; other rows are left as
    // they are.
    if (selectIndexRow_ >= 0 && static_cast<std::size_t>(selectIndexRow_) < mulArray_.size()) {
        if (ui::TableViewCell* previous = table_->cellForRowAtIndexPath(ui::IndexPath::forRow(selectIndexRow_, kAccountsSection)))
            previous->imageView().setImage(ui::Image::named("unselect_shezhi.png"));
    }
    if (ui::TableViewCell* picked = table_->cellForRowAtIndexPath(indexPath))
        picked->imageView().setImage(ui::Image::named("select_shezhi.png"));
    selectIndexRow_ = indexPath.row;
    selectedAccount_ = AccountConfigUtil::GetUsernameFromConfig(*record);
    selectedPassword_ = AccountConfigUtil::GetPasswordFromConfig(*record);
    selectedAccountModifi_ = AccountConfigUtil::getModifiFromConfig(*record);
    AccountConfigUtil::SaveCurrentAccount(*record);
    fnd::NotificationCenter::defaultCenter().post("accountConfig");
}

// Reached from the LogoffBeforeSwitch countdown once the old login has ended. The new account
// becomes current at once, but the login waits kLoginDelay, and the delayed block holds the screen
// until it runs. The LoginAfterSwitch countdown then watches for the login.
void EditAccountViewController::SwitchAccount(std::optional<ui::IndexPath> indexPath) {
    if (!indexPath || !isAccountRow(*indexPath)) return;
    makeCurrent(*indexPath);
    fnd::DelayedPerform::performAfterDelay(this, "delayLogin", kLoginDelay,
                                           [self = shared()] { static_cast<EditAccountViewController&>(*self).delayLogin(); });
    startCountdown(Countdown::LoginAfterSwitch);
}

void EditAccountViewController::delayLogin() {
    // The login takes the current account of the account store; the two texts are not used.
    wifi().loginAsyn({}, {});
}

// Deleting.

void EditAccountViewController::tableViewCommitEditingStyle(ui::TableView&, ui::TableViewCell::EditingStyle editingStyle,
                                                            ui::IndexPath indexPath) {
    if (editingStyle != ui::TableViewCell::EditingStyle::Delete || !isAccountRow(indexPath)) return;
    deleteRow(indexPath);
}

// Deleting the current account while a login is up asks first and keeps the path for the alert.
// Without a login, the account is forgotten and removed at once. Deleting a row above the current
// one shifts the current index down: with the current account at row 3, deleting row 1 leaves it
// at row 2.
void EditAccountViewController::deleteRow(ui::IndexPath indexPath) {
    if (indexPath.row == selectIndexRow_) {
        if (wifi().connected()) {
            deleteIndexPath_ = indexPath;
            std::make_shared<ui::AlertView>("提示", "当前帐号正在使用中，您确定要退出并删除此账号？",
                                            static_cast<ui::AlertViewDelegate*>(this), "取消",
                                            std::vector<std::string>{"确定"})
                ->show();
            return;
        }
        forgetCurrentAccount();
        deleteIndexPath_.reset();
        deleteDataFromMutablePlist(indexPath);
        return;
    }
    if (indexPath.row < selectIndexRow_) --selectIndexRow_;
    deleteIndexPath_.reset();
    deleteDataFromMutablePlist(indexPath);
}

// Stores an empty dictionary as the current account. The -1 marks that no row is current, so a
// later makeCurrent skips unchecking an old cell.
void EditAccountViewController::forgetCurrentAccount() {
    AccountConfigUtil::SaveCurrentAccount(fnd::Value::dictionary());
    selectIndexRow_ = -1;
    fnd::NotificationCenter::defaultCenter().post("accountConfig");
}

// Only the confirm button acts. The account is forgotten and its row removed before the logout
// starts. countnum_ is set to -1 so the countdown starts from its full count even when an earlier
// one was cut off partway.
void EditAccountViewController::alertViewClickedButtonAtIndex(ui::AlertView&, int buttonIndex) {
    if (buttonIndex != kDeleteConfirmButton) return;
    forgetCurrentAccount();
    deleteDataFromMutablePlist(deleteIndexPath_);
    showOverlay("正在断开网络...");
    wifi().doLogoutAsyn();
    countnum_ = -1;
    startCountdown(Countdown::LogoffAfterDelete);
}

// Does nothing for an empty path or one that is not an account row. The row indexes mulArray_
// directly. With rows left, only that row leaves the table; with none left, edit mode ends and the
// table reloads. Either way writeList stores the shortened list.
void EditAccountViewController::deleteDataFromMutablePlist(std::optional<ui::IndexPath> indexPath) {
    if (!indexPath || !isAccountRow(*indexPath)) return;
    mulArray_.erase(mulArray_.begin() + indexPath->row);
    if (!mulArray_.empty()) {
        setEditItemEnabled(true);
        table_->deleteRowsAtIndexPaths({*indexPath}, ui::TableView::RowAnimation::None);
    } else {
        if (table_->isEditing()) {
            table_->setEditing(false, true);
            navigationItem().setRightBarButtonItem(editItem_);
        }
        // Nothing is left to edit, also after a swipe outside edit mode.
        setEditItemEnabled(false);
        table_->reloadData();
    }
    writeList();
}

// Countdowns.

void EditAccountViewController::startCountdown(Countdown countdown) {
    // A new countdown replaces a running one. countnum_ is not reset here; callers reset it
    // through stopCountdown or by setting it to -1.
    if (timer_) timer_->invalidate();
    // The countdown keeps the screen alive until it ends.
    timer_ = fnd::Timer::schedule(1, true, [self = shared(), countdown](fnd::Timer&) {
        static_cast<EditAccountViewController&>(*self).countdownStep(countdown);
    });
}

// The first tick loads kCountdownTicks. Each tick counts down by one and tests its success
// condition, and a tick that finds the count at 0 reports failure. With a count of N, ticks 1 to N
// test for success, and tick N+1, about N+1 seconds in, removes the overlay and shows the failure
// text.
void EditAccountViewController::countdownStep(Countdown countdown) {
    if (countnum_ == -1) countnum_ = kCountdownTicks;
    if (countnum_ == 0) {
        stopCountdown();
        removeOverlay();
        switch (countdown) {
        case Countdown::LogoffBeforeSwitch:
            showToast("帐号切换失败!");
            break;
        case Countdown::LoginAfterSwitch:
            showToast("帐号登录失败，请检查您的帐号密码!");
            break;
        case Countdown::LogoffAfterDelete:
            showToast("网络断开失败!");
            break;
        }
        return;
    }
    // Only the login countdown shows its remaining count in the overlay, for example
    // "正在切换帐号(12)...".
    if (countdown == Countdown::LoginAfterSwitch && progressHud_)
        progressHud_->setLabelText("正在切换帐号(" + std::to_string(countnum_) + ")...");
    --countnum_;
    switch (countdown) {
    case Countdown::LogoffBeforeSwitch:
        // The old login has ended while the device is still on the hotspot. stopCountdown sets the
        // count back to -1, so the LoginAfterSwitch countdown that SwitchAccount starts begins
        // from full, and the overlay stays up for it.
        if (wifi().isApConnected() && !wifi().connected()) {
            stopCountdown();
            SwitchAccount(switchIndexPath_);
        }
        break;
    case Countdown::LoginAfterSwitch:
        if (wifi().connected()) {
            stopCountdown();
            removeOverlay();
            showToast("您已成功连接网络!");
        }
        break;
    case Countdown::LogoffAfterDelete:
        if (!wifi().connected()) {
            stopCountdown();
            removeOverlay();
            showToast("您已成功断开网络!");
        }
        break;
    }
}

// Setting -1 makes the next countdown start from its full count. Moving the timer out clears
// timer_ before it is invalidated.
void EditAccountViewController::stopCountdown() {
    countnum_ = -1;
    if (!timer_) return;
    // Invalidating releases the callback that holds this screen: keep it for the rest of this call.
    const auto self = shared();
    const auto timer = std::move(timer_);
    timer->invalidate();
}

// Does nothing without a navigation controller. The overlay is made once over the navigation view
// and reused. It cannot be cancelled, so it stays until a countdown ends.
void EditAccountViewController::showOverlay(const std::string& text) {
    ui::NavigationController* navigation = navigationController();
    if (navigation == nullptr) return;
    if (!progressHud_) progressHud_ = std::make_shared<ui::ProgressHUD>(*navigation->view());
    progressHud_->setCancellable(false);
    progressHud_->setLabelText(text);
    navigation->view()->addSubview(progressHud_);
    progressHud_->show(false);
}

// Only takes the overlay off its view; it is kept for the next showOverlay.
void EditAccountViewController::removeOverlay() {
    if (progressHud_) progressHud_->removeFromSuperview();
}

void EditAccountViewController::showToast(const std::string& text) {
    const auto toast = WaitView::shareWaitView();
    toast->label()->setText(text);
    toast->showWithTimeInInterval(kToastSeconds);
}
