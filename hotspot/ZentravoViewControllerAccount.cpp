// The account fields of the connection screen: filled from the current account, the home area
// following the typed number, the stored-account drop-down and the home-area picker.

#include "ZentravoViewController.h"

#include "AccountConfigUtil.h"
#include "CityViewController.h"
#include "DelayedPerform.h"
#include "Device.h"
#include "NavigationController.h"
#include "NotificationCenter.h"
#include "PopoverListView.h"
#include "ProvinceMapper.h"
#include "Screen.h"
#include "TableView.h"
#include "VelantraWifi.h"

#include <cctype>

namespace {

// Delay in seconds before delayLoadCurrentConfig refills the account fields; the delayed call is
// registered under this object and the key "loadCurrentConfig".
constexpr double kConfigReloadDelay = 0.5;
// Height of the stored-account popover, centred vertically: on a 480-point-high view its top is
// (480 − 232) / 2 = 124.
constexpr double kListHeight = 232;
constexpr double kRowHeight = 50;
const ui::Color kPickedRow{1.0, 1.0, 0.7, 1.0, {}};

// True only for a current mode of exactly 640×1136; every other size, larger ones included, takes
// the non-tall scroll offsets.
bool isTallScreen() {
    return ui::Screen::mainScreen().currentModeSize() == ui::Size{640, 1136};
}


}  // namespace

void ZentravoViewController::loadCurrentConfig() {
    // While the hotspot login is connected the fields keep the login's account and nothing here
    // runs.
    if (VelantraWifi::shareWifiManager().connected()) return;
    const auto current = AccountConfigUtil::GetConfig();
    // A missing config or a missing username or password becomes an empty string, so the fields
    // are always overwritten.
    const std::string name =
        current ? AccountConfigUtil::GetUsernameFromConfig(*current).value_or(std::string()) : std::string();
    accountTextField_->setText(name);
    passwordTextField_->setText(current ? AccountConfigUtil::GetPasswordFromConfig(*current).value_or(std::string())
                                        : std::string());
    if (name.empty()) {
        // No current account (none yet, or it was just deleted): nothing of another account stays.
        userLocation_.reset();
        // A roaming login's face stays until the login ends, when the connect face reloads the fields.
        if (showsLogin_) return;
        // The fields look as at a start without an account.
        locationLabel_->setText({});
        passwordBtn_->setHidden(false);
        // The button is usable only when no dynamic-password countdown timer exists.
        passwordBtn_->setEnabled(!timer_);
        return;
    }
    // A home area stored with the account wins; only without one is the area mapped from the
    // number's province "sid". If neither gives a city, userLocation_ and the label keep their
    // previous values.
    std::optional<std::string> city = AccountConfigUtil::GetLocationFromConfig(*current);
    if (!city) {
        if (const auto province = ProvinceMapper::sharedManager().MapProvice(name)) city = (*province)["sid"].asString();
    }
    if (city) {
        userLocation_ = city;
        locationLabel_->setText(provinceName(*city));
    }
    // Runs only for a non-empty account; the empty case set the button itself above.
    applyPasswordButtonRule(name);
}

void ZentravoViewController::delayLoadCurrentConfig() {
    // The lambda holds a raw this, so the delayed call runs against this object after 0.5 seconds.
    fnd::DelayedPerform::performAfterDelay(this, "loadCurrentConfig", kConfigReloadDelay, [this] { loadCurrentConfig(); });
}

void ZentravoViewController::NameChanged() {
    // The lookup's answer comes back through NameChangedOnMainThread, the callback numberLookup_
    // was built with.
    numberLookup_.edited(accountTextField_, *passwordTextField_);
}

