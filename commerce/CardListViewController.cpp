/*
 * Builds the card shop table: row 0 offers the daily free card, then one row per product of the
 * payment service's list, the reply's last entry first. viewDidLoad registers for the free-card
 * and purchase notifications, notes an order an earlier process left, reads the recovery count and
 * tries the countdown; viewDidAppear asks for the list while the shop is empty. Each list replaces
 * products_ and numberOfRows_, then loadLastTransation checks kept payment-client orders and may
 * offer to recover an App Store receipt. The free-card button, its labels and countdown_ are
 * shared with timer callbacks, which reach the screen only through weak pointers.
 */
#include "CardListViewController.h"

#include "AlertView.h"
#include "Application.h"
#include "Button.h"
#include "CBStore.h"
#include "CardDescription.h"
#include "CardPictureLoader.h"
#include "Clock.h"
#include "ConfirmBuyViewController.h"
#include "CountdownText.h"
#include "DelayedPerform.h"
#include "Dispatch.h"
#include "FileUtil.h"
#include "HttpUtil.h"
#include "IconListCell.h"
#include "Image.h"
#include "ImageCacheQueue.h"
#include "InstanceObject.h"
#include "Log.h"
#include "NavigationController.h"
#include "NotificationCenter.h"
#include "PaymentService.h"
#include "ScreenEdgePanGestureRecognizer.h"
#include "SecondsCountdown.h"
#include "Settings.h"
#include "TimeCardForFreeManager.h"
#include "UserDefaults.h"
#include "WaitView.h"

#include <algorithm>
#include <cmath>

namespace {

const ui::Color kLightGrey = ui::Color::rgb(237, 240, 246);
constexpr const char* kReadyImage = "song_animate_13.png";
constexpr const char* kGivenImage = "song_animate_01.png";
constexpr const char* kSeparatorImage = "sep_line_01.png";
// Product pictures are tagged 1000 + row, so setcardcellImage can find the picture of a given row
// once its download ends.
constexpr int kPictureTagBase = 1000;
constexpr int kBottomSeparatorTag = 2000;
// Twelve steps lead from one daily card to the next.
constexpr std::int64_t kSongSteps = 12;

fnd::UserDefaults& defaults() {
    return fnd::UserDefaults::standardUserDefaults();
}

std::int64_t now() {
    // Whole seconds, rounded down, to compare with the integer seconds of songDate.
    return static_cast<std::int64_t>(std::floor(fnd::Clock::now()));
}

// "songDate" as the 32-bit count of seconds the time-card manager stored (number or decimal text).
std::int64_t songDate() {
    return static_cast<std::int32_t>(defaults().objectForKey("songDate").integerValue());
}

// "intervalTime", the hours from one daily card to the next as the service gave them, within a
// century either way: the moments worked out from it stay countable.
std::int64_t intervalHours() {
    constexpr std::int64_t kCentury = 100LL * 366 * 24;
    return std::clamp(defaults().int64ForKey("intervalTime"), -kCentury, kCentury);
}

std::shared_ptr<ui::Label> label(ui::Rect frame, const std::string& text, double size, ui::Color color) {
    auto made = std::make_shared<ui::Label>(frame);
    made->setText(text);
    made->setFont(ui::Font::systemFontOfSize(size));
    made->setTextColor(color);
    return made;
}

std::shared_ptr<ui::ImageView> separator(double y) {
    auto line = std::make_shared<ui::ImageView>(ui::Image::named(kSeparatorImage));
    // A line across the full 320-point row at the given height.
    line->setFrame(ui::Rect(0, y, 320, 1));
    return line;
}

void alert(const std::string& message) {
    // A one-button alert with no delegate: dismissing it changes nothing here.
    std::make_shared<ui::AlertView>("提示", message, nullptr, "确定")->show();
}

void networkIndicator(bool visible) {
    ui::Application::sharedApplication().setNetworkActivityIndicatorVisible(visible);
}

}  // namespace

