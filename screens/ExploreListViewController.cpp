/*
 * Shows one page of the Explore tab as a table of cards and acts on taps on a card or its icon.
 * The list arrives once through viewDidLoadCurrentView. tableViewCellForRowAtIndexPath builds each
 * cell's subviews once, and fillCell refills them for every row, starting icon downloads whose
 * callbacks set the image only on a cell still on screen. Row taps and icon taps both go through
 * selectRow to a handler per list type, which checks the network and the hotspot login and then
 * opens an offer wall, a URL or a page pushed through the delegate. On the actives page,
 * sheduleTimer runs a one-second timer that redraws the sign-in icon's remaining time on the main
 * queue until the stored target passes.
 */
#include "ExploreListViewController.h"

#include "AlertView.h"
#include "Application.h"
#include "BindingPhoneViewController.h"
#include "CardPictureLoader.h"
#include "Button.h"
#include "Clock.h"
#include "CountdownText.h"
#include "CreditsRuleViewController.h"
#include "Dispatch.h"
#include "DispatchTimer.h"
#include "ExploreListViewControllerDelegate.h"
#include "Image.h"
#include "ImageCacheQueue.h"
#include "ImageView.h"
#include "InstanceObject.h"
#include "InternetReachability.h"
#include "Label.h"
#include "NotificationCenter.h"
#include "OfferWalls.h"
#include "Screen.h"
#include "TimeCardForFreeManager.h"
#include "UserDefaults.h"
#include "VelantraWifi.h"
#include "WaitView.h"
#include "WiFiPointsManager.h"
#include "Window.h"

#include <cmath>
#include <cstdio>

namespace {

constexpr const char* kNoInternetText = "未连接到互联网，建议您在有WiFi覆盖区域或者启动3G网络使用。";
constexpr const char* kNotLoggedInText =
    "您已进入Velantra覆盖区域，但还未连接登录到互联网，建议您先进行认证登录或者启动3G网络访问。";
constexpr const char* kUnsupportedText = "当前版本客户端暂不支持此功能，请去appstore更新客户端版本！";
// Values of an item's "action" that mark the daily sign-in and the profile item; both get fixed
// icons instead of a downloaded one.
constexpr const char* kSignInAction = "sign.in";
constexpr const char* kProfileAction = "user.reg";
// User defaults key of the next sign-in time, stored in milliseconds.
constexpr const char* kSignInDateKey = "signinDate";
constexpr double kToastSeconds = 3;
// Side of the icon button and also the size requested for icon downloads.
constexpr double kIconSide = 50;
const ui::Color kPageBackground = ui::Color::rgb(237, 240, 246);

// Tags by which fillCell finds the subviews of a reused cell.
constexpr int kCardTag = 101;
constexpr int kTitleTag = 102;
constexpr int kSummaryTag = 103;

void showAlert(const std::string& message) {
    std::make_shared<ui::AlertView>("提示", message, nullptr, "确定")->show();
}

void showToast(const std::string& text) {
    const auto toast = WaitView::shareWaitView();
    toast->label()->setText(text);
    toast->showWithTimeInInterval(kToastSeconds);
}

// True on the hotspot's access point with no login up.
bool onHotspotWithoutLogin() {
    VelantraWifi& wifi = VelantraWifi::shareWifiManager();
    return wifi.isApConnected() && !wifi.connected();
}

// The target time of the next sign-in in whole seconds since 1970, when one is stored.
std::optional<std::int64_t> signInTarget() {
    const auto& defaults = fnd::UserDefaults::standardUserDefaults();
    if (!defaults.hasKey(kSignInDateKey)) return std::nullopt;
    // Turns the stored milliseconds into seconds: 90000 becomes 90.
    return static_cast<std::int32_t>(defaults.int64ForKey(kSignInDateKey) / 1000);
}

// Rounds down to whole seconds, so remaining times computed against signInTarget are whole
// numbers.
std::int64_t nowSeconds() {
    return static_cast<std::int64_t>(std::floor(fnd::Clock::now()));
}

// The icon button of a cell and its countdown label.
ui::Button* iconButtonOf(ui::TableViewCell& cell) {
    // Null when the cell has no subview with the icon tag or that subview is not a button.
    return dynamic_cast<ui::Button*>(cell.contentView().viewWithTag(ExploreListViewController::kIconTag));
}

ui::Label* countdownLabelOf(ui::Button& button) {
    return dynamic_cast<ui::Label*>(button.viewWithTag(ExploreListViewController::kCountdownTag));
}

// A remaining time above zero shows the greyed icon and the time text. Zero, less, or no value
// shows the normal icon and an empty label.
void showCountdown(ui::Button& button, std::optional<std::int64_t> remaining) {
    const bool waiting = remaining && *remaining > 0;
    button.setBackgroundImage(ui::Image::named(waiting ? "linghongbao_d.png" : "linghongbao.png"), ui::ControlState::Normal);
    if (ui::Label* label = countdownLabelOf(button))
        label->setText(waiting ? ExploreListViewController::lefttimeStringFromInt(*remaining).value_or("") : "");
}

}  // namespace

