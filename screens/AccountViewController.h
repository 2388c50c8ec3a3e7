#pragma once

#include "AccountNumberLookup.h"
#include "BaseViewController.h"
#include "Button.h"
#include "CityViewControllerDelegate.h"
#include "GetPasswordDelegate.h"
#include "IndexPath.h"
#include "Label.h"
#include "TableView.h"
#include "TableViewDataSource.h"
#include "TableViewDelegate.h"
#include "TextField.h"
#include "TextFieldDelegate.h"
#include "Value.h"

#include <memory>
#include <optional>
#include <string>

class AccountViewControllerDelegate;
class GetPassword;

namespace fnd {
class Timer;
}

// The account editor: user name, password and home area of a login account, added to the account
// list (mode 2) or replacing an entry of it (mode 1). The home area follows the typed number through
// the province map (AccountNumberLookup: a looked-up edit empties the password field, the answer
// leaves a password typed meanwhile alone) or is chosen in the home-area picker. For the operator's
// mobile numbers "获取密码" asks for an SMS password and counts 15 seconds before it can be used
// again. Weak passwords are refused. The record saved holds exactly "CFG_UserName", "CFG_City" and
// "CFG_Password"; it is stored through the account store, never logged: an edited one in place of
// its entry in one write of the list, and only then is the delegate told of it. When a write fails
// the person is told ("帐号信息无法写入本机存储，请检查存储空间后重新尝试！"), and the form stays open
// with what was typed: AccountViewControllerDidSaved is not called.
class AccountViewController : public BaseViewController,
                              private ui::TableViewDataSource,
                              private ui::TableViewDelegate,
                              private ui::TextFieldDelegate,
                              private CityViewControllerDelegate,
                              private GetPasswordDelegate {
public:
    static constexpr int kModeEdit = 1;
    static constexpr int kModeAdd = 2;
    static constexpr int kPasswordCountdown = 15;
    static constexpr const char* kPasswordTitle = "获取密码";

    explicit AccountViewController(int mode);
    ~AccountViewController() override;
    std::string className() const override { return "AccountViewController"; }

    int mode() const { return mMode_; }
    int editRow() const { return editRow_; }
    void setEditRow(int row) { editRow_ = row; }
    AccountViewControllerDelegate* delegate() const { return delegate_; }
    // Not owned.
    void setDelegate(AccountViewControllerDelegate* delegate) { delegate_ = delegate; }
    void setDefaultNum(std::optional<std::string> number) { defaultNum_ = std::move(number); }
    void setDefaultPwd(std::optional<std::string> password) { defaultPwd_ = std::move(password); }
    void setDefaultLocation(std::optional<std::string> location) { defaultLocation_ = std::move(location); }

    const std::optional<std::string>& userLocation() const { return mUserLocation_; }
    const ui::TextFieldPtr& userInput() const { return mUserInput_; }
    const ui::TextFieldPtr& passInput() const { return mPassInput_; }
    const ui::ButtonPtr& passwordBtn() const { return passwordBtn_; }
    ui::TableView& tableView() { return *table_; }
    // The home-area row's cell.
    ui::TableViewCell* locationCell();
    // The inline weak-password tip (below system version 7 only).
    const ui::LabelPtr& weakpasswordTips() const { return weakpasswordTips_; }
    int count() const { return count_; }
    // Home-area lookups of the name field whose answers have not been applied yet.
    int pendingLookups() const { return numberLookup_.pending(); }
    // The password field's text.
    std::string GetPassword() const;

    void loadView() override;
    void viewDidLoad() override;
    void viewWillDisappear(bool animated) override;
    void backAction() override;

    void NameChanged();
    void NameEditEnd();
    void PassChanged();
    void fetchPassword();
    void callForHelp();
    void done();

private:
    int tableViewNumberOfRowsInSection(ui::TableView& tableView, int section) override;
    std::shared_ptr<ui::TableViewCell> tableViewCellForRowAtIndexPath(ui::TableView& tableView,
                                                                      ui::IndexPath indexPath) override;
    void tableViewDidSelectRowAtIndexPath(ui::TableView& tableView, ui::IndexPath indexPath) override;
    double tableViewHeightForHeaderInSection(ui::TableView& tableView, int section) override;
    double tableViewHeightForFooterInSection(ui::TableView& tableView, int section) override;
    std::shared_ptr<ui::View> tableViewViewForFooterInSection(ui::TableView& tableView, int section) override;
    bool textFieldShouldReturn(ui::TextField& textField) override;
    void cityViewControllerDidSelecton(CityViewController& picker) override;
    void showGetPasswordAlert(const std::string& message) override;
    void cancelTimer() override;

    // Applies the province lookup of the name field's text.
    void nameLookedUp(const std::optional<fnd::Value>& province);
    void drawLocationRow(ui::TableViewCell& cell);
    void setLocationFixed(bool fixed);
    void timerFireMethod();
    void stopCountdown();
    void showWeakPasswordTip();
    void hideWeakPasswordTip();
    static void showAlert(const std::string& message);
    static std::string provinceName(const std::string& sid);
    std::string weakPasswordText() const;

    int mMode_;
    int editRow_ = -1;
    AccountViewControllerDelegate* delegate_ = nullptr;
    std::optional<std::string> defaultNum_;
    std::optional<std::string> defaultPwd_;
    std::optional<std::string> defaultLocation_;
    std::optional<std::string> mUserLocation_;
    ui::TextFieldPtr mUserInput_;
    ui::TextFieldPtr mPassInput_;
    std::string mUserLabel_;
    std::string mPassLabel_;
    double mLabelWidth_ = 0;
    ui::IndexPath mLocationPath_ = ui::IndexPath::forRow(2, 0);
    std::shared_ptr<ui::TableViewCell> nameCell_;
    std::shared_ptr<ui::TableViewCell> passwordCell_;
    std::shared_ptr<ui::TableViewCell> locationCell_;
    // Whether the home area is fixed by the number (no picker).
    bool locationFixed_ = false;
    ui::ButtonPtr passwordBtn_;
    int count_ = -1;
    std::shared_ptr<fnd::Timer> timer_;
    std::unique_ptr<::GetPassword> gp_;
    ui::LabelPtr weakpasswordTips_;
    std::shared_ptr<ui::TableView> table_;
    // The home-area lookups of the name field; they end with the screen.
    AccountNumberLookup numberLookup_{
        [this](const std::optional<fnd::Value>& province) { nameLookedUp(province); }};
};
