#include "EditAccountViewController.h"

#include "AccountConfigUtil.h"
#include "AccountViewController.h"
#include "ApInfoDownloader.h"
#include "Button.h"
#include "Clock.h"
#include "DateFormat.h"
#include "Device.h"
#include "FileManager.h"
#include "FileUtil.h"
#include "Image.h"
#include "ImageView.h"
#include "Label.h"
#include "NavigationBar.h"
#include "NavigationController.h"
#include "NotificationCenter.h"
#include "ProgressHUD.h"
#include "ProvinceMapper.h"
#include "ScreenEdgePanGestureRecognizer.h"
#include "ScreenStyle.h"
#include "Timer.h"
#include "VelantraWifi.h"

namespace {

constexpr int kAccountsSection = 0;
constexpr const char* kUserName = "CFG_UserName";
constexpr const char* kPassword = "CFG_Password";
constexpr const char* kCity = "CFG_City";
constexpr const char* kTimeLeft = "CFG_LEFTTIME";
constexpr const char* kTimeLeftDate = "CFG_lefttime_date";
constexpr const char* kExpiry = "CFG_EXPIRETIME";
constexpr const char* kExpiryDate = "CFG_expiretime_date";
constexpr const char* kAccountsFooter = "注：帐号选中，即为当前使用帐号。";
constexpr const char* kAddFooter =
    "获取时长卡的途径：\n1、通过客户端、官网或实体店购买SkarventWiFi时长卡。\n2、注册用户可赚取时长豆兑换时长卡。\n"
    "3、CorvantaSkarvent手机用户，以手机号为上网账号可获取动态密码，密码6小时有效。如您套餐内包含WiFi上网时长，"
    "超出后按照0.03元/分钟收取费用。";
const ui::Color kDoneTitle = ui::Color::rgb(244, 149, 106);

bool isModernSystem() {
    return ui::Device::currentDevice().systemVersionNumber() >= 7;
}

std::int64_t nowSeconds() {
    return static_cast<std::int64_t>(fnd::Clock::now());
}

// Whether a figure stored at `stored` (seconds since 1970) is still fresh: now minus it, in whole
// seconds, at most `freshness` (a time in the future counts as fresh).
bool isFresh(const fnd::Value& stored, std::int64_t freshness) {
    return nowSeconds() - stored.integerValue() <= freshness;
}

std::string textOf(const fnd::Value& record, const char* key) {
    return record[key].stringValue();
}

std::shared_ptr<ui::Button> textButton(const std::string& title, const ui::Color& color) {
    auto button = std::make_shared<ui::Button>(ui::Rect(0, 0, 60, 25));
    button->setTitle(title, ui::ControlState::Normal);
    button->setTitleColor(color, ui::ControlState::Normal);
    button->setTitleColor(ui::Color::whiteColor(), ui::ControlState::Disabled);
    return button;
}

}  // namespace

EditAccountViewController::EditAccountViewController() {
    setTitle("我的时长卡");
    countnum_ = -1;
    loadList();
}

EditAccountViewController::~EditAccountViewController() {
    if (timer_) timer_->invalidate();
    if (table_) {
        table_->setDelegate(nullptr);
        table_->setDataSource(nullptr);
    }
    stopFetchers();
    infoDownloadsInProgress_.clear();
}

void EditAccountViewController::loadList() {
    if (fnd::FileManager::exists(AccountConfigUtil::GetMutipleAccountFileName())) {
        mulArray_ = AccountConfigUtil::GetAccountList().value_or(fnd::Value::Array{});
        return;
    }
    mulArray_.clear();
    const auto current = AccountConfigUtil::GetConfig();
    const auto name = current ? AccountConfigUtil::GetUsernameFromConfig(*current) : std::nullopt;
    if (!name || name->empty()) return;
    mulArray_.push_back(*current);
    writeList();
}

void EditAccountViewController::readCurrentAccount() {
    const auto current = AccountConfigUtil::GetConfig();
    selectedAccount_ = current ? AccountConfigUtil::GetUsernameFromConfig(*current) : std::nullopt;
    selectedPassword_ = current ? AccountConfigUtil::GetPasswordFromConfig(*current) : std::nullopt;
    selectedAccountModifi_ = current ? AccountConfigUtil::getModifiFromConfig(*current) : fnd::Value();
}

void EditAccountViewController::writeList() const {
    AccountConfigUtil::SaveAccountList(mulArray_);
}

