/*
 * Drives the "我的" tab: a grouped table with one header row and five menu rows, redrawn from the
 * user defaults. A bound phone gets a header with balance, level, cards, progress bar and a
 * sign-in button; otherwise a guest header leads to phone binding. Notifications from the points
 * manager call RefreashCredits (figures arrived) or failedToRefreashCredits (ending
 * pull-to-refresh). sheduleTimer and boundHeader each start a SecondsCountdown to the stored
 * "signinDate", which swaps the button image and shows the time left. The header's element
 * pointers are reset by guestHeader, and several methods treat a null signButton_ as "guest header
 * is showing".
 */
#include "PersonalCenterViewController.h"

#include "BindingPhoneViewController.h"
#include "DelayedPerform.h"
#include "Dispatch.h"
#include "EditAccountViewController.h"
#include "CountdownText.h"
#include "CreditDetailViewController.h"
#include "CreditsRuleViewController.h"
#include "IdentifierAddition.h"
#include "Image.h"
#include "InstanceObject.h"
#include "MapViewController.h"
#include "NavigationController.h"
#include "NotificationCenter.h"
#include "PointsAccount.h"
#include "ScreenEdgePanGestureRecognizer.h"
#include "SecondsCountdown.h"
#include "SettingViewController.h"
#include "UserDefaults.h"
#include "WaitView.h"
#include "WiFiPointsManager.h"

#include <algorithm>
#include <cctype>

namespace {

// Table background colour; the grouped table's own background view is removed so it shows.
const ui::Color kLightGrey = ui::Color::rgb(237, 240, 246);
// Defaults key of the sign-in deadline; while present the button waits, and the countdown's end
// removes it.
constexpr const char* kSignInDate = "signinDate";
// Button image while sign-in is open; kWaiting is shown during the countdown.
constexpr const char* kReady = "linghongbao.png";
constexpr const char* kWaiting = "linghongbao_d.png";

struct MenuRow {
    const char* text;
    const char* image;
};

// The order here is the order of section 1's rows, and tableViewDidSelectRowAtIndexPath switches
// on those row indexes, so both must change together.
constexpr MenuRow kMenu[] = {
    {"时长豆明细", "geren01.png"}, {"如何获取时长豆", "geren02.png"}, {"我的时长卡", "geren03.png"},
    {"热点地图", "geren04.png"},   {"更多", "geren05.png"},
};

fnd::UserDefaults& defaults() {
    return fnd::UserDefaults::standardUserDefaults();
}

// White system-font label used throughout the bound header.
std::shared_ptr<ui::Label> whiteLabel(ui::Rect frame, double size) {
    auto label = std::make_shared<ui::Label>(frame);
    label->setFont(ui::Font::systemFontOfSize(size));
    label->setTextColor(ui::Color::whiteColor());
    return label;
}

// A card picture with a title that takes no touches.
std::shared_ptr<ui::Button> card(ui::Rect frame, const char* image, ui::Color titleColor) {
    auto made = std::make_shared<ui::Button>(frame);
    made->setBackgroundImage(ui::Image::named(image), ui::ControlState::Normal);
    made->setTitleColor(titleColor, ui::ControlState::Normal);
    made->titleLabel().setFont(ui::Font::systemFontOfSize(12));
    made->setUserInteractionEnabled(false);
    return made;
}

// Reads the bound-phone balance only, whatever the current binding state; callers check the key
// first where it may be absent.
std::string balanceTitle() {
    return "我有" + defaults().objectForKey(PointsAccount::kBoundBalanceKey).stringValue() + "豆";
}

// Empty text when no growth value has been stored yet, so the label shows nothing instead of zero.
std::string growthText() {
    if (!defaults().hasKey("lastlevelPoints")) return {};
    return "成长值:" + std::to_string(defaults().integerForKey("lastlevelPoints"));
}

}  // namespace

PersonalCenterViewController::PersonalCenterViewController() {
    setTitle("我的");
}

