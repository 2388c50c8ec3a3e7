/*
 * Shows the time cards sold for points and runs the exchange of one of them. viewDidLoad sets up
 * the list client and its Capi and asks for "point.good". httputil_ carries the list, while
 * httputil2_ with its own exchangeCapi_ carries "point.pay"; both answer through the same delegate
 * methods, told apart by their action. An exchange goes through tapExchange and then the confirm
 * alert's callback, which saves a PointsExchangeRecord, shows a cancellable overlay and sends the
 * request. exchange_ holds that record until exchangeAnswered, a failure or backAction takes it
 * and hands it to PointsExchangeOutcome, and no second exchange starts while it is set.
 */
#include "CreditsExchangeViewController.h"

#include "AlertView.h"
#include "BarButtonItem.h"
#include "Button.h"
#include "CardPictureLoader.h"
#include "Clock.h"
#include "HttpUtil.h"
#include "IconListCell.h"
#include "IdentifierAddition.h"
#include "Image.h"
#include "ImageCacheQueue.h"
#include "InstanceObject.h"
#include "LoadingAnimation.h"
#include "Log.h"
#include "NavigationController.h"
#include "NetFailedView.h"
#include "NotificationCenter.h"
#include "PointsAccount.h"
#include "PointsExchangeOutcome.h"
#include "UserDefaults.h"
#include "WiFiPointsManager.h"

#include <cmath>
#include <cstdio>

namespace {

const ui::Color kBackground = ui::Color::rgb(0.933 * 255, 0.945 * 255, 0.969 * 255);
const ui::Color kGreen = ui::Color::rgb(0.486 * 255, 0.737 * 255, 0.267 * 255);
// Each row's picture view is tagged 1000 + row, so showPicture can find it inside the row's cell:
// row 3 gets tag 1003.
constexpr int kPictureTagBase = 1000;
constexpr const char* kNetworkText = "网络异常，请您检查网络设置，或使用3G网络访问.";
constexpr const char* kServiceText = "服务异常，请稍后再试";
constexpr const char* kRecordNotWritten = "兑换记录无法写入本机存储，请检查存储空间后重新尝试！";
constexpr const char* kExchangeAwaited = "上一次兑换尚未完成，请稍后再试";

// The alert has no delegate, so its button only closes it.
void showAlert(const std::string& message, const std::string& button = "确定") {
    std::make_shared<ui::AlertView>("提示", message, nullptr, button)->show();
}

// This is empty when the device gives no identifier; callers then leave out "cuid".
std::string deviceIdentifier() {
    return IdentifierAddition::uniqueDeviceIdentifier().value_or(std::string());
}

std::shared_ptr<ui::Label> label(ui::Rect frame, const std::string& text, double size, ui::Color color) {
    auto made = std::make_shared<ui::Label>(frame);
    made->setText(text);
    made->setFont(ui::Font::systemFontOfSize(size));
    made->setTextColor(color);
    return made;
}

}  // namespace

CreditsExchangeViewController::CreditsExchangeViewController()
    : ui::TableViewController(ui::TableView::Style::Grouped) {
    setTitle("兑换列表");
}

// An exchange still awaited stays recorded: the next launch tells of it.
CreditsExchangeViewController::~CreditsExchangeViewController() {
    fnd::NotificationCenter::defaultCenter().removeObserver(this);
    // Both clients get the same treatment: their delegate is cleared before cancelling, so neither
    // calls back into a controller being destroyed.
    for (const auto& util : {httputil_, httputil2_}) {
        if (!util) continue;
        util->setDelegate(nullptr);
        util->cancel();
    }
    // The overlay's delegate is cleared so its cancel can no longer reach this controller;
    // removeOverlay then takes the overlay off screen.
    if (progressHud_) progressHud_->setDelegate(nullptr);
    removeOverlay();
}