void EditAccountViewController::loadView() {
    const ui::Rect frame(0, 0, 320, screen_style::contentHeight());
    auto root = std::make_shared<ui::View>(frame);
    root->setBackgroundColor(ui::Color::whiteColor());
    setView(root);
    table_ = screen_style::groupedTable(frame);
    table_->setSeparatorStyle(ui::TableView::SeparatorStyle::SingleLine);
    table_->setShowsVerticalScrollIndicator(false);
    table_->setShowsHorizontalScrollIndicator(false);
    table_->setAllowsSelectionDuringEditing(false);
    table_->setDataSource(this);
    table_->setDelegate(this);
    root->addSubview(table_);
}

void EditAccountViewController::viewDidLoad() {
    readCurrentAccount();
    selectIndexRow_ = -1;
    infoDownloadsInProgress_.clear();

    ui::NavigationController* navigation = navigationController();
    if (navigation != nullptr) {
        if (auto* gesture = navigation->interactivePopGestureRecognizer()) gesture->setEnabled(false);
    }
    if (isModernSystem()) {
        if (navigation != nullptr) {
            navigation->navigationBar().setTranslucent(false);
            navigation->navigationBar().setBarTintColor(screen_style::accent());
        }
        editItem_ = std::make_shared<ui::BarButtonItem>(ui::BarButtonItem::SystemItem::Edit,
                                                        [this](ui::BarButtonItem&) { editBtn(); });
        doneItem_ = std::make_shared<ui::BarButtonItem>(ui::BarButtonItem::SystemItem::Done,
                                                        [this](ui::BarButtonItem&) { doneBtn(); });
    } else {
        auto edit = textButton("编辑", screen_style::accent());
        edit->addTarget(ui::ControlEvent::TouchUpInside, [this](ui::Control&) { editBtn(); });
        editItem_ = std::make_shared<ui::BarButtonItem>(edit);
        auto done = textButton("完成", kDoneTitle);
        done->addTarget(ui::ControlEvent::TouchUpInside, [this](ui::Control&) { doneBtn(); });
        doneItem_ = std::make_shared<ui::BarButtonItem>(done);
    }
    navigationItem().setRightBarButtonItem(editItem_);
}

void EditAccountViewController::viewWillAppear(bool animated) {
    BaseViewController::viewWillAppear(animated);
    setEditItemEnabled(!mulArray_.empty());
    doneBtn();
}

void EditAccountViewController::backAction() {
    fnd::NotificationCenter::defaultCenter().post("showrootnavbar");
    if (ui::NavigationController* navigation = navigationController()) navigation->popViewControllerAnimated(true);
}

void EditAccountViewController::setEditItemEnabled(bool enabled) {
    if (!editItem_) return;
    editItem_->setEnabled(enabled);
    if (editItem_->customView()) static_cast<ui::Control&>(*editItem_->customView()).setEnabled(enabled);
}

// Edit mode.

void EditAccountViewController::editBtn() {
    if (table_->isEditing()) return;
    table_->setEditing(true, true);
    navigationItem().setRightBarButtonItem(doneItem_);
    showEditControls(true);
}

void EditAccountViewController::doneBtn() {
    if (!table_ || !table_->isEditing()) return;
    table_->setEditing(false, true);
    navigationItem().setRightBarButtonItem(editItem_);
    showEditControls(false);
}

void EditAccountViewController::showEditControls(bool editing) {
    for (std::size_t row = 0; row < mulArray_.size(); ++row) {
        ui::TableViewCell* cell = table_->cellForRowAtIndexPath(ui::IndexPath::forRow(static_cast<int>(row), kAccountsSection));
        if (cell == nullptr) continue;
        ui::View& content = cell->contentView();
        if (ui::View* button = content.viewWithTag(kEditButtonTag)) {
            button->setHidden(!editing);
            if (editing) {
                content.bringSubviewToFront(*button);
            } else {
                content.sendSubviewToBack(*button);
            }
        }
        if (ui::View* expiry = content.viewWithTag(kExpireLabelTag)) expiry->setHidden(editing);
    }
}

void EditAccountViewController::refreshBtn() {
    for (fnd::Value& record : mulArray_) record.remove(kTimeLeft);
    if (!mulArray_.empty()) table_->reloadSections({kAccountsSection}, ui::TableView::RowAnimation::None);
}

// Table.

bool EditAccountViewController::isAccountRow(ui::IndexPath indexPath) const {
    return !mulArray_.empty() && indexPath.section == kAccountsSection && indexPath.row >= 0 &&
           static_cast<std::size_t>(indexPath.row) < mulArray_.size();
}

fnd::Value* EditAccountViewController::recordAt(ui::IndexPath indexPath) {
    return isAccountRow(indexPath) ? &mulArray_.at(static_cast<std::size_t>(indexPath.row)) : nullptr;
}