// Observers and the delayed sheduleTimer call capture this, so both are cancelled here; the
// table's data source and delegate are cleared so it cannot call back into a destroyed controller.
PersonalCenterViewController::~PersonalCenterViewController() {
    fnd::NotificationCenter::defaultCenter().removeObserver(this);
    fnd::DelayedPerform::cancelPreviousPerformRequests(this);
    if (mTableView_) {
        mTableView_->setDataSource(nullptr);
        mTableView_->setDelegate(nullptr);
    }
}

// Only signCountdown_ counts; the countdown started by boundHeader does not make this true.
bool PersonalCenterViewController::isTimering() const {
    return signCountdown_ && signCountdown_->isRunning();
}

void PersonalCenterViewController::viewDidLoad() {
    mTableView_ = std::make_shared<ui::TableView>(view()->bounds(), ui::TableView::Style::Grouped);
    mTableView_->setBackgroundView(nullptr);
    mTableView_->setBackgroundColor(kLightGrey);
    mTableView_->setDataSource(this);
    mTableView_->setDelegate(this);
    view()->addSubview(mTableView_);
    auto& center = fnd::NotificationCenter::defaultCenter();
    // The points manager's outcome arrives through these notifications;
    // PointsAccount::storeBalance posts "refreashPoints" after writing a balance.
    center.addObserver(this, "refreashPoints", nullptr, [this](const fnd::Notification&) { RefreashCredits(); });
    center.addObserver(this, "failedRefreashPoints", nullptr,
                       [this](const fnd::Notification&) { failedToRefreashCredits(); });
    center.addObserver(this, "scheduleTimer", nullptr, [this](const fnd::Notification&) { sheduleTimer(); });
    if (ui::NavigationController* navigation = navigationController()) {
        // Edge swipe-back is turned off on the navigation controller while this screen loads.
        if (auto* swipeBack = navigation->interactivePopGestureRecognizer()) swipeBack->setEnabled(false);
    }
    // A second after load the sign-in state is checked; by then the table has usually built the
    // header, whose signButton_ sheduleTimer needs.
    fnd::DelayedPerform::performAfterDelay(this, "sheduleTimer", 1, [this] { sheduleTimer(); });
    setupRefresh();
}

// Pull to refresh.

void PersonalCenterViewController::setupRefresh() {
    // Guests get no pull-to-refresh, so refreshHeader_ stays null for them.
    if (!InstanceObject::bindPhoneString()) return;
    refreshHeader_ = ui::RefreshHeaderView::addToScrollView(*mTableView_, [this] { headerRereshing(); });
    // Starting the refresh at once runs headerRereshing, which asks the server for the figures.
    refreshHeader_->beginRefreshing();
}

void PersonalCenterViewController::headerRereshing() {
    const auto phone = InstanceObject::bindPhoneString();
    if (!phone) return;
    WiFiPointsManager& points = WiFiPointsManager::sharedManager();
    // Reset to zero before each fetch.
    points.setGetpointsNum(0);
    points.getPointsFromServer(*phone);
}

void PersonalCenterViewController::failedToRefreashCredits() {
    std::weak_ptr<ui::ViewController> weak = weak_from_this();
    // The header is closed a second later; the weak pointer lets the screen go away meanwhile
    // without the block touching it.
    fnd::Dispatch::asyncMainAfter(1, [weak] {
        if (const auto screen = weak.lock()) {
            auto& self = static_cast<PersonalCenterViewController&>(*screen);
            if (self.refreshHeader_) self.refreshHeader_->endRefreshing();
        }
    });
}

// Redrawing.

void PersonalCenterViewController::RefreashCredits() {
    const auto phone = InstanceObject::bindPhoneString();
    // Nothing to draw without a bound phone and a stored bound balance.
    if (!phone || !defaults().hasKey(PointsAccount::kBoundBalanceKey)) return;
    if (!signButton_) {
        // Drawn as the guest header: draw the bound one and ask again for the figures.
        mTableView_->reloadRowsAtIndexPaths({{0, 0}}, ui::TableView::RowAnimation::Automatic);
        WiFiPointsManager::sharedManager().getPointsFromServer(*phone);
        return;
    }
    // Only reached once boundHeader has set every element this method and placeCards touch.
    placeCards();
    bubble_->setTitle(balanceTitle(), ui::ControlState::Normal);
    levelLabel_->setText(defaults().objectForKey("lastlevelName").stringValue());
    growthLabel_->setText(growthText());
    if (refreshHeader_) refreshHeader_->endRefreshing();
}