void CreditsExchangeViewController::viewDidLoad() {
    auto back = std::make_shared<ui::Button>(ui::Rect(0, 0, 60, 32));
    back->setTitle("返回", ui::ControlState::Normal);
    back->setBackgroundImage(ui::Image::named("toolbar_back.png"), ui::ControlState::Normal);
    back->setBackgroundImage(ui::Image::named("toolbar_back_hl.png"), ui::ControlState::Highlighted);
    back->addTarget(ui::ControlEvent::TouchUpInside, [this](ui::Control&) { backAction(); });
    navigationItem().setLeftBarButtonItem(std::make_shared<ui::BarButtonItem>(back));
    fnd::NotificationCenter::defaultCenter().addObserver(
        this, "resume_animations", nullptr, [this](const fnd::Notification& notification) {
            if (notification.userInfo["resume_animations"].stringValue() == "resume_animations")
                LoadingAnimation::resume(imageView_);
        });
    // -1 means no row is chosen; the confirm callback does nothing while selectRow_ is -1.
    selectRow_ = -1;
    numberofRows_ = 0;
    ui::TableView& table = tableView();
    table.setBackgroundColor(kBackground);
    table.setSeparatorStyle(ui::TableView::SeparatorStyle::None);
    table.setShowsVerticalScrollIndicator(false);
    table.setSeparatorInset({0, 0, 0, 0});
    httputil_ = HttpUtil::create();
    capi_ = std::make_unique<Capi>();
    capi_->setEi(deviceIdentifier());
    // userID_ may be empty, and it is sent as "p" only when present.
    requestCreditCardList(userID_);
}

void CreditsExchangeViewController::viewWillDisappear(bool animated) {
    ui::TableViewController::viewWillDisappear(animated);
    NetFailedView::remove(*view());
}

// The goods list.

void CreditsExchangeViewController::requestCreditCardList(const std::optional<std::string>& phone) {
    LoadingAnimation::start(imageView_, *view());
    fnd::Value parameters = fnd::Value::dictionary();
    if (!capi_->ei().empty()) parameters.set("cuid", capi_->ei());
    if (phone) parameters.set("p", *phone);
    const auto request = capi_->serviceRequest("point.good", parameters);
    if (!request) {
        fnd::Log::warning("points exchange: the goods request could not be sealed");
        LoadingAnimation::stop(imageView_);
        // The retry closure reads userID_ when it runs, so it uses a phone that showList adopted
        // in the meantime.
        NetFailedView::show(*view(), [this] { requestCreditCardList(userID_); });
        return;
    }
    httputil_->setAction(kListAction);
    httputil_->DoHttpRequest(*request, this);
}

void CreditsExchangeViewController::showList(const fnd::Value& reply) {
    goodList_ = reply["goodList"].arrayItems();
    // numberofRows_ bounds the table, tapExchange and showPicture, so it always follows the list
    // just taken.
    numberofRows_ = static_cast<int>(goodList_.size());
    auto badge = std::make_shared<ui::View>(ui::Rect(0, 0, 70, 30));
    auto icon = std::make_shared<ui::ImageView>(ui::Image::named("dou_lv.png"));
    icon->setFrame(ui::Rect(0, 5, 20, 20));
    badge->addSubview(icon);
    badgeLabel_ = label(ui::Rect(22, 5, 48, 20), "", 14, kGreen);
    badge->addSubview(badgeLabel_);
    const fnd::UserDefaults& defaults = fnd::UserDefaults::standardUserDefaults();
    // With a bound phone, the badge shows the bound balance and userID_ becomes that phone for
    // later requests; otherwise the badge shows the device balance. Either way, the badge shows
    // the stored balance rather than numberofCredits_.
    if (const auto phone = InstanceObject::bindPhoneString()) {
        badgeLabel_->setText(std::to_string(defaults.integerForKey(PointsAccount::kBoundBalanceKey)));
        userID_ = *phone;
    } else {
        badgeLabel_->setText(std::to_string(defaults.integerForKey(PointsAccount::kDeviceBalanceKey)));
    }
    navigationItem().setRightBarButtonItem(std::make_shared<ui::BarButtonItem>(badge));
    tableView().reloadData();
}

// Exchanging.

void CreditsExchangeViewController::tapExchange(int row) {
    // Rows outside the current list are ignored.
    if (row < 0 || row >= numberofRows_) return;
    if (exchange_) {
        showAlert(kExchangeAwaited);
        return;
    }
    // An exchange another screen left recorded (one closed while it waited, or a card the account
    // list could not take) goes its way first: this one's record would write over it.
    if (PointsExchangeRecord::recorded()) {
        // An alert follows only when resume returns false and the record is still stored. In every
        // case this tap ends here, and the person must tap again.
        if (!PointsExchangeOutcome::resume() && PointsExchangeRecord::recorded()) showAlert(kExchangeAwaited);
        return;
    }
    // The confirm callback reads the good at selectRow_, so the row is kept until the alert is
    // answered.
    selectRow_ = row;
    const fnd::Value& good = goodList_[static_cast<std::size_t>(row)];
    const auto price = good["points"].integerValue();
    // The price is checked against numberofCredits_ (from setNumberofCredits or the last issued
    // card), not against the badge's stored balance. For example, a price of 300 with 200 credits
    // gives the shortage alert.
    if (price > numberofCredits_) {
        showAlert("您的时长豆不足");
        return;
    }
    // useTime "60" names the card "60分钟时长卡".
    const std::string card = good["useTime"].stringValue() + "分钟时长卡";
    ui::AlertViewDelegate* listener = this;
    // "取消" is button 0 and "兑换" is button 1; the callback ignores 0.
    auto alert = std::make_shared<ui::AlertView>(
        "提示", "您想以" + std::to_string(price) + "个时长豆兑换一张" + card + "吗?", listener, "取消",
        std::vector<std::string>{"兑换"});
    // The tag lets the callback tell this confirmation apart from any other alert that reports to
    // this controller.
    alert->setTag(kConfirmTag);
    alert->show();
}