CardListViewController::CardListViewController() : ui::TableViewController(ui::TableView::Style::Grouped) {
    setTitle("获取");
}

CardListViewController::~CardListViewController() {
    // Observers, delayed sheduleTimer calls and the HTTP delegate all point at this screen, so
    // each is detached before it goes.
    fnd::NotificationCenter::defaultCenter().removeObserver(this);
    fnd::DelayedPerform::cancelPreviousPerformRequests(this);
    if (httputil_) {
        httputil_->setDelegate(nullptr);
        httputil_->cancel();
    }
    removeOverlay();
}

bool CardListViewController::isTimering() const {
    // The free card counts as given exactly while a countdown exists and still runs; song and
    // sheduleTimer both rely on this.
    return countdown_ && countdown_->isRunning();
}

bool CardListViewController::isVisiable() {
    // Loaded and in a window; decides between reloading now or on the next appearance, and whether
    // the free-card overlay shows.
    return isViewLoaded() && view()->window() != nullptr;
}

void CardListViewController::viewDidLoad() {
    ui::TableViewController::viewDidLoad();
    shouldReload_ = false;
    auto& center = fnd::NotificationCenter::defaultCenter();
    center.addObserver(this, "beginSong", nullptr, [this](const fnd::Notification&) {
        // The overlay appears only on screen; endSong removes it either way.
        if (isVisiable()) showOverlay("正在申请...");
    });
    center.addObserver(this, "endSong", nullptr, [this](const fnd::Notification&) {
        removeOverlay();
        networkIndicator(false);
        // Unless a countdown already runs, sheduleTimer runs one second later and reads whatever
        // songDate and intervalTime are stored by then.
        if (isTimering()) return;
        fnd::DelayedPerform::performAfterDelay(this, "sheduleTimer", 1, [this] { sheduleTimer(); });
    });
    // The end of a purchase or of a recovery: the overlay and the network indicator the recovery
    // button put up go.
    center.addObserver(this, "stopPurchase", nullptr, [this](const fnd::Notification&) {
        std::weak_ptr<ui::ViewController> weak = weak_from_this();
        // The work goes to the main thread and reaches the screen through a weak pointer, so a
        // screen destroyed meanwhile is skipped.
        fnd::Dispatch::asyncMain([weak] {
            networkIndicator(false);
            if (const auto screen = weak.lock()) static_cast<CardListViewController&>(*screen).removeOverlay();
        });
    });
    if (ui::NavigationController* navigation = navigationController()) {
        // The edge swipe back is turned off for the navigation stack holding this screen.
        if (auto* swipeBack = navigation->interactivePopGestureRecognizer()) swipeBack->setEnabled(false);
    }

    // Orders are made from this screen, the process's one card shop, once it is loaded: an order the
    // payment client still has was left by an earlier process before its card came, and is kept
    // for the check after the list. While an order kept before it waits, it is kept once the check
    // let that one go.
    const fnd::Value left = FileUtil::GetLastTransationConfig().value_or(fnd::Value::dictionary());
    // left is the stored purchase record, or an empty dictionary without one; the order id is
    // remembered only when copying the client's order fails while that record is still marked
    // awaited.
    if (!TimeCardForFreeManager::copyLastAlipayOrder() && left[TimeCardForFreeManager::kAlipayAwaitedKey].boolValue())
        orderLeftAtLoad_ = left["lastOrderId"].stringValue();
    httputil_ = HttpUtil::create();
    // PayType 1 is the App Store road of the confirmation screen, so a first launch starts there.
    if (!defaults().hasKey("PayType")) defaults().setInteger("PayType", 1);
    // The recoveries left survive restarts in "recoverNum"; a missing key means all five remain.
    recoverNum_ = defaults().hasKey("recoverNum") ? static_cast<int>(defaults().integerForKey("recoverNum"))
                                                  : kRecoverAttempts;

    ui::TableView& table = tableView();
    table.setBackgroundView(nullptr);
    table.setBackgroundColor(kLightGrey);
    table.setSeparatorStyle(ui::TableView::SeparatorStyle::None);
    table.setShowsVerticalScrollIndicator(false);
    // The free-card countdown is first tried one second after the load.
    fnd::DelayedPerform::performAfterDelay(this, "sheduleTimer", 1, [this] { sheduleTimer(); });
}