ExploreListViewController::ExploreListViewController() = default;

// Removes the observer whose block holds this raw pointer and cancels the countdown timer. It also
// detaches the table, which other owners may still keep, from this page.
ExploreListViewController::~ExploreListViewController() {
    fnd::NotificationCenter::defaultCenter().removeObserver(this);
    if (timer_) timer_->cancel();
    if (tableViewList_) {
        tableViewList_->setDataSource(nullptr);
        tableViewList_->setDelegate(nullptr);
    }
}

void ExploreListViewController::loadView() {
    auto page = std::make_shared<ui::View>(ui::Rect(0, 0, 314, 333));
    tableViewList_ = std::make_shared<ui::TableView>(page->bounds(), ui::TableView::Style::Plain);
    page->addSubview(tableViewList_);
    setView(page);
}

void ExploreListViewController::viewDidLoad() {
    isTimering_ = false;
    // The block holds this without ownership and relies on the destructor's removeObserver.
    fnd::NotificationCenter::defaultCenter().addObserver(this, "scheduleTimer", nullptr,
                                                         [this](const fnd::Notification&) { sheduleTimer(); });
    ui::TableView& table = *tableViewList_;
    table.setDelegate(this);
    table.setDataSource(this);
    table.setBackgroundView(nullptr);
    table.setBackgroundColor(kPageBackground);
    ui::Rect frame = table.frame();
    // Sets the height to 568 points on a four-inch screen and 460 otherwise.
    frame.size.height = ui::Screen::mainScreen().isFourInch() ? 568 : 460;
    table.setFrame(frame);
}

// An absent list is ignored, and so is every list once array_ holds items; an empty first list
// leaves room for a later one. view() makes sure the table exists before the reload. The countdown
// starts on a later main-queue turn, after the reload, and only if the page still exists.
void ExploreListViewController::viewDidLoadCurrentView(const std::optional<fnd::Value::Array>& list) {
    if (!list) return;
    if (!array_.empty()) return;
    array_ = *list;
    view();
    tableViewList_->reloadData();
    std::weak_ptr<ui::ViewController> weak = weak_from_this();
    fnd::Dispatch::asyncMain([weak] {
        if (const auto page = weak.lock()) static_cast<ExploreListViewController&>(*page).sheduleTimer();
    });
}

std::optional<std::string> ExploreListViewController::lefttimeStringFromInt(std::int64_t seconds) {
    return CountdownText::lefttimeStringFromInt(seconds);
}

// Table.

int ExploreListViewController::tableViewNumberOfRowsInSection(ui::TableView&, int) {
    // The movies/web page has one fixed row, whatever the list holds.
    return listtype_ == MoviesWeb ? 1 : static_cast<int>(array_.size());
}

double ExploreListViewController::tableViewHeightForRowAtIndexPath(ui::TableView&, ui::IndexPath) {
    return kRowHeight;
}

