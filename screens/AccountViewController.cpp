#include "AccountViewController.h"

#include "AccountConfigUtil.h"
#include "AccountViewControllerDelegate.h"
#include "AlertView.h"
#include "Application.h"
#include "BarButtonItem.h"
#include "CityViewController.h"
#include "Device.h"
#include "GetPassword.h"
#include "HelpLine.h"
#include "Image.h"
#include "NavigationController.h"
#include "ProvinceMapper.h"
#include "ScreenStyle.h"
#include "Settings.h"
#include "TextFormCell.h"
#include "TextMeasure.h"
#include "Timer.h"

#include <cctype>

namespace {

constexpr int kNameRow = 0;
constexpr int kPasswordRow = 1;
constexpr double kTipShift = 50;
constexpr double kHeaderHeight = 40;
constexpr const char* kNotStoredText = "帐号信息无法写入本机存储，请检查存储空间后重新尝试！";
const ui::Font kFormFont = ui::Font::systemFontOfSize(18);

bool isModernSystem() {
    return ui::Device::currentDevice().systemVersionNumber() >= 7;
}

}  // namespace

AccountViewController::AccountViewController(int mode) : mMode_(mode), mUserLabel_("帐号:"), mPassLabel_("密码:") {
    mLabelWidth_ = std::max(ui::TextMeasure::size(mUserLabel_, kFormFont, {512, 512}).width,
                            ui::TextMeasure::size(mPassLabel_, kFormFont, {512, 512}).width);
    const auto save = [this] { done(); };
    if (isModernSystem()) {
        navigationItem().setRightBarButtonItem(std::make_shared<ui::BarButtonItem>(
            ui::BarButtonItem::SystemItem::Save, [save](ui::BarButtonItem&) { save(); }));
    } else {
        auto button = std::make_shared<ui::Button>(ui::Rect(0, 0, 60, 25));
        button->setTitle("存储", ui::ControlState::Normal);
        button->setTitleColor(screen_style::accent(), ui::ControlState::Normal);
        button->setTitleColor(ui::Color::grayColor(), ui::ControlState::Disabled);
        button->addTarget(ui::ControlEvent::TouchUpInside, [save](ui::Control&) { save(); });
        navigationItem().setRightBarButtonItem(std::make_shared<ui::BarButtonItem>(button));
    }
}

AccountViewController::~AccountViewController() {
    if (gp_) {
        gp_->setDelegate(nullptr);
        gp_->cancelAllRequest();
    }
    if (timer_) timer_->invalidate();
    if (mUserInput_) mUserInput_->setDelegate(nullptr);
    if (mPassInput_) mPassInput_->setDelegate(nullptr);
    if (table_) {
        table_->setDataSource(nullptr);
        table_->setDelegate(nullptr);
    }
}

std::string AccountViewController::GetPassword() const {
    return mPassInput_ ? mPassInput_->text() : std::string();
}

ui::TableViewCell* AccountViewController::locationCell() {
    return locationCell_.get();
}

std::string AccountViewController::provinceName(const std::string& sid) {
    const auto names = ProvinceMapper::sharedManager().provinces();
    const auto found = names.find(sid);
    return found == names.end() ? std::string() : found->second;
}

void AccountViewController::loadView() {
    const ui::Rect frame(0, 0, 320, screen_style::contentHeight());
    auto root = std::make_shared<ui::View>(frame);
    root->setBackgroundColor(ui::Color::fromPatternImage("groupTableViewBackground"));
    setView(root);
    table_ = screen_style::groupedTable(frame);
    root->addSubview(table_);
}