void CreditsExchangeViewController::alertViewClickedButtonAtIndex(ui::AlertView& alertView, int buttonIndex) {
    // A second tap of "兑换" while an exchange is awaited, or an answer to another alert, does
    // nothing.
    if (alertView.tag() != kConfirmTag || buttonIndex == 0 || selectRow_ < 0 || exchange_) return;
    fnd::Value parameters = fnd::Value::dictionary();
    if (userID_) parameters.set("p", *userID_);
    const std::string cuid = deviceIdentifier();
    if (!cuid.empty()) parameters.set("cuid", cuid);
    const fnd::Value& good = goodList_[static_cast<std::size_t>(selectRow_)];
    // The order is a one-element "goods" array holding the good's cardId and a count of "1",
    // written as a string.
    parameters.set("goods", fnd::Value::array({fnd::Value::dictionary({{"cardId", good["cardId"]}, {"cardCount", "1"}})}));
    // exchangeCapi_ is made once and reused; its ei is set only on creation.
    if (!exchangeCapi_) {
        exchangeCapi_ = std::make_unique<Capi>();
        exchangeCapi_->setEi(cuid);
    }
    const auto request = exchangeCapi_->serviceRequest("point.pay", parameters);
    if (!request) {
        fnd::Log::warning("points exchange: the exchange request could not be sealed");
        showAlert(kServiceText);
        return;
    }
    // The record is saved before anything is sent. A failed save stops here, so no request goes
    // out without its record.
    PointsExchangeRecord record;
    record.card = good["useTime"].stringValue() + "分钟时长卡";
    record.points = good["points"].integerValue();
    record.time = fnd::Clock::now();
    if (!record.save()) {
        showAlert(kRecordNotWritten);
        return;
    }
    // exchange_ is set only after a successful save, and from here it blocks further exchanges.
    exchange_ = std::move(record);
    // The overlay goes on the navigation controller's view when there is one, so it covers the bar
    // as well.
    if (!progressHud_) {
        ui::View& host = navigationController() != nullptr ? *navigationController()->view() : *view();
        progressHud_ = std::make_shared<ui::ProgressHUD>(host);
        ui::ProgressHUDDelegate* listener = this;
        progressHud_->setDelegate(listener);
        progressHud_->setCancellable(true);
        progressHud_->setLabelText("正在兑换...");
        host.addSubview(progressHud_);
        host.bringSubviewToFront(*progressHud_);
        progressHud_->show(true);
    }
    if (!httputil2_) httputil2_ = HttpUtil::create();
    // The flag is reset for each exchange, so cancelling an earlier overlay does not silence this
    // exchange's refusal.
    exchangeCancelled_ = false;
    httputil2_->setAction(kExchangeAction);
    httputil2_->DoHttpRequest(*request, this);
}

void CreditsExchangeViewController::hudDidCancel(ui::ProgressHUD& hud) {
    (void)hud;
    // Cancelling only hides the overlay and mutes a refusal. The request keeps going and exchange_
    // stays set, so an issued card is still stored.
    exchangeCancelled_ = true;
    removeOverlay();
}

PointsExchangeRecord CreditsExchangeViewController::takeExchange() {
    // This yields a default record when none is awaited. exchange_ is cleared either way, which
    // lets the next exchange start.
    PointsExchangeRecord record = exchange_.value_or(PointsExchangeRecord());
    exchange_.reset();
    return record;
}