int EditAccountViewController::numberOfSectionsInTableView(ui::TableView&) {
    return mulArray_.empty() ? 1 : 2;
}

int EditAccountViewController::tableViewNumberOfRowsInSection(ui::TableView&, int section) {
    if (!mulArray_.empty() && section == kAccountsSection) return static_cast<int>(mulArray_.size());
    return 1;
}

std::string EditAccountViewController::tableViewTitleForHeaderInSection(ui::TableView&, int section) {
    return !mulArray_.empty() && section == kAccountsSection ? "帐号" : std::string();
}

std::string EditAccountViewController::tableViewTitleForFooterInSection(ui::TableView&, int section) {
    return !mulArray_.empty() && section == kAccountsSection ? kAccountsFooter : kAddFooter;
}

double EditAccountViewController::tableViewHeightForRowAtIndexPath(ui::TableView&, ui::IndexPath) {
    return 50;
}

double EditAccountViewController::tableViewHeightForHeaderInSection(ui::TableView&, int section) {
    return section == 0 ? 40 : 10;
}

bool EditAccountViewController::tableViewCanEditRowAtIndexPath(ui::TableView&, ui::IndexPath indexPath) {
    return isAccountRow(indexPath);
}

std::string EditAccountViewController::tableViewTitleForDeleteConfirmationButtonForRowAtIndexPath(ui::TableView&,
                                                                                                 ui::IndexPath) {
    return "删除";
}

std::shared_ptr<ui::TableViewCell> EditAccountViewController::tableViewCellForRowAtIndexPath(ui::TableView& tableView,
                                                                                            ui::IndexPath indexPath) {
    if (isAccountRow(indexPath)) return accountCell(tableView, indexPath);
    return addCell(tableView);
}

std::shared_ptr<ui::TableViewCell> EditAccountViewController::addCell(ui::TableView& tableView) {
    auto cell = tableView.dequeueReusableCellWithIdentifier("AddCell");
    if (!cell) cell = std::make_shared<ui::TableViewCell>(ui::TableViewCell::Style::Default, "AddCell");
    cell->textLabel().setText(kAddRowText);
    cell->textLabel().setTextAlignment(ui::TextAlignment::Center);
    cell->textLabel().setTextColor(screen_style::accent());
    cell->textLabel().setFont(ui::Font::systemFontOfSize(16));
    cell->setBackgroundColor(ui::Color::whiteColor());
    cell->setAccessoryType(ui::TableViewCell::AccessoryType::None);
    return cell;
}