void CardListViewController::viewDidAppear(bool animated) {
    ui::TableViewController::viewDidAppear(animated);
    // A list that came while hidden is shown now; an empty shop asks again unless a request is
    // already out.
    if (shouldReload_ && numberOfRows_ > 0) {
        tableView().reloadData();
        shouldReload_ = false;
    } else if (numberOfRows_ == 0 && !isRequesting_) {
        getTimeCardList();
    }
}

void CardListViewController::viewDidDisappear(bool animated) {
    ui::TableViewController::viewDidDisappear(animated);
    // A list arriving after the screen left sets shouldReload_ again through showCardList.
    shouldReload_ = false;
}

// The product list.

void CardListViewController::getTimeCardList() {
    // A request that cannot be sealed is only logged; isRequesting_ stays false, so the next
    // appearance tries again.
    const auto request = PaymentService::request("GetCardsForTivoroIOSService", PaymentService::commonMembers());
    if (!request) {
        fnd::Log::warning("card shop: the product-list request could not be sealed");
        return;
    }
    isRequesting_ = true;
    networkIndicator(true);
    httputil_->setTimeout(kListTimeout);
    httputil_->setAction(kListAction);
    httputil_->DoHttpRequest(*request, this);
}

void CardListViewController::httputilDidFinishLoading(HttpUtil& util) {
    // Only the list reply belongs to this screen.
    if (util.action() != kListAction) return;
    // Overlay, indicator and the requesting flag end here whatever the reply holds, so a refused
    // or empty list lets the next appearance ask again.
    removeOverlay();
    networkIndicator(false);
    isRequesting_ = false;
    // The reply must be an accepted object carrying "productIdentifier"; anything else is logged
    // and the person is told to try later.
    const ServiceReply reply = PaymentService::checkReply(util, {true, true, "productIdentifier"});
    if (!reply) {
        fnd::Log::info(std::string("card shop: product list refused: ") + ServiceReply::describe(reply.check()));
        alert("获取产品列表失败，请稍候再试。");
        return;
    }
    // A reply without a token leaves none: the confirmation then asks for its own.
    const fnd::Value& token = reply.object()["token"];
    tokenStr_ = token.isString() && !token.stringValue().empty() ? std::optional(token.stringValue()) : std::nullopt;
    const fnd::Value& list = reply.object()["productIdentifier"];
    if (!list.isArray() || list.arrayItems().empty()) {
        alert("当前没有可购买的产品");
        return;
    }
    showCardList(list.arrayItems());
}

void CardListViewController::httputilDidfailed(HttpUtil& util) {
    // A failed exchange only ends the wait: no alert, and the empty shop asks again when it next
    // appears.
    if (util.action() != kListAction) return;
    removeOverlay();
    networkIndicator(false);
    isRequesting_ = false;
}

void CardListViewController::showCardList(const fnd::Value::Array& list) {
    // The reply's last product becomes row 1: products A, B, C give the rows free card, C, B, A.
    products_.assign(list.rbegin(), list.rend());
    // The table shows numberOfRows_ + 1 rows, the extra first one being the free card.
    numberOfRows_ = static_cast<int>(products_.size());
    tableView().setSeparatorStyle(ui::TableView::SeparatorStyle::SingleLine);
    if (isVisiable()) {
        tableView().reloadData();
    } else {
        shouldReload_ = true;
    }
    // Every list, a repeated one too, runs the recovery checks.
    loadLastTransation();
}