void CreditsExchangeViewController::exchangeAnswered(HttpUtil& util) {
    removeOverlay();
    const PointsExchangeRecord record = takeExchange();
    // Whatever the service did, an answer that cannot be read leaves the points maybe spent.
    if (util.statusCode() != 200) {
        PointsExchangeOutcome::unanswered(record, kServiceText);
        return;
    }
    // An empty body is treated as unanswered, with no message.
    if (util.data().empty()) {
        PointsExchangeOutcome::unanswered(record, {});
        return;
    }
    // If de produces text and it has no "result" anywhere, the answer counts as a service error.
    // If de produces nothing, replyOf decides.
    const auto plain = exchangeCapi_->de(util.data());
    if (plain && plain->find("result") == std::string::npos) {
        PointsExchangeOutcome::unanswered(record, kServiceText);
        return;
    }
    const auto reply = exchangeCapi_->replyOf(util);
    if (!reply) {
        PointsExchangeOutcome::unanswered(record, {});
        return;
    }
    // Only result 120 leads to storeCard; any other result is taken as a refusal.
    if ((*reply)["result"].integerValue() == 120) {
        storeCard(record, *reply);
        return;
    }
    // On a refusal the stored record is removed, and the service's description is shown unless the
    // overlay was cancelled.
    PointsExchangeRecord::remove();
    if (!exchangeCancelled_) showAlert((*reply)["description"].stringValue());
}

void CreditsExchangeViewController::storeCard(PointsExchangeRecord record, const fnd::Value& reply) {
    record.account = reply["account"].stringValue();
    record.password = reply["password"].stringValue();
    if (!record.hasCard()) {
        // Spent, and the card not named.
        PointsExchangeOutcome::unanswered(record, {});
        return;
    }
    PointsExchangeOutcome::cardIssued(record);
    // numberofCredits_ takes the reply's balance, so the next price check uses it, and the badge
    // follows when a list is shown.
    numberofCredits_ = static_cast<int>(reply["points"].integerValue());
    if (badgeLabel_) badgeLabel_->setText(std::to_string(numberofCredits_));
    // The key is chosen by whether a phone is bound now.
    PointsAccount::storeBalance(PointsAccount::balanceKey(InstanceObject::bindPhoneString().has_value()),
                                reply["points"]);
}

void CreditsExchangeViewController::removeOverlay() {
    // It is called from several paths, so it does nothing when no overlay is up.
    if (!progressHud_) return;
    progressHud_->removeFromSuperview();
    progressHud_.reset();
}

// Exchanges.

void CreditsExchangeViewController::httputilDidFinishLoading(HttpUtil& util) {
    // Answers are routed by the client's action: the exchange action goes to exchangeAnswered, and
    // everything else is the goods list.
    if (util.action() == kExchangeAction) {
        exchangeAnswered(util);
        return;
    }
    LoadingAnimation::stop(imageView_);
    // A list reply that cannot be read shows the retry view.
    if (const auto reply = capi_->replyOf(util)) {
        showList(*reply);
    } else {
        NetFailedView::show(*view(), [this] { requestCreditCardList(userID_); });
    }
}

void CreditsExchangeViewController::httputilDidfailed(HttpUtil& util) {
    if (util.action() == kExchangeAction) {
        // Any transport failure of the exchange is told with the network text.
        removeOverlay();
        PointsExchangeOutcome::unanswered(takeExchange(), kNetworkText);
        return;
    }
    LoadingAnimation::stop(imageView_);
    NetFailedView::show(*view(), [this] { requestCreditCardList(userID_); });
}

void CreditsExchangeViewController::backAction() {
    // Leaving while an exchange is awaited cancels its client and hands the record to
    // PointsExchangeOutcome with no message.
    if (exchange_) {
        // Its answer will not be waited for.
        httputil2_->cancel();
        PointsExchangeOutcome::unanswered(takeExchange(), {});
    }
    fnd::NotificationCenter::defaultCenter().post("showrootnavbar");
    // With a bound phone, the points count is reset to 0 before fetching it again.
    if (const auto phone = InstanceObject::bindPhoneString()) {
        WiFiPointsManager& points = WiFiPointsManager::sharedManager();
        points.setGetpointsNum(0);
        points.getPointsFromServer(*phone);
    }
    // The screen is presented inside its own navigation controller, so that controller is the one
    // dismissed when it exists.
    ui::ViewController& presented = navigationController() != nullptr
                                        ? static_cast<ui::ViewController&>(*navigationController())
                                        : static_cast<ui::ViewController&>(*this);
    presented.dismissViewControllerAnimated(true);
}

// The table.

int CreditsExchangeViewController::tableViewNumberOfRowsInSection(ui::TableView& tableView, int section) {
    (void)tableView, (void)section;
    return numberofRows_;
}