void PersonalCenterViewController::placeCards() {
    // The right card needs both its name and the points still needed; the left card needs only its
    // name.
    const bool right = defaults().hasKey("nextexchangeGood") && defaults().hasKey("needPoints");
    const bool left = defaults().hasKey("exchangeGood");
    rightCard_->setHidden(!right);
    needLabel_->setHidden(!right);
    if (right) {
        rightCard_->setTitle(defaults().objectForKey("nextexchangeGood").stringValue(), ui::ControlState::Normal);
        const long need = defaults().integerForKey("needPoints");
        // A zero or negative need leaves the label's previous text in place.
        if (need > 0) needLabel_->setText("再赚" + std::to_string(need) + "时长豆");
    }
    exchangeableLabel_->setHidden(!left);
    leftCard_->setHidden(!left);
    if (left) leftCard_->setTitle(defaults().objectForKey("exchangeGood").stringValue(), ui::ControlState::Normal);
    // With neither card there is nothing to move, so bubble and bar keep their frames.
    if (!left && !right) return;
    // Positions the bubble over the progress bar's end. Both cards: cards at x 10 and 220, bubble
    // at 120, bar 130 of the 260-wide track. Left only: bubble at 220 and bar 228, near the full
    // track. Right only: bubble at 20 and bar 30, near the start.
    ui::View::animate(1, [&] {
        double bubbleX = 120;
        double barWidth = 130;
        if (left && right) {
            leftCard_->setFrame(ui::Rect(10, leftCard_->frame().origin.y, 80, 54));
            rightCard_->setFrame(ui::Rect(220, rightCard_->frame().origin.y, 80, 54));
        } else if (left) {
            bubbleX = 220;
            barWidth = 228;
        } else {
            bubbleX = 20;
            barWidth = 30;
        }
        const ui::Rect bubble = bubble_->frame();
        bubble_->setFrame(ui::Rect(bubbleX, bubble.origin.y, bubble.size.width, bubble.size.height));
        const ui::Rect bar = progressBar_->frame();
        progressBar_->setFrame(ui::Rect(bar.origin.x, bar.origin.y, barWidth, bar.size.height));
    });
}

// Sign-in.

void PersonalCenterViewController::sign() {
    // A running countdown means today's sign-in is taken, so a toast shows for kToastSeconds
    // instead.
    if (isTimering()) {
        const auto toast = WaitView::shareWaitView();
        toast->label()->setText("今天您已经领签到了！");
        toast->showWithTimeInInterval(kToastSeconds);
        return;
    }
    ui::NavigationController* navigation = navigationController();
    // The sign-in flow is drawn over the navigation controller's view when there is one, else over
    // this screen's view.
    WiFiPointsManager::sharedManager().signInTheView(navigation != nullptr ? *navigation->view() : *view(),
                                                     InstanceObject::bindPhoneString());
}

void PersonalCenterViewController::sheduleTimer() {
    // No-op while a countdown runs, for guests, and before the bound header exists.
    if (isTimering() || !InstanceObject::bindPhoneString() || !signButton_) return;
    // No stored deadline means sign-in is open: ready image, empty countdown.
    if (!defaults().hasKey(kSignInDate)) {
        signButton_->setBackgroundImage(ui::Image::named(kReady), ui::ControlState::Normal);
        countdownLabel_->setText("");
        return;
    }
    signCountdown_ = startSignCountdown();
}