// Recovering a purchase that was paid for but not delivered.

// The purchase to recover is an App Store one ("renewReceipt") or a payment-client order. Nothing
// proves such an order was paid: the shop is asked about it first, in silence, and its card comes
// when it was; the order an earlier process left, which the load could not keep while that one
// waited, is kept and asked about next. A receipt is offered for recovery; one whose attempts are
// used up is dropped.
void CardListViewController::loadLastTransation() {
    TimeCardForFreeManager& manager = TimeCardForFreeManager::sharedManager();
    // With no delegate the manager's answers to these checks go to no screen.
    manager.setDelegate(nullptr);
    manager.checkKeptClientOrder();
    // The order this process kept is asked about first; when the order left at load is now the one
    // in progress and can be copied, it is kept and asked about as well.
    if (!orderLeftAtLoad_.empty() && TimeCardForFreeManager::orderInProgress() == orderLeftAtLoad_ &&
        TimeCardForFreeManager::copyLastAlipayOrder())
        manager.checkKeptClientOrder();
    // A missing or unreadable renew record leaves nothing to offer.
    if (!FileUtil::GetRenewTransationConfig().value_or(fnd::Value()).contains("renewReceipt")) return;
    // Once the attempts are used up the receipt is given up; the count goes back to five for a
    // later receipt.
    if (recoverNum_ == 0) {
        dropRenewRecord();
        return;
    }
    ui::AlertViewDelegate* listener = this;
    // Button 0 is "恢复(n)" with the attempts left; "跳过" is the other button.
    auto prompt = std::make_shared<ui::AlertView>(
        "提示", "系统检测到您上次购买时长卡失败，是否需要恢复，本次购买不收取任何费用", listener,
        "恢复(" + std::to_string(recoverNum_) + ")", std::vector<std::string>{"跳过"});
    // The tag tells this prompt apart in the dismissal callback.
    prompt->setTag(kRecoverTag);
    prompt->show();
}

void CardListViewController::dropRenewRecord() {
    recoverNum_ = kRecoverAttempts;
    // Removing the key, rather than writing five, makes the next load fall back to
    // kRecoverAttempts.
    defaults().removeObjectForKey("recoverNum");
    TimeCardForFreeManager::removeRenewReceipt();
}

void CardListViewController::alertViewDidDismissWithButtonIndex(ui::AlertView& alertView, int buttonIndex) {
    if (alertView.tag() != kRecoverTag) return;
    // Any button but recover drops the receipt for good.
    if (buttonIndex != 0) {
        dropRenewRecord();
        return;
    }
    // Counted before it is made, so that a process that ends during it has used it; the time-card
    // manager gives it back when the service gave the card and the disk refused it.
    --recoverNum_;
    // For example five attempts become four on disk before recoverContent runs; the stopPurchase
    // notification then ends the overlay.
    defaults().setInteger("recoverNum", recoverNum_);
    showOverlay("正在申请购买...");
    networkIndicator(true);
    CBStore::sharedInstance().recoverContent();
}

// The daily free card.

void CardListViewController::song() {
    // While the countdown runs the free card is refused with a three-second toast.
    if (isTimering()) {
        const auto toast = WaitView::shareWaitView();
        toast->label()->setText("今天已赠送，明天再来吧！");
        toast->showWithTimeInInterval(kToastSeconds);
        return;
    }
    TimeCardForFreeManager& manager = TimeCardForFreeManager::sharedManager();
    manager.setDelegate(nullptr);
    manager.getCardBySong();
}