void ZentravoViewController::NameChangedOnMainThread(const std::optional<fnd::Value>& province) {
    // An answer that comes once a login is up finds the fields locked on the login's account.
    if (loginIsUp()) return;
    // A province found: the area comes from its "sid" and the password button is recomputed for
    // the text now in the field.
    if (province) {
        userLocation_ = (*province)["sid"].asString();
        locationLabel_->setText(userLocation_ ? provinceName(*userLocation_) : std::string());
        applyPasswordButtonRule(accountTextField_->text());
    } else if (userLocation_) {
        // The name of the area cleared goes with it: the label would show a home area the dial
        // then asks for.
        userLocation_.reset();
        locationLabel_->setText({});
        // With no area known, the dynamic-password button stays disabled.
        passwordBtn_->setEnabled(false);
    }
}

void ZentravoViewController::NameEditEnd() {
    std::string name = accountTextField_->text();
    // Only time-card accounts are upper-cased: "ab12" becomes "AB12". Others keep their case.
    if (name.empty() || !ProvinceMapper::IsTimeCard(name)) return;
    // The unsigned char cast keeps std::toupper defined for bytes above 127.
    for (char& character : name) character = static_cast<char>(std::toupper(static_cast<unsigned char>(character)));
    accountTextField_->setText(name);
}

bool ZentravoViewController::textFieldShouldReturn(ui::TextField& textField) {
    if (&textField == accountTextField_.get()) {
        passwordTextField_->becomeFirstResponder();
    } else if (&textField == passwordTextField_.get()) {
        passwordTextField_->resignFirstResponder();
        // Only the password field's Return scrolls back, and only on the tall screen; elsewhere
        // the 190-point offset stays.
        if (isTallScreen()) bgView_->setContentOffset({0, 0}, true);
    }
    return true;
}

void ZentravoViewController::textFieldDidBeginEditing(ui::TextField&) {
    // Either field starting an edit scrolls the background down by 100 points on the tall screen,
    // 190 otherwise.
    bgView_->setContentOffset({0, isTallScreen() ? 100.0 : 190.0}, true);
}

// Stored-account drop-down.

void ZentravoViewController::account() {
    if (VelantraWifi::shareWifiManager().isActived()) return;
    accountTextField_->resignFirstResponder();
    passwordTextField_->resignFirstResponder();
    mulArray_.clear();
    const auto current = AccountConfigUtil::GetConfig();
    // The current account's name, password and modifi value are kept so the drawn row matching all
    // of them gets the tick.
    selectedAccount_ = current ? AccountConfigUtil::GetUsernameFromConfig(*current) : std::nullopt;
    selectedPassword_ = current ? AccountConfigUtil::GetPasswordFromConfig(*current) : std::nullopt;
    selectedAccountModifi_ = current ? AccountConfigUtil::getModifiFromConfig(*current) : fnd::Value();
    // Reset to -1 here; cellForIndexPath sets it when it draws the ticked row.
    selectIndexRow_ = -1;
    if (auto list = AccountConfigUtil::GetAccountList()) mulArray_ = std::move(*list);
    // No stored accounts: a toast instead of an empty popover.
    if (mulArray_.empty()) {
        showToast("您还没有SkarventWiFi帐号");
        return;
    }
    const ui::Rect bounds = view()->bounds();
    accountList_ = std::make_shared<ui::PopoverListView>(
        ui::Rect(25, (bounds.height() - kListHeight) / 2, bounds.width() - 50, kListHeight));
    accountList_->setDatasource(this);
    accountList_->setDelegate(this);
    accountList_->listView().setScrollEnabled(true);
    accountList_->titleName().setText("请选择帐号");
    accountList_->show();
}

int ZentravoViewController::popoverListViewNumberOfRowsInSection(ui::PopoverListView&, int) {
    return static_cast<int>(mulArray_.size());
}