std::shared_ptr<ui::TableViewCell> ExploreListViewController::tableViewCellForRowAtIndexPath(ui::TableView& tableView,
                                                                                            ui::IndexPath indexPath) {
    // Subviews are built only for a new cell; a reused cell keeps its own, and fillCell refreshes
    // them.
    auto cell = tableView.dequeueReusableCellWithIdentifier("Cell");
    if (!cell) {
        cell = std::make_shared<ui::TableViewCell>(ui::TableViewCell::Style::Default, "Cell");
        cell->setSelectionStyle(ui::TableViewCell::SelectionStyle::None);
        cell->setBackgroundColor(kPageBackground);
        cell->setBackgroundView(nullptr);

        auto card = std::make_shared<ui::View>(ui::Rect(0, 8, 313, 68));
        card->setBackgroundColor(ui::Color::whiteColor());
        card->layer().setCornerRadius(2);
        card->setTag(kCardTag);
        cell->contentView().addSubview(card);

        auto icon = std::make_shared<ui::Button>(ui::Rect(12, 17, kIconSide, kIconSide));
        icon->setTag(kIconTag);
        ui::Button* iconButton = icon.get();
        // The row is looked up at tap time through the enclosing cell rather than captured, since
        // a reused cell shows different rows over time.
        icon->addTarget(ui::ControlEvent::TouchUpInside, [this, iconButton](ui::Control&) {
            // The cell that holds the button, however deep its content view sits.
            ui::TableViewCell* owner = nullptr;
            for (ui::View* up = iconButton->superview(); up && !owner; up = up->superview())
                owner = dynamic_cast<ui::TableViewCell*>(up);
            if (!owner) return;
            if (const auto row = tableViewList_->indexPathForCell(*owner)) selectRow(row->row);
        });
        cell->contentView().addSubview(icon);

        auto title = std::make_shared<ui::Label>(ui::Rect(80, 10, 100, 30));
        title->setTag(kTitleTag);
        title->setTextColor(ui::Color::rgb(65, 65, 65));
        title->setBackgroundColor(ui::Color::clearColor());
        title->setFont(ui::Font::systemFontOfSize(14));
        title->setTextAlignment(ui::TextAlignment::Left);
        title->setAdjustsFontSizeToFitWidth(true);
        cell->contentView().addSubview(title);

        auto summary = std::make_shared<ui::Label>(ui::Rect(80, 42, 200, 33));
        summary->setTag(kSummaryTag);
        summary->setTextColor(ui::Color::lightGrayColor());
        summary->setNumberOfLines(2);
        summary->setBackgroundColor(ui::Color::clearColor());
        summary->setFont(ui::Font::systemFontOfSize(12));
        summary->setTextAlignment(ui::TextAlignment::Left);
        summary->setLineBreakMode(ui::LineBreakMode::TruncatingTail);
        cell->contentView().addSubview(summary);

        auto separator = std::make_shared<ui::ImageView>(ui::Rect(80, 40, 160, 1));
        separator->setImage(ui::Image::named("sep_line_01.png"));
        cell->contentView().addSubview(separator);
    }
    fillCell(*cell, indexPath.row);
    return cell;
}