void CardListViewController::sheduleTimer() {
    // Only one countdown at a time.
    if (isTimering()) return;
    // Without songDate the card is available now.
    if (!defaults().hasKey("songDate")) {
        setSongState(false, std::nullopt);
        return;
    }
    // A songDate without intervalTime leaves the row as it is and starts nothing; a later endSong
    // tries again.
    if (!defaults().hasKey("intervalTime")) return;
    // The next card's moment in seconds: songDate 1,000,000 with intervalTime 24 gives 1,000,000 +
    // 86,400 = 1,086,400.
    const std::int64_t end = songDate() + intervalHours() * 3600;
    std::weak_ptr<ui::ViewController> weak = weak_from_this();
    // Each tick hands over the seconds left, written as text into the row; the callbacks hold only
    // a weak pointer, so a countdown outliving the screen touches nothing of it.
    countdown_ = std::make_unique<SecondsCountdown>(
        end,
        [weak](std::int64_t left) {
            if (const auto screen = weak.lock())
                static_cast<CardListViewController&>(*screen).setSongState(true, CountdownText::lefttimeStringFromInt(left));
        },
        [weak] {
            // The stored moment is forgotten even without the screen, so the next sheduleTimer or
            // row build finds the card available.
            defaults().removeObjectForKey("songDate");
            defaults().removeObjectForKey("intervalTime");
            if (const auto screen = weak.lock()) static_cast<CardListViewController&>(*screen).setSongState(false, std::nullopt);
        });
}

// A tick that finds no free-card row yet changes nothing.
void CardListViewController::setSongState(bool given, const std::optional<std::string>& countdown) {
    if (!songButton_) return;
    songButton_->setImage(ui::Image::named(given ? kGivenImage : kReadyImage), ui::ControlState::Normal);
    givenLabel_->setHidden(!given);
    songCountdown_->setText(countdown.value_or(""));
}

// The overlay.

void CardListViewController::showOverlay(const std::string& text) {
    // At most one overlay exists at a time.
    removeOverlay();
    // On the navigation view when there is one, so the bar is covered too.
    ui::View& host = navigationController() != nullptr ? *navigationController()->view() : *view();
    progressHud_ = std::make_shared<ui::ProgressHUD>(host);
    progressHud_->setLabelText(text);
    host.addSubview(progressHud_);
    progressHud_->show(true);
}

void CardListViewController::removeOverlay() {
    if (!progressHud_) return;
    progressHud_->removeFromSuperview();
    progressHud_.reset();
}

// The table.

int CardListViewController::tableViewNumberOfRowsInSection(ui::TableView& tableView, int section) {
    (void)tableView, (void)section;
    // Row 0 is the free card, rows 1 to numberOfRows_ are the products.
    return numberOfRows_ + 1;
}

double CardListViewController::tableViewHeightForRowAtIndexPath(ui::TableView& tableView, ui::IndexPath indexPath) {
    (void)tableView;
    // Row 1 is 40 points taller since it also holds the "购买时长卡" title; productCell moves its
    // content down by the same 40.
    return indexPath.row == 0 ? 120 : indexPath.row == 1 ? 140 : 100;
}

std::string CardListViewController::tableViewTitleForHeaderInSection(ui::TableView& tableView, int section) {
    (void)tableView, (void)section;
    return "获取时长卡";
}

double CardListViewController::tableViewHeightForHeaderInSection(ui::TableView& tableView, int section) {
    (void)tableView, (void)section;
    return 40;
}

std::string CardListViewController::tableViewTitleForFooterInSection(ui::TableView& tableView, int section) {
    (void)tableView, (void)section;
    // No hotline text while there is nothing to buy; the number comes from the service.hotline
    // setting, empty when unset.
    if (numberOfRows_ == 0) return {};
    return "如在购买过程中遇到问题可致电" + fnd::Settings::shared().stringOr("service.hotline", "");
}