std::shared_ptr<ui::TableViewCell> ZentravoViewController::popoverListViewCellForIndexPath(
    ui::PopoverListView& popoverListView, ui::IndexPath indexPath) {
    auto cell = popoverListView.listView().dequeueReusableCellWithIdentifier("Cell");
    if (!cell) cell = std::make_shared<ui::TableViewCell>(ui::TableViewCell::Style::Default, "Cell");
    // at() throws for a row outside mulArray_; the row count comes from its size.
    const fnd::Value& record = mulArray_.at(static_cast<std::size_t>(indexPath.row));
    const std::string name = AccountConfigUtil::GetUsernameFromConfig(record).value_or(std::string());
    const fnd::Value gift = AccountConfigUtil::getModifiFromConfig(record);
    // Records with a non-null modifi value show the masked name.
    cell->textLabel().setText(gift.isNull() ? name : AccountConfigUtil::maskedGiftName(name));
    if (ui::Device::currentDevice().systemVersionNumber() < 7)
        cell->textLabel().setFont(ui::Font::fontWithName("HelveticaNeue", 14));
    cell->textLabel().setBackgroundColor(ui::Color::clearColor());
    // Both the name and the modifi value must match, so two records with the same name tick only
    // the one equal to the current.
    const bool ticked = selectedAccount_ && name == *selectedAccount_ && gift == selectedAccountModifi_;
    if (ticked) selectIndexRow_ = indexPath.row;
    cell->imageView().setImage(ui::Image::named(ticked ? "select_shezhi.png" : "unselect_shezhi.png"));
    return cell;
}

double ZentravoViewController::popoverListViewHeightForRowAtIndexPath(ui::PopoverListView&, ui::IndexPath) {
    return kRowHeight;
}

void ZentravoViewController::popoverListViewDidSelectIndexPath(ui::PopoverListView& popoverListView,
                                                               ui::IndexPath indexPath) {
    ui::TableView& table = popoverListView.listView();
    // Skips the untick when no ticked row has been drawn (-1); a row scrolled off screen has no
    // cell, so only the stored index changes.
    if (selectIndexRow_ >= 0 && selectIndexRow_ < static_cast<int>(mulArray_.size())) {
        if (ui::TableViewCell* previous = table.cellForRowAtIndexPath(ui::IndexPath::forRow(selectIndexRow_, 0))) {
            previous->imageView().setImage(ui::Image::named("unselect_shezhi.png"));
            previous->setBackgroundColor(ui::Color::whiteColor());
        }
    }
    if (ui::TableViewCell* picked = table.cellForRowAtIndexPath(indexPath)) {
        picked->imageView().setImage(ui::Image::named("select_shezhi.png"));
        picked->setBackgroundColor(kPickedRow);
    }
    selectIndexRow_ = indexPath.row;
    // The picked record becomes the current account, then the fields are refilled; a connected
    // login leaves them as they were.
    AccountConfigUtil::SaveCurrentAccount(mulArray_.at(static_cast<std::size_t>(indexPath.row)));
    loadCurrentConfig();
}

// Home-area picker.

void ZentravoViewController::chooseLocation() {
    // Blocked while the login is active, like the account drop-down.
    if (VelantraWifi::shareWifiManager().isActived()) return;
    fnd::NotificationCenter::defaultCenter().post("hiddenrootnavbar");
    auto picker = std::make_shared<CityViewController>();
    picker->setSelectionDelegate(this);
    // The picker opens on the current area, or on an empty selection when none is known.
    picker->setSelected(userLocation_.value_or(std::string()));
    picker->setHidesBottomBarWhenPushed(true);
    // Without a navigation controller the picker is built but never shown.
    if (ui::NavigationController* navigation = navigationController()) navigation->pushViewController(picker, true);
}

void ZentravoViewController::cityViewControllerDidSelecton(CityViewController& picker) {
    // The picked area is taken as is: it is not checked against the account number and the
    // password button is not recomputed.
    userLocation_ = picker.selected();
    locationLabel_->setText(provinceName(picker.selected()));
    if (ui::NavigationController* navigation = navigationController()) navigation->popToViewController(*this, true);
}