void AccountViewController::viewDidLoad() {
    count_ = -1;

    auto nameCell = std::make_shared<TextFormCell>(ui::TableViewCell::Style::Default, "nameCell", mLabelWidth_, kFormFont);
    nameCell->textLabel().setText(mUserLabel_);
    mUserInput_ = nameCell->textField();
    mUserInput_->setPlaceholder("您的SkarventWiFi帐号");
    mUserInput_->setReturnKeyType(ui::TextInputTraits::ReturnKeyType::Next);
    mUserInput_->setAccessibilityIdentifier("account");
    mUserInput_->setDelegate(this);
    mUserInput_->addTarget(ui::ControlEvent::EditingChanged, [this](ui::Control&) { NameChanged(); });
    mUserInput_->addTarget(ui::ControlEvent::EditingDidEnd, [this](ui::Control&) { NameEditEnd(); });
    mUserInput_->setText(defaultNum_.value_or(std::string()));
    nameCell_ = nameCell;
    NameEditEnd();

    auto passwordCell = std::make_shared<TextFormCell>(ui::TableViewCell::Style::Default, "passwordCell", mLabelWidth_, kFormFont);
    passwordCell->textLabel().setText(mPassLabel_);
    mPassInput_ = passwordCell->textField();
    mPassInput_->setSecureTextEntry(true);
    mPassInput_->setPlaceholder("您的SkarventWiFi密码");
    mPassInput_->setReturnKeyType(ui::TextInputTraits::ReturnKeyType::Done);
    mPassInput_->setAccessibilityIdentifier("password");
    mPassInput_->setDelegate(this);
    mPassInput_->addTarget(ui::ControlEvent::EditingChanged, [this](ui::Control&) { PassChanged(); });
    mPassInput_->setText(defaultPwd_.value_or(std::string()));
    passwordCell_ = passwordCell;

    locationCell_ = std::make_shared<ui::TableViewCell>(ui::TableViewCell::Style::Value1, "locationCell");
    locationCell_->textLabel().setText("开户地:");
    locationCell_->textLabel().setFont(kFormFont);
    locationCell_->detailTextLabel()->setText("请选择开户地");

    const ui::Font buttonFont = ui::Font::boldSystemFontOfSize(14);
    // The button lies over the password row, at (225, 93) of the table: in the row itself, so that
    // the row never covers it.
    passwordBtn_ = std::make_shared<ui::Button>(
        ui::Rect(225, 93 - kHeaderHeight - ui::TableView::kDefaultRowHeight, ui::TextMeasure::width(kPasswordTitle, buttonFont) + 16, 28));
    passwordBtn_->titleLabel().setFont(buttonFont);
    passwordBtn_->setTitle(kPasswordTitle, ui::ControlState::Normal);
    passwordBtn_->setTitle(kPasswordTitle, ui::ControlState::Disabled);
    if (const auto background = ui::Image::named("getpassword_bg.png"))
        passwordBtn_->setBackgroundImage(background->stretchableImage(5, 5), ui::ControlState::Normal);
    passwordBtn_->setAccessibilityIdentifier("getPassword");
    passwordBtn_->addTarget(ui::ControlEvent::TouchUpInside, [this](ui::Control&) { fetchPassword(); });
    passwordBtn_->setEnabled(ProvinceMapper::sharedManager().IsCorvantaMobile(mUserInput_->text()));
    passwordCell_->contentView().addSubview(passwordBtn_);

    if (!isModernSystem()) {
        weakpasswordTips_ = std::make_shared<ui::Label>(ui::Rect(15, -kTipShift, 290, kTipShift));
        weakpasswordTips_->setNumberOfLines(2);
        weakpasswordTips_->setTextColor(ui::Color::redColor());
        weakpasswordTips_->setFont(ui::Font::systemFontOfSize(15));
        weakpasswordTips_->setText(weakPasswordText());
        weakpasswordTips_->setAlpha(0.1);
        view()->addSubview(weakpasswordTips_);
    }

    table_->setDataSource(this);
    table_->setDelegate(this);
    table_->reloadData();
}

void AccountViewController::viewWillDisappear(bool animated) {
    BaseViewController::viewWillDisappear(animated);
    ui::NavigationController* navigation = navigationController();
    bool stacked = false;
    if (navigation != nullptr) {
        for (const auto& screen : navigation->viewControllers()) stacked = stacked || screen.get() == this;
    }
    if (!stacked && gp_) {
        gp_->setDelegate(nullptr);
        gp_->cancelAllRequest();
    }
}

void AccountViewController::backAction() {
    if (ui::NavigationController* navigation = navigationController()) navigation->popViewControllerAnimated(true);
}

// Table.

int AccountViewController::tableViewNumberOfRowsInSection(ui::TableView&, int) {
    return 3;
}

std::shared_ptr<ui::TableViewCell> AccountViewController::tableViewCellForRowAtIndexPath(ui::TableView&,
                                                                                        ui::IndexPath indexPath) {
    if (indexPath.row == kNameRow || indexPath.row == kPasswordRow) {
        auto cell = indexPath.row == kNameRow ? nameCell_ : passwordCell_;
        cell->setAccessoryType(ui::TableViewCell::AccessoryType::None);
        cell->setSelectionStyle(ui::TableViewCell::SelectionStyle::None);
        return cell;
    }
    drawLocationRow(*locationCell_);
    return locationCell_;
}

void AccountViewController::drawLocationRow(ui::TableViewCell& cell) {
    setLocationFixed(false);
    const std::string name = mUserInput_->text();
    if (name.empty()) return;
    if (defaultLocation_) {
        // The opening area, unless one was chosen or looked up since.
        if (!mUserLocation_) mUserLocation_ = defaultLocation_;
        cell.detailTextLabel()->setText(provinceName(*mUserLocation_));
        return;
    }
    const auto province = ProvinceMapper::sharedManager().MapProvice(name);
    if (!province) return;
    mUserLocation_ = (*province)["sid"].asString();
    cell.detailTextLabel()->setText(mUserLocation_ ? provinceName(*mUserLocation_) : std::string());
    setLocationFixed(true);
}