double CreditsExchangeViewController::tableViewHeightForRowAtIndexPath(ui::TableView& tableView,
                                                                     ui::IndexPath indexPath) {
    (void)tableView, (void)indexPath;
    // A height of 110 fits the 90-point card box placed 10 points down.
    return 110;
}

double CreditsExchangeViewController::tableViewHeightForHeaderInSection(ui::TableView& tableView, int section) {
    (void)tableView, (void)section;
    return 1;
}

void CreditsExchangeViewController::tableViewDidSelectRowAtIndexPath(ui::TableView& tableView, ui::IndexPath indexPath) {
    tableView.deselectRowAtIndexPath(indexPath, true);
}

std::shared_ptr<ui::TableViewCell> CreditsExchangeViewController::tableViewCellForRowAtIndexPath(
    ui::TableView& tableView, ui::IndexPath indexPath) {
    (void)tableView;
    // Each row is built afresh: its card box carries the row's own elements.
    auto cell = std::make_shared<IconListCell>("cardCell");
    cell->setSelectionStyle(ui::TableViewCell::SelectionStyle::None);
    cell->setBackgroundColor(kBackground);
    const int row = indexPath.row;
    const fnd::Value& good = goodList_[static_cast<std::size_t>(row)];

    auto box = std::make_shared<ui::View>(ui::Rect(10, 10, 300, 90));
    box->setBackgroundColor(ui::Color::whiteColor());
    box->layer().setCornerRadius(2);
    cell->contentView().addSubview(box);

    const std::string address = good["img"].stringValue();
    std::weak_ptr<ui::ViewController> weak = weak_from_this();
    // The picture is loaded as an 80×64 view, and downloads_ tracks its loading. On completion,
    // the row is looked up again through a weak pointer, and nothing happens if the screen is
    // gone.
    auto picture = CardPictureLoader::pictureView(address, ui::Rect(10, 13, 80, 64), {60, 48}, downloads_, [weak, row] {
        if (const auto screen = weak.lock()) static_cast<CreditsExchangeViewController&>(*screen).showPicture(row);
    });
    picture->setTag(kPictureTagBase + row);
    box->addSubview(picture);

    const double minutes = good["useTime"].doubleValue();
    char hours[32];
    // "%.f" rounds minutes/60 to whole hours: 100 minutes gives 1.67 and shows "2小时".
    std::snprintf(hours, sizeof hours, "%.f小时", minutes / 60);
    box->addSubview(label(ui::Rect(100, 10, 120, 20), hours, 14, ui::Color::blackColor()));
    box->addSubview(label(ui::Rect(100, 34, 140, 18),
                          "时长" + good["useTime"].stringValue() + "分钟，有效期" + good["validTime"].stringValue(), 13,
                          ui::Color::grayColor()));
    box->addSubview(label(ui::Rect(100, 58, 120, 18), "月兑换数:" + std::to_string(good["rechargeCount"].integerValue()),
                          12, kGreen));
    auto price = std::make_shared<ui::ImageView>(ui::Image::named("duihuandouimage.png"));
    price->setFrame(ui::Rect(180, 8, 60, 20));
    price->addSubview(label(ui::Rect(0, 0, 60, 20), good["points"].stringValue() + "时长豆", 12, ui::Color::whiteColor()));
    box->addSubview(price);

    auto exchange = std::make_shared<ui::Button>(ui::Rect(240, 20, 50, 50));
    exchange->setImage(ui::Image::named("exchange_duihuan.png"), ui::ControlState::Normal);
    // Each button gets the identifier "exchange-<row>", for example "exchange-0".
    exchange->setAccessibilityIdentifier("exchange-" + std::to_string(row));
    // The closure captures the row number; tapExchange checks it against the current list again.
    exchange->addTarget(ui::ControlEvent::TouchUpInside, [this, row](ui::Control&) { tapExchange(row); });
    box->addSubview(exchange);
    return cell;
}

void CreditsExchangeViewController::showPicture(int row) {
    if (row < 0 || row >= numberofRows_) return;
    // A row whose cell cannot be had here gets nothing; its picture waits for the row's next
    // build.
    ui::TableViewCell* cell = tableView().cellForRowAtIndexPath({0, row});
    if (cell == nullptr) return;
    auto* picture = dynamic_cast<ui::ImageView*>(cell->viewWithTag(kPictureTagBase + row));
    // The image comes from the shared cache under the row's "img" address and is set only when
    // both the view and the image are found.
    const auto cached =
        ImageCacheQueue::sharedCache().tryToHitImageWithKey(goodList_[static_cast<std::size_t>(row)]["img"].stringValue());
    if (picture != nullptr && cached) picture->setImage(cached);
}