std::unique_ptr<SecondsCountdown> PersonalCenterViewController::startSignCountdown() {
    // The stored value is divided by 1000 before it becomes the countdown's end; a stored 90,500
    // gives 90.
    const std::int64_t end = defaults().int64ForKey(kSignInDate) / 1000;
    // Weak pointers let a header rebuilt or dropped during the countdown be released; the
    // callbacks then skip the missing views.
    std::weak_ptr<ui::Button> button = signButton_;
    std::weak_ptr<ui::Label> label = countdownLabel_;
    return std::make_unique<SecondsCountdown>(
        end,
        [button, label](std::int64_t left) {
            if (const auto shown = button.lock()) shown->setBackgroundImage(ui::Image::named(kWaiting), ui::ControlState::Normal);
            if (const auto text = label.lock()) text->setText(CountdownText::lefttimeStringFromInt(left).value_or(""));
        },
        [button, label] {
            // At the end the button is ready again and the deadline key is removed, so
            // sheduleTimer next sees sign-in open.
            if (const auto shown = button.lock()) shown->setBackgroundImage(ui::Image::named(kReady), ui::ControlState::Normal);
            if (const auto text = label.lock()) text->setText("");
            defaults().removeObjectForKey(kSignInDate);
        });
}

// The table.

int PersonalCenterViewController::numberOfSectionsInTableView(ui::TableView& tableView) {
    (void)tableView;
    return 2;
}

int PersonalCenterViewController::tableViewNumberOfRowsInSection(ui::TableView& tableView, int section) {
    (void)tableView;
    // Section 0 is the single header row; section 1 has one row per kMenu entry, five.
    return section == 0 ? 1 : static_cast<int>(std::size(kMenu));
}

double PersonalCenterViewController::tableViewHeightForRowAtIndexPath(ui::TableView& tableView, ui::IndexPath indexPath) {
    (void)tableView;
    if (indexPath.section == 1) return 50;
    // The bound header is 170 high to fit the cards and bar down to y 146; the guest header needs
    // 80.
    return InstanceObject::bindPhoneString() ? 170 : 80;
}

double PersonalCenterViewController::tableViewHeightForHeaderInSection(ui::TableView& tableView, int section) {
    (void)tableView, (void)section;
    return 0;
}

double PersonalCenterViewController::tableViewHeightForFooterInSection(ui::TableView& tableView, int section) {
    (void)tableView;
    // Only the menu section has a footer, 50 high.
    return section == 1 ? 50 : 0;
}

std::shared_ptr<ui::TableViewCell> PersonalCenterViewController::tableViewCellForRowAtIndexPath(ui::TableView& tableView,
                                                                                               ui::IndexPath indexPath) {
    if (indexPath.section == 0) {
        const auto phone = InstanceObject::bindPhoneString();
        // The header is built afresh on each request, never dequeued, and the screen keeps it in
        // headerCell_; building it also replaces the element pointers.
        headerCell_ = phone ? boundHeader(tableView, *phone) : guestHeader(tableView);
        return headerCell_;
    }
    auto cell = tableView.dequeueReusableCellWithIdentifier("Cell");
    if (!cell) cell = std::make_shared<ui::TableViewCell>(ui::TableViewCell::Style::Default, "Cell");
    // Row indexes come from tableViewNumberOfRowsInSection, so they stay within kMenu.
    const MenuRow& row = kMenu[indexPath.row];
    cell->textLabel().setText(row.text);
    cell->textLabel().setFont(ui::Font::boldSystemFontOfSize(16));
    cell->imageView().setImage(ui::Image::named(row.image));
    cell->setAccessoryType(ui::TableViewCell::AccessoryType::DisclosureIndicator);
    return cell;
}