void AccountViewController::setLocationFixed(bool fixed) {
    locationFixed_ = fixed;
    locationCell_->setAccessoryType(fixed ? ui::TableViewCell::AccessoryType::None
                                          : ui::TableViewCell::AccessoryType::DisclosureIndicator);
    locationCell_->setSelectionStyle(fixed ? ui::TableViewCell::SelectionStyle::None
                                           : ui::TableViewCell::SelectionStyle::Blue);
}

void AccountViewController::tableViewDidSelectRowAtIndexPath(ui::TableView& tableView, ui::IndexPath indexPath) {
    if (indexPath == mLocationPath_ && !locationFixed_) {
        auto picker = std::make_shared<CityViewController>();
        picker->setSelectionDelegate(this);
        picker->setSelected(mUserLocation_.value_or(std::string()));
        if (ui::NavigationController* navigation = navigationController()) navigation->pushViewController(picker, true);
    }
    tableView.deselectRowAtIndexPath(indexPath, true);
}

double AccountViewController::tableViewHeightForHeaderInSection(ui::TableView&, int) {
    return kHeaderHeight;
}

double AccountViewController::tableViewHeightForFooterInSection(ui::TableView&, int) {
    return 40;
}

std::shared_ptr<ui::View> AccountViewController::tableViewViewForFooterInSection(ui::TableView&, int) {
    auto footer = std::make_shared<ui::View>(ui::Rect(15, 10, 300, 40));
    auto text = std::make_shared<ui::Label>(ui::Rect(30, 5, 220, 30));
    text->setText("*如使用过程中遇到问题,请致电:");
    text->setFont(ui::Font::systemFontOfSize(12));
    text->setBackgroundColor(ui::Color::clearColor());
    footer->addSubview(text);
    auto phone = std::make_shared<ui::Button>(ui::Rect(200, 7, 80, 30));
    phone->setImage(ui::Image::named("phoneNum.png"), ui::ControlState::Normal);
    phone->setImage(ui::Image::named("phoneNum_select.png"), ui::ControlState::Highlighted);
    phone->setTitle(HelpLine::number(), ui::ControlState::Normal);
    phone->setAccessibilityIdentifier("callForHelp");
    phone->addTarget(ui::ControlEvent::TouchUpInside, [this](ui::Control&) { callForHelp(); });
    footer->addSubview(phone);
    return footer;
}

// Fields.

void AccountViewController::NameChanged() {
    // The password field is emptied with a looked-up edit, the weak-password tip about it with it.
    if (numberLookup_.edited(mUserInput_, *mPassInput_)) hideWeakPasswordTip();
}

void AccountViewController::nameLookedUp(const std::optional<fnd::Value>& province) {
    const std::string text = mUserInput_->text();
    if (province) {
        mUserLocation_ = (*province)["sid"].asString();
        locationCell_->detailTextLabel()->setText(mUserLocation_ ? provinceName(*mUserLocation_) : std::string());
        const bool timeCard = ProvinceMapper::IsTimeCard(text);
        setLocationFixed(timeCard);
        passwordBtn_->setHidden(timeCard);
        passwordBtn_->setEnabled(!timer_ && ProvinceMapper::sharedManager().IsCorvantaMobile(text));
    } else if (mUserLocation_) {
        mUserLocation_.reset();
        setLocationFixed(false);
        locationCell_->detailTextLabel()->setText("请选择开户地");
        passwordBtn_->setHidden(false);
        passwordBtn_->setEnabled(false);
    }
}

void AccountViewController::NameEditEnd() {
    std::string name = mUserInput_->text();
    if (!ProvinceMapper::IsTimeCard(name)) return;
    for (char& character : name) character = static_cast<char>(std::toupper(static_cast<unsigned char>(character)));
    mUserInput_->setText(name);
}

void AccountViewController::PassChanged() {
    hideWeakPasswordTip();
}

bool AccountViewController::textFieldShouldReturn(ui::TextField& textField) {
    if (&textField == mUserInput_.get()) mPassInput_->becomeFirstResponder();
    textField.resignFirstResponder();
    return true;
}

void AccountViewController::cityViewControllerDidSelecton(CityViewController& picker) {
    mUserLocation_ = picker.selected();
    locationCell_->detailTextLabel()->setText(provinceName(picker.selected()));
}

// Saving.

void AccountViewController::showAlert(const std::string& message) {
    std::make_shared<ui::AlertView>("提示", message, nullptr, "确定")->show();
}

std::string AccountViewController::weakPasswordText() const {
    return "很抱歉，您当前所用的密码较弱或帐号密码包含了中文字符，请致电" +
           fnd::Settings::shared().stringOr("operator.hotline", "") + "重置密码";
}