void ExploreListViewController::fillCell(ui::TableViewCell& cell, int row) {
    // The icon, title and summary are dereferenced without checks, so the cell must come from
    // tableViewCellForRowAtIndexPath.
    ui::Button& icon = *iconButtonOf(cell);
    icon.setAccessibilityIdentifier("icon" + std::to_string(row));
    // Clears what the cell showed for an earlier row, including a sign-in countdown label, so only
    // the sign-in item carries one.
    icon.setImage(nullptr, ui::ControlState::Normal);
    icon.setBackgroundImage(nullptr, ui::ControlState::Normal);
    if (ui::View* old = icon.viewWithTag(kCountdownTag)) old->removeFromSuperview();
    auto& title = static_cast<ui::Label&>(*cell.contentView().viewWithTag(kTitleTag));
    auto& summary = static_cast<ui::Label&>(*cell.contentView().viewWithTag(kSummaryTag));

    if (listtype_ == MoviesWeb) {
        icon.setImage(ui::Image::named("movies_surfing.png"), ui::ControlState::Normal);
        title.setText("Skarvent视讯");
        summary.setText("在Velantra网络下无需认证即可浏览");
        return;
    }
    // at() throws for a row beyond the list.
    const fnd::Value& item = array_.at(static_cast<std::size_t>(row));
    const std::string action = item["action"].stringValue();
    if (action == kSignInAction) {
        // A fresh label is made on every fill. It takes no touches, so taps reach the icon button
        // under it.
        auto countdown = std::make_shared<ui::Label>(ui::Rect(0, 20, 50, 10));
        countdown->setBackgroundColor(ui::Color::clearColor());
        countdown->setFont(ui::Font::systemFontOfSize(12));
        countdown->setTextAlignment(ui::TextAlignment::Center);
        countdown->setTag(kCountdownTag);
        countdown->setTextColor(ui::Color::rgb(169, 39, 42));
        countdown->setExclusiveTouch(true);
        countdown->setUserInteractionEnabled(false);
        icon.addSubview(countdown);
        const auto target = signInTarget();
        // With no stored target, the icon shows as normal. Otherwise the remaining seconds decide:
        // a target of 1000 with now at 940 gives 60 and the greyed icon.
        showCountdown(icon, target ? std::optional<std::int64_t>(*target - nowSeconds()) : std::nullopt);
    } else if (action == kProfileAction) {
        icon.setImage(ui::Image::named("wanshaninfo.png"), ui::ControlState::Normal);
    } else {
        // A cached icon shows at once. Otherwise the placeholder shows, and a download starts only
        // if the item has an address.
        const std::string address = item["iconUrl"].stringValue();
        if (const auto cached = ImageCacheQueue::sharedCache().tryToHitImageWithKey(address)) {
            icon.setImage(cached, ui::ControlState::Normal);
        } else {
            icon.setImage(ui::Image::named("defaultimg.png"), ui::ControlState::Normal);
            if (!address.empty()) downloadImage(ui::IndexPath::forRow(row, 0), address);
        }
    }
    // Apps and actives use their own title and summary keys; other list types show no title.
    switch (listtype_) {
    case Apps:
        title.setText(item["appName"].stringValue());
        summary.setText(item["appIntro"].stringValue());
        break;
    case Actives:
        title.setText(item["activeName"].stringValue());
        summary.setText(item["summary"].stringValue());
        break;
    default:
        title.setText("");
        summary.setText(item["summary"].stringValue());
        break;
    }
}

// Icons.

void ExploreListViewController::downloadImage(ui::IndexPath indexPath, const std::string& address) {
    // The page is held weakly, so a download that finishes after the page is gone does nothing.
    // The callback reads the image back from the shared cache.
    std::weak_ptr<ui::ViewController> weak = weak_from_this();
    CardPictureLoader::load(address, {kIconSide, kIconSide}, downloads_, [weak, indexPath] {
        if (const auto page = weak.lock()) static_cast<ExploreListViewController&>(*page).setcardcellImage(indexPath);
    });
}

void ExploreListViewController::setcardcellImage(ui::IndexPath indexPath) {
    // Rows past the list are ignored. With no cached image, or with the row off screen, nothing
    // changes; an off-screen row picks up the cached image in fillCell when it next shows.
    if (indexPath.row < 0 || indexPath.row >= static_cast<int>(array_.size())) return;
    const auto cached =
        ImageCacheQueue::sharedCache().tryToHitImageWithKey(array_.at(static_cast<std::size_t>(indexPath.row))["iconUrl"].stringValue());
    if (!cached) return;
    if (ui::TableViewCell* cell = tableViewList_->cellForRowAtIndexPath(indexPath)) {
        if (ui::Button* icon = iconButtonOf(*cell)) icon->setImage(cached, ui::ControlState::Normal);
    }
}

// Taps.

void ExploreListViewController::tableViewDidSelectRowAtIndexPath(ui::TableView& tableView, ui::IndexPath indexPath) {
    tableView.deselectRowAtIndexPath(indexPath, false);
    selectRow(indexPath.row);
}