std::shared_ptr<ui::TableViewCell> EditAccountViewController::accountCell(ui::TableView& tableView,
                                                                         ui::IndexPath indexPath) {
    auto cell = tableView.dequeueReusableCellWithIdentifier("Cell");
    if (!cell) cell = std::make_shared<ui::TableViewCell>(ui::TableViewCell::Style::Subtitle, "Cell");
    ui::View& content = cell->contentView();
    for (const int tag : {kExpireLabelTag, kEditButtonTag}) {
        while (ui::View* old = content.viewWithTag(tag)) old->removeFromSuperview();
    }
    cell->textLabel().setText({});
    cell->detailTextLabel()->setText({});
    cell->imageView().setImage(nullptr);

    fnd::Value& record = mulArray_.at(static_cast<std::size_t>(indexPath.row));
    const std::string name = textOf(record, kUserName);
    const fnd::Value gift = AccountConfigUtil::getModifiFromConfig(record);

    // Name.
    cell->textLabel().setFont(ui::Font::systemFontOfSize(16));
    cell->textLabel().setText(gift.isNull() ? name : AccountConfigUtil::maskedGiftName(name));

    // Mark.
    const bool current = selectedAccount_ && *selectedAccount_ == name && gift == selectedAccountModifi_;
    cell->imageView().setImage(ui::Image::named(current ? "select_shezhi.png" : "unselect_shezhi.png"));
    if (current) selectIndexRow_ = indexPath.row;

    // Time left.
    ui::Label& detail = *cell->detailTextLabel();
    detail.setTextAlignment(ui::TextAlignment::Left);
    detail.setTextColor(screen_style::accent());
    if (!isModernSystem()) detail.setFont(ui::Font::systemFontOfSize(13));
    if (record.contains(kTimeLeft)) {
        if (isFresh(record[kTimeLeftDate], kTimeLeftFreshness)) {
            detail.setText(getTimeLeftString(static_cast<int>(record[kTimeLeft].integerValue())).value_or(std::string()));
        } else {
            record.remove(kTimeLeft);
            record.remove(kTimeLeftDate);
            startFetchTimeLeftforIndexPath(indexPath);
        }
    } else if (gift.isNull() && FileUtil::belongToTrustList(name) && ProvinceMapper::IsTimeCard(name)) {
        startFetchTimeLeftforIndexPath(indexPath);
    }

    // Expiry.
    if (record.contains(kExpiry)) {
        // An expiry of 0 or less is no date (a list may hold 0 for a reply that gave none): it is
        // asked for again like a stale one.
        const std::int64_t expiry = record[kExpiry].integerValue();
        if (expiry > 0 && isFresh(record[kExpiryDate], kExpiryFreshness)) {
            auto label = std::make_shared<ui::Label>(ui::Rect(180, 20, 120, 30));
            label->setTag(kExpireLabelTag);
            label->setBackgroundColor(ui::Color::clearColor());
            label->setTextColor(ui::Color::grayColor());
            label->setTextAlignment(ui::TextAlignment::Right);
            label->setFont(ui::Font::systemFontOfSize(12));
            label->setText(nowSeconds() < expiry
                               ? "有效期至" + fnd::DateFormat("yyyy-MM-dd").format(static_cast<double>(expiry))
                               : std::string("帐号已过期"));
            label->setHidden(tableView.isEditing());
            content.addSubview(label);
        } else {
            record.remove(kExpiry);
            record.remove(kExpiryDate);
            startFetchExpireTimeforIndexPath(indexPath);
        }
    } else {
        startFetchExpireTimeforIndexPath(indexPath);
    }

    // Row edit button.
    if (gift.isNull()) {
        auto edit = std::make_shared<ui::Button>(isModernSystem() ? ui::Rect(185, 0, 66, 50) : ui::Rect(155, 6.5, 52, 35));
        edit->setTag(kEditButtonTag);
        edit->setTitle("编辑", ui::ControlState::Normal);
        edit->titleLabel().setFont(ui::Font::systemFontOfSize(isModernSystem() ? 19 : 15));
        edit->setBackgroundImage(ui::Image::named(isModernSystem() ? "greenbtn_ios7.png" : "bianji.png"),
                                 ui::ControlState::Normal);
        edit->setHidden(!tableView.isEditing());
        std::weak_ptr<ui::View> weakCell = cell;
        edit->addTarget(ui::ControlEvent::TouchUpInside, [this, weakCell](ui::Control&) {
            if (const auto owner = weakCell.lock()) EditAccount(static_cast<ui::TableViewCell&>(*owner));
        });
        content.addSubview(edit);
    }
    return cell;
}

std::optional<std::string> EditAccountViewController::getTimeLeftString(int seconds) {
    if (seconds < 0) return std::nullopt;
    std::string text;
    return VelantraWifi::formatDateString(text, seconds, true);
}

// Editor.

void EditAccountViewController::openEditor(int mode, int row) {
    auto editor = std::make_shared<AccountViewController>(mode);
    editor->setDelegate(this);
    editor->setEditRow(row);
    if (const fnd::Value* record = recordAt(ui::IndexPath::forRow(row, kAccountsSection))) {
        editor->setDefaultNum((*record)[kUserName].asString());
        editor->setDefaultPwd((*record)[kPassword].asString());
        editor->setDefaultLocation((*record)[kCity].asString());
    }
    if (ui::NavigationController* navigation = navigationController()) navigation->pushViewController(editor, true);
}

void EditAccountViewController::EditAccount(ui::TableViewCell& cell) {
    const auto indexPath = table_->indexPathForCell(cell);
    if (!indexPath || !isAccountRow(*indexPath)) return;
    openEditor(AccountViewController::kModeEdit, indexPath->row);
}

bool EditAccountViewController::removeEditRowAccount(int row, const fnd::Value& record) {
    bool written = true;
    if (isAccountRow(ui::IndexPath::forRow(row, kAccountsSection)) && row == selectIndexRow_) {
        written = AccountConfigUtil::SaveCurrentAccount(record);
        fnd::NotificationCenter::defaultCenter().post("accountConfig");
    }
    // The store holds the edited list now: the rows show it, also while the editor stays open
    // after a failure (no later write of the rows may bring the replaced entry back).
    readCurrentAccount();
    mulArray_ = AccountConfigUtil::GetAccountList().value_or(fnd::Value::Array{});
    setEditItemEnabled(!mulArray_.empty());
    if (table_) table_->reloadData();
    return written;
}

void EditAccountViewController::AccountViewControllerDidSaved(AccountViewController&) {
    if (ui::NavigationController* navigation = navigationController()) navigation->popViewControllerAnimated(true);
    readCurrentAccount();
    mulArray_ = AccountConfigUtil::GetAccountList().value_or(fnd::Value::Array{});
    setEditItemEnabled(!mulArray_.empty());
    table_->reloadData();
}