void AccountViewController::done() {
    const std::string name = mUserInput_->text();
    const std::string password = mPassInput_->text();
    if (name.empty()) {
        mUserInput_->becomeFirstResponder();
        showAlert("请输入您的登录帐号");
        return;
    }
    if (!mUserLocation_ || mUserLocation_->empty()) {
        showAlert("请选择您登录帐号所对应的开户地,若系统无法识别帐号所在地区可默认选择“全国”或“全国中心”");
        return;
    }
    if (password.empty()) {
        mPassInput_->becomeFirstResponder();
        showAlert("请输入帐号对应的登录密码");
        return;
    }
    if (AccountConfigUtil::isweakPassward(password, name)) {
        if (isModernSystem()) {
            showAlert(weakPasswordText());
        } else {
            showWeakPasswordTip();
        }
        return;
    }
    // The list screen pops the editor when told of the save: keep it for the rest of this call.
    const auto self = shared();
    const fnd::Value record =
        fnd::Value::dictionary({{"CFG_UserName", name}, {"CFG_City", *mUserLocation_}, {"CFG_Password", password}});
    // An edited account takes its entry's place in one write of the list: no failure between two
    // writes can leave the list without it.
    bool stored = mMode_ == kModeEdit ? AccountConfigUtil::SaveEditedAccount(record, editRow_)
                                      : AccountConfigUtil::SaveAccountMutiplePlist(record, editRow_);
    if (stored && mMode_ == kModeEdit && delegate_ != nullptr)
        stored = delegate_->removeEditRowAccount(editRow_, record);
    if (!stored) {
        // The form stays open with what was typed, for another try.
        showAlert(kNotStoredText);
        return;
    }
    stopCountdown();
    if (delegate_ != nullptr) delegate_->AccountViewControllerDidSaved(*this);
}

void AccountViewController::showWeakPasswordTip() {
    if (!weakpasswordTips_ || weakpasswordTips_->alpha() == 1) return;
    ui::View::animate(0.3, [this] {
        table_->setFrame(table_->frame().offsetBy(0, kTipShift));
        weakpasswordTips_->setFrame(weakpasswordTips_->frame().offsetBy(0, kTipShift));
        weakpasswordTips_->setAlpha(1);
    });
}

void AccountViewController::hideWeakPasswordTip() {
    if (!weakpasswordTips_ || weakpasswordTips_->alpha() != 1) return;
    table_->setFrame(table_->frame().offsetBy(0, -kTipShift));
    weakpasswordTips_->setFrame(weakpasswordTips_->frame().offsetBy(0, -kTipShift));
    weakpasswordTips_->setAlpha(0.1);
}

// Dynamic password.

void AccountViewController::fetchPassword() {
    const std::string number = mUserInput_->text();
    if (const auto refusal = ::GetPassword::refusalMessage(number)) {
        showAlert(*refusal);
        return;
    }
    if (!gp_) gp_ = std::make_unique<::GetPassword>();
    gp_->initWithURL(::GetPassword::requestURL(number), this);
    passwordBtn_->setEnabled(false);
    mPassInput_->setText({});
    mPassInput_->becomeFirstResponder();
    count_ = -1;
    if (timer_) timer_->invalidate();
    // The countdown keeps the form alive until it ends.
    timer_ = fnd::Timer::schedule(1, true, [self = shared()](fnd::Timer&) {
        static_cast<AccountViewController&>(*self).timerFireMethod();
    });
}

void AccountViewController::timerFireMethod() {
    if (count_ == -1) count_ = kPasswordCountdown;
    if (count_ == 0) {
        stopCountdown();
        passwordBtn_->setEnabled(true);
        passwordBtn_->setHidden(false);
        return;
    }
    passwordBtn_->setTitle(std::to_string(count_), ui::ControlState::Disabled);
    --count_;
    passwordBtn_->setEnabled(false);
    passwordBtn_->setHidden(false);
}

void AccountViewController::stopCountdown() {
    if (!timer_) return;
    count_ = -1;
    passwordBtn_->setTitle(kPasswordTitle, ui::ControlState::Disabled);
    // Invalidating releases the callback that holds this form: keep it for the rest of this call.
    const auto self = shared();
    const auto timer = std::move(timer_);
    timer->invalidate();
}

void AccountViewController::showGetPasswordAlert(const std::string& message) {
    ui::Application::sharedApplication().setNetworkActivityIndicatorVisible(false);
    showAlert(message);
    cancelTimer();
}

void AccountViewController::cancelTimer() {
    if (!timer_) return;
    stopCountdown();
    passwordBtn_->setEnabled(true);
}

void AccountViewController::callForHelp() {
    HelpLine::callForHelp("确定");
}