void ExploreListViewController::selectRow(int row) {
    // The movies/web page acts the same for any row.
    if (listtype_ == MoviesWeb) {
        selectMoviesWeb();
        return;
    }
    if (row < 0 || row >= static_cast<int>(array_.size())) return;
    const fnd::Value item = array_.at(static_cast<std::size_t>(row));
    switch (listtype_) {
    case Apps: selectApp(item); break;
    case Surfings:
        // Only surfings items of activeType 0 open a page; other items ignore taps.
        if (item["activeType"].integerValue() == 0)
            openActivityPage(item["action"].stringValue(), item["activeName"].stringValue(), false);
        break;
    case Actives: selectActive(item); break;
    default: break;
    }
}

// The first failing check stops with an alert: no internet comes first, then the hotspot without a
// login. An offer wall is tried first. When the app has no wall, its "detailUrl" opens if it is a
// non-empty string.
void ExploreListViewController::selectApp(const fnd::Value& item) {
    if (!InternetReachability::reachable()) {
        showAlert(kNoInternetText);
        return;
    }
    if (onHotspotWithoutLogin()) {
        showAlert(kNotLoggedInText);
        return;
    }
    InstanceObject::setRefreashInt(0);
    switch (OfferWalls::open(static_cast<int>(item["appId"].integerValue()), *this)) {
    case OfferWalls::Opening::Opened: return;
    case OfferWalls::Opening::Unsupported: showAlert("您当前系统不支持此功能"); return;
    case OfferWalls::Opening::NoWall: break;
    }
    const fnd::Value& detail = item["detailUrl"];
    if (detail.isString() && !detail.string().empty()) {
        ui::Application::sharedApplication().openURL(detail.string());
    } else {
        showAlert(kUnsupportedText);
    }
}

// Items of activeType 0 open their page whatever their action. Otherwise the sign-in is refused
// while a remaining time shows, and the profile item reports done once a phone is bound. Other
// non-empty actions get kUnsupportedText, and an empty action does nothing.
void ExploreListViewController::selectActive(const fnd::Value& item) {
    const std::string action = item["action"].stringValue();
    if (item["activeType"].integerValue() == 0) {
        openActivityPage(action, item["activeName"].stringValue(), false);
    } else if (action == kSignInAction) {
        if (isTimering_) {
            showToast("今天您已经领签到了！");
        } else {
            signWithPhonenum(InstanceObject::bindPhoneString());
        }
    } else if (action == kProfileAction) {
        if (InstanceObject::bindPhoneString()) {
            showToast("您的个人信息已完善！");
        } else {
            pushProfileBinding();
        }
    } else if (!action.empty()) {
        showAlert(kUnsupportedText);
    }
}

// Without a stored movie page, the web page opens instead with no network check; with neither page
// stored, nothing happens. The movie page needs internet. On the hotspot without a login, a free
// card is requested for its address with no delegate to report back, and the page opens in
// free-zone mode either way.
void ExploreListViewController::selectMoviesWeb() {
    auto& defaults = fnd::UserDefaults::standardUserDefaults();
    const auto movie = defaults.dictionaryForKey("movieDic");
    if (!movie || movie->empty()) {
        const auto web = defaults.dictionaryForKey("webDic");
        if (!web || web->empty()) return;
        const fnd::Value page(*web);
        openActivityPage(page["tabUrl"].stringValue(), page["tabName"].stringValue(), false);
        return;
    }
    if (!InternetReachability::reachable()) {
        showAlert(kNoInternetText);
        return;
    }
    const fnd::Value page(*movie);
    const std::string url = page["tabUrl"].stringValue();
    if (onHotspotWithoutLogin()) {
        TimeCardForFreeManager::sharedManager().setDelegate(nullptr);
        TimeCardForFreeManager::sharedManager().getCardByMovieSong(url);
    }
    openActivityPage(url, page["tabName"].stringValue(), true);
}

void ExploreListViewController::openActivityPage(const std::string& url, const std::string& title, bool freeZone) {
    auto page = std::make_shared<CreditsRuleViewController>();
    page->setHidesBottomBarWhenPushed(true);
    page->setIsLocal(false);
    page->setUrl(url);
    page->setActivetitle(title);
    if (freeZone) page->setSurfingtype("freezone");
    // Without a delegate, the page is built and dropped.
    if (delegate_) delegate_->pushFromExploreViewController(page);
}