void CardListViewController::tableViewDidSelectRowAtIndexPath(ui::TableView& tableView, ui::IndexPath indexPath) {
    tableView.deselectRowAtIndexPath(indexPath, true);
    // Row 0 and any row past the products open nothing.
    if (indexPath.row < 1 || indexPath.row > numberOfRows_) return;
    const fnd::Value& product = products_[static_cast<std::size_t>(indexPath.row - 1)];
    // The root navigation bar is hidden for the confirmation, whose back action posts
    // showrootnavbar.
    fnd::NotificationCenter::defaultCenter().post("hiddenrootnavbar");
    auto confirm = std::make_shared<ConfirmBuyViewController>();
    confirm->setTokenStr(tokenStr_);
    // identifier may be absent, and the confirmation then refuses to order; the cardtype number
    // travels as text.
    confirm->setCardidInAppstore(product["identifier"].asString());
    confirm->setCardamountidInServices(std::to_string(product["cardtype"].integerValue()));
    confirm->setValidetime(product["validtime"].stringValue());
    confirm->setCarddescription(product["description"].stringValue());
    // flagInt becomes the confirmation's type; type 0 there shows the validity and the way of
    // paying.
    confirm->setType(InstanceObject::flagInt());
    confirm->setHidesBottomBarWhenPushed(true);
    if (ui::NavigationController* navigation = navigationController()) navigation->pushViewController(confirm, true);
}

std::shared_ptr<ui::TableViewCell> CardListViewController::tableViewCellForRowAtIndexPath(ui::TableView& tableView,
                                                                                         ui::IndexPath indexPath) {
    (void)tableView;
    return indexPath.row == 0 ? freeCardCell() : productCell(indexPath.row);
}

std::shared_ptr<ui::TableViewCell> CardListViewController::freeCardCell() {
    auto cell = std::make_shared<IconListCell>("iconCell");
    cell->setSelectionStyle(ui::TableViewCell::SelectionStyle::None);
    cell->setBackgroundColor(kLightGrey);
    cell->titleLabel()->setText("免费赠送");
    cell->titleImage()->setImage(ui::Image::named("hq_01.png"));
    cell->contentView().addSubview(separator(0));
    // With no products this is the last row, so it closes the section with its own line at y 119
    // of its 120 points.
    if (numberOfRows_ == 0) {
        auto closing = separator(119);
        closing->setTag(kBottomSeparatorTag);
        cell->contentView().addSubview(closing);
    }
    // Each build replaces songButton_ and its labels, so setSongState and the countdown always
    // change the row built last.
    songButton_ = std::make_shared<ui::Button>(ui::Rect(20, 45, 60, 60));
    songButton_->setAccessibilityIdentifier("song");
    // A tap runs song(), which refuses while the countdown runs.
    songButton_->addTarget(ui::ControlEvent::TouchUpInside, [this](ui::Control&) { song(); });
    // The countdown text sits inside the button, across its middle.
    songCountdown_ = label(ui::Rect(0, 24, 60, 12), "", 12, ui::Color::darkGrayColor());
    songCountdown_->setTextAlignment(ui::TextAlignment::Center);
    songButton_->addSubview(songCountdown_);
    cell->contentView().addSubview(songButton_);
    givenLabel_ = label(ui::Rect(100, 65, 120, 20), "今天已赠送", 16, ui::Color::darkGrayColor());
    givenLabel_->setHidden(true);
    cell->contentView().addSubview(givenLabel_);

    // The row's state comes from the stored values at build time, without waiting for a countdown
    // tick.
    if (!defaults().hasKey("songDate")) {
        setSongState(false, std::nullopt);
    } else if (defaults().hasKey("intervalTime")) {
        const std::int64_t interval = intervalHours();
        // Whole hours since the last card, rounded toward zero.
        const std::int64_t hours = (now() - songDate()) / 3600;
        // An interval under twelve hours has no whole-hour steps: it counts as none until it passed.
        const std::int64_t stepHours = interval / kSongSteps;
        // With intervalTime 24 a step is two hours: nine hours after the card give 4 steps, so it
        // still counts as given; from 24 hours on there are 12 and it is available. An interval of
        // 6 gives stepHours 0: 0 steps before six hours, 12 after.
        const std::int64_t steps = stepHours > 0 ? hours / stepHours : (hours >= interval ? kSongSteps : 0);
        // Seconds from now to the next card: songDate 1,000,000, interval 24 and now 1,050,000
        // give 86,400 + 1,000,000 − 1,050,000 = 36,400.
        setSongState(steps < kSongSteps, CountdownText::lefttimeStringFromInt(interval * 3600 + songDate() - now()));
    }
    return cell;
}