std::shared_ptr<ui::TableViewCell> PersonalCenterViewController::guestHeader(ui::TableView& tableView) {
    (void)tableView;
    // Clearing these marks the guest state: RefreashCredits then reloads the header and
    // sheduleTimer returns early.
    signButton_.reset();
    countdownLabel_.reset();
    headerCountdown_.reset();
    auto cell = std::make_shared<ui::TableViewCell>(ui::TableViewCell::Style::Subtitle, "loginCell");
    cell->setBackgroundView(std::make_shared<ui::ImageView>(ui::Image::named("cell_bg_2.png")));
    cell->imageView().setImage(ui::Image::named("dengluqian.png"));
    const std::string device = IdentifierAddition::uniqueDeviceIdentifier().value_or(std::string());
    // Only an identifier longer than 8 characters is shown, as its first 8 in upper case, e.g.
    // "a1b2c3d4e5" gives "A1B2C3D4"; shorter ones leave the title empty.
    if (device.size() > 8) {
        std::string shortId = device.substr(0, 8);
        std::transform(shortId.begin(), shortId.end(), shortId.begin(), [](unsigned char c) { return std::toupper(c); });
        cell->textLabel().setText("游客ID:" + shortId);
    }
    cell->textLabel().setTextColor(ui::Color::whiteColor());
    if (ui::Label* detail = cell->detailTextLabel()) {
        detail->setText("您尚未完善个人信息~");
        detail->setTextColor(ui::Color::whiteColor());
    }
    return cell;
}

std::shared_ptr<ui::TableViewCell> PersonalCenterViewController::boundHeader(ui::TableView& tableView,
                                                                            const std::string& phone) {
    (void)tableView;
    auto cell = std::make_shared<ui::TableViewCell>(ui::TableViewCell::Style::Subtitle, "loginCell");
    cell->setBackgroundView(std::make_shared<ui::ImageView>(ui::Image::named("cell_bg_1.png")));
    cell->setSelectionStyle(ui::TableViewCell::SelectionStyle::None);
    ui::View& content = cell->contentView();

    auto avatar = std::make_shared<ui::ImageView>(ui::Image::named("dengluqian.png"));
    avatar->setFrame(ui::Rect(15, 10, 50, 50));
    content.addSubview(avatar);
    auto phoneLabel = whiteLabel(ui::Rect(75, 10, 120, 18), 14);
    phoneLabel->setText(phone);
    content.addSubview(phoneLabel);
    auto levelIcon = std::make_shared<ui::ImageView>(ui::Image::named("wode_dengji.png"));
    levelIcon->setFrame(ui::Rect(75, 32, 16, 16));
    content.addSubview(levelIcon);
    levelLabel_ = whiteLabel(ui::Rect(95, 30, 80, 18), 14);
    levelLabel_->setText(defaults().objectForKey("lastlevelName").stringValue());
    content.addSubview(levelLabel_);
    growthLabel_ = whiteLabel(ui::Rect(180, 30, 90, 18), 14);
    growthLabel_->setText(growthText());
    content.addSubview(growthLabel_);

    // The button sits at the header's right, x 255 to 305; its countdown label is centred inside
    // it at y 19.
    signButton_ = std::make_shared<ui::Button>(ui::Rect(255, 10, 50, 50));
    signButton_->setAccessibilityIdentifier("sign");
    signButton_->setBackgroundImage(ui::Image::named(kReady), ui::ControlState::Normal);
    signButton_->addTarget(ui::ControlEvent::TouchUpInside, [this](ui::Control&) { sign(); });
    countdownLabel_ = whiteLabel(ui::Rect(0, 19, 50, 12), 12);
    countdownLabel_->setTextAlignment(ui::TextAlignment::Center);
    signButton_->addSubview(countdownLabel_);
    content.addSubview(signButton_);

    auto track = std::make_shared<ui::ImageView>(ui::Image::named("wode_progress_bg.png"));
    track->setFrame(ui::Rect(30, 140, 260, 6));
    content.addSubview(track);
    progressBar_ = std::make_shared<ui::ImageView>(ui::Image::named("wode_progress.png"));
    // The bar starts at half the 260-wide track; placeCards later sets its width.
    progressBar_->setFrame(ui::Rect(30, 140, 130, 6));
    content.addSubview(progressBar_);
    exchangeableLabel_ = std::make_shared<ui::Label>(ui::Rect(30, 124, 60, 14));
    exchangeableLabel_->setText("可兑换");
    exchangeableLabel_->setFont(ui::Font::boldSystemFontOfSize(12));
    content.addSubview(exchangeableLabel_);
    needLabel_ = std::make_shared<ui::Label>(ui::Rect(200, 124, 90, 14));
    needLabel_->setFont(ui::Font::systemFontOfSize(12));
    const long need = defaults().integerForKey("needPoints");
    if (need > 0) needLabel_->setText("再赚" + std::to_string(need) + "时长豆");
    content.addSubview(needLabel_);
    leftCard_ = card(ui::Rect(10, 66, 80, 54), "wode_card1.png", ui::Color::grayColor());
    leftCard_->setTitle(defaults().objectForKey("exchangeGood").stringValue(), ui::ControlState::Normal);
    content.addSubview(leftCard_);
    rightCard_ = card(ui::Rect(220, 66, 80, 54), "wode_card1.png", ui::Color::grayColor());
    rightCard_->setTitle(defaults().objectForKey("nextexchangeGood").stringValue(), ui::ControlState::Normal);
    content.addSubview(rightCard_);
    bubble_ = card(ui::Rect(120, 60, 80, 76), "wode_card2.png", ui::Color::whiteColor());
    // An empty title when no bound balance is stored, avoiding "我有豆".
    bubble_->setTitle(defaults().hasKey(PointsAccount::kBoundBalanceKey) ? balanceTitle() : "", ui::ControlState::Normal);
    content.addSubview(bubble_);

    // At build time cards and labels show only when all three keys exist; placeCards later shows
    // each side on its own keys.
    const bool complete =
        defaults().hasKey("exchangeGood") && defaults().hasKey("nextexchangeGood") && defaults().hasKey("needPoints");
    for (ui::View* element : {static_cast<ui::View*>(exchangeableLabel_.get()), static_cast<ui::View*>(needLabel_.get()),
                              static_cast<ui::View*>(leftCard_.get()), static_cast<ui::View*>(rightCard_.get())})
        element->setHidden(!complete);

    headerCountdown_.reset();
    // The previous header's countdown is dropped first, so only the latest header is counted down
    // here.
    if (defaults().hasKey(kSignInDate)) headerCountdown_ = startSignCountdown();
    return cell;
}