// The daily sign-in and its countdown.

std::optional<int> ExploreListViewController::signInRow() const {
    for (std::size_t i = 0; i < array_.size(); ++i) {
        if (array_[i]["action"].stringValue() == kSignInAction) return static_cast<int>(i);
    }
    return std::nullopt;
}

void ExploreListViewController::sheduleTimer() {
    // Runs only on the actives page, only while no remaining time shows, and only once a list is
    // there. Without a sign-in item, nothing happens.
    if (listtype_ != Actives || isTimering_ || array_.empty()) return;
    const auto row = signInRow();
    if (!row) return;
    const auto target = signInTarget();
    // With no stored target, the visible sign-in icon returns to normal and no timer starts.
    if (!target) {
        if (ui::TableViewCell* cell = tableViewList_->cellForRowAtIndexPath(ui::IndexPath::forRow(*row, 0))) {
            if (ui::Button* icon = iconButtonOf(*cell)) showCountdown(*icon, std::nullopt);
        }
        return;
    }
    // A running timer is cancelled before the new one is made, so only one countdown steps at a
    // time.
    if (timer_) timer_->cancel();
    std::weak_ptr<ui::ViewController> weak = weak_from_this();
    const int signInRowIndex = *row;
    const std::int64_t targetTime = *target;
    // The timer fires every second off the main thread. Each step hops to the main queue and holds
    // the page only weakly.
    timer_ = std::make_unique<fnd::DispatchTimer>(1.0, [weak, signInRowIndex, targetTime] {
        fnd::Dispatch::asyncMain([weak, signInRowIndex, targetTime] {
            if (const auto page = weak.lock())
                static_cast<ExploreListViewController&>(*page).countdownStep(signInRowIndex, targetTime);
        });
    });
}

void ExploreListViewController::countdownStep(int row, std::int64_t target) {
    // A step queued before stopCountdown finds no timer and does nothing.
    if (!timer_) return;
    const std::int64_t remaining = target - nowSeconds();
    ui::TableViewCell* cell = tableViewList_->cellForRowAtIndexPath(ui::IndexPath::forRow(row, 0));
    ui::Button* icon = cell ? iconButtonOf(*cell) : nullptr;
    // While the sign-in cell is off screen, a step does nothing, even past the target, and the
    // next second tries again.
    if (!icon) return;
    // At or past the target, the timer stops, the icon returns to normal and the stored date is
    // removed, so a later sheduleTimer finds no target.
    if (remaining <= 0) {
        stopCountdown();
        showCountdown(*icon, std::nullopt);
        fnd::UserDefaults::standardUserDefaults().removeObjectForKey(kSignInDateKey);
        return;
    }
    // isTimering_ is set only once a remaining time shows, and it is what blocks sign-in taps.
    isTimering_ = true;
    showCountdown(*icon, remaining);
}

// Clearing isTimering_ lets the sign-in be tapped again and lets sheduleTimer start a new
// countdown.
void ExploreListViewController::stopCountdown() {
    if (timer_) timer_->cancel();
    timer_.reset();
    isTimering_ = false;
}

void ExploreListViewController::signWithPhonenum(const std::optional<std::string>& phone) {
    // Signs in when a phone is bound or registerFlagInt is 0; otherwise the profile binding screen
    // is pushed instead. When the page is not in a window, the overlay uses the page's own view.
    if (phone || InstanceObject::registerFlagInt() == 0) {
        // The overlay covers the whole tab: the window the Explore screen's navigation shows in.
        ui::View* host = view()->window();
        WiFiPointsManager::sharedManager().signInTheView(host ? *host : *view(), phone);
        return;
    }
    pushProfileBinding();
}

void ExploreListViewController::pushProfileBinding() {
    auto binding = std::make_shared<BindingPhoneViewController>();
    binding->setHidesBottomBarWhenPushed(true);
    // Pushed through the delegate, like the web pages; without a delegate, nothing is shown.
    if (delegate_) delegate_->pushFromExploreViewController(binding);
}