std::shared_ptr<ui::TableViewCell> CardListViewController::productCell(int row) {
    auto cell = std::make_shared<IconListCell>("iconCell");
    cell->setSelectionStyle(ui::TableViewCell::SelectionStyle::None);
    cell->setBackgroundColor(kLightGrey);
    const fnd::Value& product = products_[static_cast<std::size_t>(row - 1)];
    // Row 1 carries the section title and the line above its box, so its content starts 40 points
    // lower.
    const double top = row == 1 ? 40 : 0;
    if (row == 1) {
        cell->titleLabel()->setText("购买时长卡");
        cell->titleImage()->setImage(ui::Image::named("hq_02.png"));
        cell->contentView().addSubview(separator(0));
    }
    // The last product row closes the section with a line one point above its bottom.
    if (row == numberOfRows_) cell->contentView().addSubview(separator(top + 99));
    auto box = std::make_shared<ui::View>(ui::Rect(10, top + 8, 300, 84));
    box->setBackgroundColor(ui::Color::whiteColor());
    box->layer().setCornerRadius(2);
    cell->contentView().addSubview(box);

    const std::string address = product["imageurl"].stringValue();
    std::weak_ptr<ui::ViewController> weak = weak_from_this();
    // A picture not yet cached is loaded into the cache; the callback then fills this row's view
    // if the screen still exists.
    auto picture = CardPictureLoader::pictureView(address, ui::Rect(10, 10, 80, 64), {80, 64}, downloads_, [weak, row] {
        if (const auto screen = weak.lock()) static_cast<CardListViewController&>(*screen).setcardcellImage(row);
    });
    picture->setTag(kPictureTagBase + row);
    box->addSubview(picture);

    // Price, hours and minutes come from parsing the description; a description without the
    // expected parts shows 0.
    const CardDescription card = CardDescription::parse(product["description"].stringValue());
    box->addSubview(label(ui::Rect(100, 8, 60, 20), card.priceText(), 16, ui::Color::blackColor()));
    box->addSubview(label(ui::Rect(160, 10, 80, 18), card.hoursText(), 14, ui::Color::grayColor()));
    box->addSubview(label(ui::Rect(100, 32, 190, 18),
                          "时长" + std::to_string(card.minutes) + "分钟，有效期" + product["validtime"].stringValue(), 13,
                          ui::Color::grayColor()));
    auto line = std::make_shared<ui::ImageView>(ui::Image::named("sep_line_04.png"));
    line->setFrame(ui::Rect(100, 54, 190, 1));
    box->addSubview(line);
    box->addSubview(label(ui::Rect(100, 58, 190, 18), "月销量" + std::to_string(product["monthSoldCount"].integerValue()),
                          12, ui::Color::blackColor()));
    return cell;
}

void CardListViewController::setcardcellImage(int row) {
    // The row may be gone since the load began, as a newer list can hold fewer products.
    if (row < 1 || row > numberOfRows_) return;
    // Only a cell on screen is updated; a cell built later finds the picture in the cache itself.
    ui::TableViewCell* cell = tableView().cellForRowAtIndexPath({0, row});
    if (cell == nullptr) return;
    auto* picture = dynamic_cast<ui::ImageView*>(cell->viewWithTag(kPictureTagBase + row));
    const auto cached = ImageCacheQueue::sharedCache().tryToHitImageWithKey(
        products_[static_cast<std::size_t>(row - 1)]["imageurl"].stringValue());
    // Nothing changes when the tagged view is missing or the load left nothing in the cache.
    if (picture != nullptr && cached) picture->setImage(cached);
}