void PersonalCenterViewController::tableViewDidSelectRowAtIndexPath(ui::TableView& tableView, ui::IndexPath indexPath) {
    tableView.deselectRowAtIndexPath(indexPath, false);
    if (indexPath.section == 0) {
        // The header row opens phone binding for guests only; a bound header does nothing.
        if (!InstanceObject::bindPhoneString()) pushScreen(std::make_shared<BindingPhoneViewController>());
        return;
    }
    switch (indexPath.row) {
    case 0: {
        auto history = std::make_shared<CreditDetailViewController>();
        const auto phone = InstanceObject::bindPhoneString();
        history->setUserId(phone);
        // The history screen gets the balance under the key matching the current binding state,
        // narrowed to int.
        const char* key = PointsAccount::balanceKey(phone.has_value());
        if (defaults().hasKey(key)) history->setNumberOfCredits(static_cast<int>(defaults().integerForKey(key)));
        pushScreen(history);
        break;
    }
    case 1: {
        auto help = std::make_shared<CreditsRuleViewController>();
        help->setIsLocal(false);
        pushScreen(help);
        break;
    }
    case 2:
        pushScreen(std::make_shared<EditAccountViewController>());
        break;
    case 3:
        pushScreen(std::make_shared<MapViewController>());
        break;
    default:
        // Row 4 and any later row open the settings screen.
        pushScreen(std::make_shared<SettingViewController>());
        break;
    }
}

void PersonalCenterViewController::pushScreen(std::shared_ptr<ui::ViewController> screen) {
    // The root's navigation bar is asked to hide before the push; without a navigation controller
    // nothing is pushed.
    fnd::NotificationCenter::defaultCenter().post("hiddenrootnavbar");
    screen->setHidesBottomBarWhenPushed(true);
    if (ui::NavigationController* navigation = navigationController()) navigation->pushViewController(std::move(screen), true);
}
