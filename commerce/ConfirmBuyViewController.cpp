/*
 * Runs the purchase of one chosen card. The table shows the card, a phone field and two pay-method
 * boxes; the footer's button starts beginToBuy. The purchase goes token, order
 * (CreateOrderNumberForIOSService), then an App Store purchase or a signing (SignForIOSService)
 * whose signed order goes to the payment client; one HttpUtil carries every exchange, its action
 * naming the step. The purchase record on disk, shared with the time-card manager and card list,
 * is written before each road of paying. On the operator's hotspot without a login a free
 * ten-minute card comes first, and a timer resumes once connected.
 */
#include "ConfirmBuyViewController.h"

#include "AccountConfigUtil.h"
#include "AlertView.h"
#include "Application.h"
#include "Button.h"
#include "CBStore.h"
#include "CreditsRuleViewController.h"
#include "Device.h"
#include "Dispatch.h"
#include "FileUtil.h"
#include "HttpUtil.h"
#include "IdentifierAddition.h"
#include "Image.h"
#include "InstanceObject.h"
#include "Json.h"
#include "Label.h"
#include "Log.h"
#include "NavigationController.h"
#include "NotificationCenter.h"
#include "PaymentClient.h"
#include "PaymentService.h"
#include "ProvinceMapper.h"
#include "Screen.h"
#include "Settings.h"
#include "TableView.h"
#include "TextFormCell.h"
#include "TextMeasure.h"
#include "TimeCardBuy.h"
#include "TimeCardForFreeManager.h"
#include "Timer.h"
#include "UIKeyboardViewController.h"
#include "UserDefaults.h"
#include "VelantraWifi.h"

namespace {

const ui::Color kBackground = ui::Color::rgb(237, 240, 246);
const ui::Font kLabelFont = ui::Font::systemFontOfSize(16);
constexpr const char* kPhoneHeader =
    "请输入您的手机号码，购买成功后将返回帐号和初始密码。请确保手机号码正确,否则无法查询和修改密码！";
constexpr const char* kNoToken = "服务异常，请稍后再试";
constexpr const char* kOrderUnreachable = "获取订单号失败，请检查您的网络连接，重新尝试！";
constexpr const char* kRecordNotWritten = "订单记录无法写入本机存储，请检查存储空间后重新尝试！";
constexpr const char* kOrderGone = "该订单已失效，请重新购买。";
// An order the payment client was handed could not be kept for recovery: the card shop of the next
// launch keeps it and asks the shop about it.
constexpr const char* kAwaitedOrderNotKept = "您的上一笔订单尚待查询，暂时无法开始新的购买，请重新启动客户端后再试。";

fnd::UserDefaults& defaults() {
    return fnd::UserDefaults::standardUserDefaults();
}

bool paysInAppStore() {
    return defaults().integerForKey("PayType") == 1;
}

void alert(const std::string& message) {
    std::make_shared<ui::AlertView>("提示", message, nullptr, "确定")->show();
}

void networkIndicator(bool visible) {
    ui::Application::sharedApplication().setNetworkActivityIndicatorVisible(visible);
}

fnd::Value purchaseRecord() {
    return FileUtil::GetLastTransationConfig().value_or(fnd::Value::dictionary());
}

// The text an order refusal shows: the service's message, except for -1, else the code's own text.
std::string orderRefusalText(const fnd::Value& reply) {
    const auto code = reply["result"].integerValue();
    if (code == -1) return "系统未知异常";
    const auto message = reply["message"].asString();
    if (message && !message->empty()) return *message;
    switch (code) {
    case 3000: return "手机号检验异常";
    case 3001: return "cardId参数错误，卡品类型未知";
    case 3002: return "dealType参数错误，交易类型参数未知";
    case 7006: return "Token无效！";
    default: return "未知错误(" + std::to_string(code) + ")。";
    }
}

std::shared_ptr<ui::TableViewCell> valueCell(const std::string& title, const std::string& value) {
    // A read-only title and value row of the card section.
    auto cell = std::make_shared<ui::TableViewCell>(ui::TableViewCell::Style::Value1, "cardCell");
    cell->setSelectionStyle(ui::TableViewCell::SelectionStyle::None);
    cell->textLabel().setText(title);
    cell->textLabel().setFont(kLabelFont);
    cell->detailTextLabel()->setText(value);
    return cell;
}

}  // namespace

// The label column is as wide as "手机号:" in this font, measured within 512 by 512 points; the phone
// cell places its field after it.
ConfirmBuyViewController::ConfirmBuyViewController()
    : mUserLabel_("手机号:"),
      mTypeLabel_("支付方式:"),
      mLabelWidth_(ui::TextMeasure::size(mUserLabel_, kLabelFont, {512, 512}).width) {
    httputil_ = HttpUtil::create();
    // The order exchanges wait 45 seconds until the first signing sets 30, which stays.
    httputil_->setTimeout(kOrderTimeout);
    setTitle("确认购买");
}

ConfirmBuyViewController::~ConfirmBuyViewController() {
    // Table, text field and overlay point at this screen, and the timers and HTTP exchange would
    // call it, so each is cut first; the manager's delegate is cleared only while it is still this
    // screen.
    fnd::NotificationCenter::defaultCenter().removeObserver(this);
    if (mTableView_) {
        mTableView_->setDataSource(nullptr);
        mTableView_->setDelegate(nullptr);
    }
    if (mUserInput_) mUserInput_->setDelegate(nullptr);
    if (progressHud_) progressHud_->setDelegate(nullptr);
    removeOverlay();
    stopTimer();
    httputil_->setDelegate(nullptr);
    httputil_->cancel();
    TimeCardForFreeManager& manager = TimeCardForFreeManager::sharedManager();
    if (manager.delegate() == this) manager.setDelegate(nullptr);
}

void ConfirmBuyViewController::loadView() {
    // 548 points tall on a four-inch screen, 460 otherwise; the table fills it.
    const ui::Rect frame(0, 0, 320, ui::Screen::mainScreen().isFourInch() ? 548 : 460);
    auto root = std::make_shared<ui::View>(frame);
    root->setBackgroundColor(kBackground);
    setView(root);
    mTableView_ = std::make_shared<ui::TableView>(frame, ui::TableView::Style::Grouped);
    mTableView_->setBackgroundColor(kBackground);
    mTableView_->setBackgroundView(nullptr);
    mTableView_->setShowsHorizontalScrollIndicator(false);
    root->addSubview(mTableView_);
}

void ConfirmBuyViewController::viewDidLoad() {
    BaseViewController::viewDidLoad();
    // The shared hotspot manager decides in offerFreeCard whether the free card comes first, and
    // performs the free card's login.
    wifi_ = &VelantraWifi::shareWifiManager();
    observe();
    mTableView_->setDataSource(this);
    mTableView_->setDelegate(this);
    mTableView_->reloadData();
}

void ConfirmBuyViewController::viewWillAppear(bool animated) {
    BaseViewController::viewWillAppear(animated);
    // The keyboard helper is made once, and only on a phone.
    if (!keyBoardController_ && ui::Device::currentDevice().userInterfaceIdiom() == ui::Device::InterfaceIdiom::Phone)
        keyBoardController_ = std::make_unique<UIKeyboardViewController>(this);
}

void ConfirmBuyViewController::observe() {
    auto& center = fnd::NotificationCenter::defaultCenter();
    std::weak_ptr<ui::ViewController> weak = weak_from_this();
    // The store posts from wherever it is; the overlay changes on the main thread.
    const auto onMain = [weak](std::function<void(ConfirmBuyViewController&)> work) {
        return [weak, work](const fnd::Notification&) {
            fnd::Dispatch::asyncMain([weak, work] {
                if (const auto screen = weak.lock()) work(static_cast<ConfirmBuyViewController&>(*screen));
            });
        };
    };
    center.addObserver(this, "startPurchase", nullptr, onMain([](ConfirmBuyViewController& screen) {
        screen.showOverlay("正在申请购买...", false);
        networkIndicator(true);
    }));
    center.addObserver(this, "startDownload", nullptr, onMain([](ConfirmBuyViewController& screen) {
        screen.showOverlay("正在获取卡号密码..", false);
        networkIndicator(true);
    }));
    center.addObserver(this, "stopPurchase", nullptr, onMain([](ConfirmBuyViewController& screen) {
        screen.removeOverlay();
        networkIndicator(false);
    }));
    // These two run on the posting thread and use this directly.
    center.addObserver(this, "restartPurchase", nullptr, [this](const fnd::Notification&) { restartPurchase(); });
    // A delivered card closes the screen and brings the root bar back.
    center.addObserver(this, "successDownload", nullptr, [this](const fnd::Notification&) { backAction(); });
}

// The retry of a failed payment-client payment: the signed order of the purchase in progress goes
// to the client again. With no such order left (cancelled, or paid and fetched) the person is told
// so and the screen stays usable.
void ConfirmBuyViewController::restartPurchase() {
    const fnd::Value record = purchaseRecord();
    if (!record.contains("laststandbyDic")) {
        alert(kOrderGone);
        return;
    }
    showOverlay("正在准备支付...", false);
    networkIndicator(true);
    if (!handToClient(record)) {
        removeOverlay();
        networkIndicator(false);
    }
}

// The client that takes the signed order of `record` has it from now on: the purchase in progress
// awaits its answer and the card. The record says so on disk before the client is woken, so that
// whatever becomes of this process a later order keeps the one the client has for recovery; when it
// cannot be written the client is not woken (false, after the alert).
bool ConfirmBuyViewController::handToClient(fnd::Value record) {
    record.set(TimeCardForFreeManager::kAlipayAwaitedKey, true);
    if (!FileUtil::saveLastTransationConfig(record)) {
        alert(kRecordNotWritten);
        return false;
    }
    // The TimeCardBuy is made on first use and kept for later retries.
    if (!buy_) buy_ = std::make_unique<TimeCardBuy>();
    if (buy_->beginToWakeAliPay(record["laststandbyDic"])) return true;
    // The client did not take the order: the awaited mark just written is set false again through
    // the manager, and false lets the caller drop its overlay.
    TimeCardForFreeManager::setAlipayOrderAwaited(false);
    return false;
}

void ConfirmBuyViewController::backAction() {
    // Pairs with the card list's hiddenrootnavbar.
    fnd::NotificationCenter::defaultCenter().post("showrootnavbar");
    if (ui::NavigationController* navigation = navigationController()) {
        navigation->popViewControllerAnimated(true);
        return;
    }
    // Without a navigation stack the base class's back action applies.
    BaseViewController::backAction();
}

void ConfirmBuyViewController::jumpToWeb() {
    auto page = std::make_shared<CreditsRuleViewController>();
    page->setHidesBottomBarWhenPushed(true);
    // The site comes from the operator.webSite setting, empty when unset.
    page->setUrl(fnd::Settings::shared().stringOr("operator.webSite", ""));
    if (ui::NavigationController* navigation = navigationController()) navigation->pushViewController(page, true);
}

// Buying.

void ConfirmBuyViewController::beginToBuy() {
    // Disabled in-app purchases matter only when PayType is 1.
    if (paysInAppStore() && !CBStore::sharedInstance().CanMakePay()) {
        alert("对不起，系统检测到您关闭了应用程序内购买，请到设置中开启“通用->访问限制->应用程序内购买”选项。");
        return;
    }
    phone_ = mUserInput_->text();
    // The number is kept in phone_ for the order, the record and the signing.
    if (!ProvinceMapper::IsMobile(phone_)) {
        alert("请输入正确的手机号码");
        return;
    }
    // The overlay stands from the first exchange on: the token and the order are asked for without
    // holding the screen up, and the screen is not to be used meanwhile.
    showOverlay("正在申请购买...", false);
    ordering_ = true;
    // A token from the product list skips the token exchange.
    if (tokenStr_) {
        createOrder();
        return;
    }
    // The try count starts again for each purchase.
    tokenTries_ = 0;
    requestToken();
}

void ConfirmBuyViewController::requestToken() {
    // Counted before sending, so a request that cannot be sealed also uses a try and the retries
    // stay bounded.
    ++tokenTries_;
    const auto request = TimeCardForFreeManager::tokenRequest();
    if (!request) {
        fnd::Log::warning("purchase: the token request could not be sealed");
        // An unsealable request is answered as a missing token.
        tokenAnswered(std::nullopt);
        return;
    }
    httputil_->setAction(kTokenAction);
    httputil_->DoHttpRequest(*request, this);
}

void ConfirmBuyViewController::tokenAnswered(const std::optional<std::string>& token) {
    if (token) {
        tokenStr_ = token;
        createOrder();
    } else if (tokenTries_ < TimeCardForFreeManager::kTokenTries) {
        requestToken();
    } else {
        // ordering_ falls back to false on every way the purchase stops, here, in createOrder and
        // in orderAnswered.
        ordering_ = false;
        removeOverlay();
        alert(kNoToken);
    }
}

void ConfirmBuyViewController::createOrder() {
    // The list passes the product's identifier, which can be missing.
    if (!cardidInAppstore_) {
        ordering_ = false;
        removeOverlay();
        alert("card id in appstore无效。");
        return;
    }
    fnd::Value members = PaymentService::commonMembers();
    // The transaction id is the request's timestamp followed by the device identifier, or the
    // timestamp alone when the device has none.
    transationId_ = members["timeStamp"].stringValue() + IdentifierAddition::uniqueDeviceIdentifier().value_or("");
    members.set("transactionId", transationId_);
    members.set("cardId", *cardidInAppstore_);
    members.set("phoneNumber", phone_);
    // Every path into createOrder sets tokenStr_ first.
    members.set("token", *tokenStr_);
    members.set("dealType", "1");
    // The bound phone goes along only when there is one.
    if (const auto bound = InstanceObject::bindPhoneString()) members.set("buyPhoneNumber", *bound);
    const auto request = PaymentService::request("CreateOrderNumberForIOSService", members);
    if (!request) {
        fnd::Log::warning("purchase: the order request could not be sealed");
        // Status 0 and no body go through the same checks as a failed exchange.
        orderAnswered(0, {});
        return;
    }
    httputil_->setAction(kOrderAction);
    httputil_->DoHttpRequest(*request, this);
}

// Writes the order as the purchase in progress and pays; refusals end with their alert. A failed
// exchange gives what arrived of the body.
void ConfirmBuyViewController::orderAnswered(int status, std::string_view body) {
    ordering_ = false;
    removeOverlay();
    networkIndicator(false);
    // The reply must be a non-empty object carrying "result": a body that is no object, or an
    // empty one, gets its own text, any other failure the network text.
    const ServiceReply reply = PaymentService::checkReply(status, body, {false, true, "result"});
    switch (reply.check()) {
    case ServiceReply::Check::accepted: break;
    case ServiceReply::Check::notAnObject:
    case ServiceReply::Check::emptyObject: alert("获取订单号失败！"); return;
    default: alert(kOrderUnreachable); return;
    }
    const fnd::Value& order = reply.object();
    if (order["result"].integerValue() != 200) {
        // 7006 is the token refusal: the token is dropped so the next attempt asks for a new one.
        if (order["result"].integerValue() == 7006) tokenStr_.reset();
        alert(orderRefusalText(order));
        return;
    }
    // The new order takes the place of one the payment client was handed: the application waits for
    // that one no more, so its sheet closes and the order, which the shop may have recorded as
    // paid, is kept for recovery. One that cannot be kept (its write failed, or an order kept
    // earlier still waits) keeps its place, and the new order is not taken.
    if (TimeCardForFreeManager::copyLastAlipayOrder()) {
        kits::PaymentClient::shared().orderSettled();
    } else if (purchaseRecord()[TimeCardForFreeManager::kAlipayAwaitedKey].boolValue()) {
        alert(kAwaitedOrderNotKept);
        return;
    }
    const std::string orderId = order["orderID"].stringValue();
    // The record names the App Store product, phone, service order id, transaction id and card
    // type; the signing later replaces lastOrderId and adds laststandbyDic.
    fnd::Value record = fnd::Value::dictionary({{"lastProductId", *cardidInAppstore_},
                                                {"lastPhoneNum", phone_},
                                                {"lastOrderId", orderId},
                                                {"lastTransationId", transationId_},
                                                {"lastcardType", cardamountidInServices_}});
    // The receipt of the last card stored stays: a store that could not record that purchase's
    // finish delivers it again, and it must not be taken for this order's.
    if (const fnd::Value stored = purchaseRecord()[TimeCardForFreeManager::kStoredReceiptKey]; !stored.isNull())
        record.set(TimeCardForFreeManager::kStoredReceiptKey, stored);
    // No road to pay may have an order whose record is not on disk.
    if (!FileUtil::saveLastTransationConfig(record)) {
        alert(kRecordNotWritten);
        return;
    }
    // The PayType chosen at this moment picks the road.
    if (paysInAppStore()) {
        buyWithProductidInAppstore(*cardidInAppstore_);
    } else {
        buyWithOrderid(orderId, phone_);
    }
}

void ConfirmBuyViewController::buyWithProductidInAppstore(const std::string& productIdentifier) {
    if (offerFreeCard()) return;
    CBStore::sharedInstance().buy(productIdentifier);
}

void ConfirmBuyViewController::buyWithOrderid(const std::string& orderId, const std::string& phone) {
    if (offerFreeCard()) return;
    signWithOrderId(orderId, phone);
}

// On the operator's hotspot without a login the purchase cannot reach the internet: offer the free
// ten-minute card instead of paying now.
bool ConfirmBuyViewController::offerFreeCard() {
    // Only a hotspot connection without a login (connected() false) calls for the free card;
    // anywhere else the purchase goes on.
    if (!wifi_->isApConnected() || wifi_->connected()) return false;
    ui::AlertViewDelegate* listener = this;
    auto offer = std::make_shared<ui::AlertView>(
        "提示",
        std::string("当前支付需要连接到互联网，系统检测到您在Velantra覆盖区域内，为了方便您的使用将提供10分钟的免费时长卡以完成此次购买。"
                    "帐号10分钟内有效，请谨慎使用，点击\"确定\"系统将自动发送免费帐号。"),
        listener, "确定", std::vector<std::string>{"取消"});
    // The tag tells this offer apart in alertViewClickedButtonAtIndex, where button 0 is "确定".
    offer->setTag(kFreeCardTag);
    offer->show();
    return true;
}

// The free ten-minute card.

void ConfirmBuyViewController::loginwithFreeAccount(const std::string& account, const std::string& password) {
    // Either part empty does nothing here.
    if (account.empty() || password.empty()) return;
    const fnd::Value record = AccountConfigUtil::accountRecord(account, password);
    // Failed saves are only logged and the login is tried anyway; accountConfig tells other
    // screens the accounts changed.
    if (!AccountConfigUtil::SaveCurrentAccount(record)) fnd::Log::warning("purchase: the free card was not made current");
    if (!AccountConfigUtil::SaveAccountMutiplePlist(record, -1)) fnd::Log::warning("purchase: the free card was not listed");
    fnd::NotificationCenter::defaultCenter().post("accountConfig");
    showOverlay("正在为您登录Velantra...", false);
    stopTimer();
    // -1 marks the checks as not started; the first tick sets kLoginChecks.
    countnum_ = -1;
    timer_ = fnd::Timer::schedule(1, true, [this](fnd::Timer&) { timerFireMethod(); });
    // The login starts kLoginDelay seconds later, while the one-second checks already run.
    loginDelay_ = fnd::Timer::schedule(kLoginDelay, false, [this, account, password](fnd::Timer&) {
        wifi_->loginAsyn(account, password);
    });
}

void ConfirmBuyViewController::failedForGetFreeCard(const std::optional<std::string>& text) {
    removeOverlay();
    alert(text && !text->empty() ? *text : "十分钟免费时长卡获取失败，建议您先进行认证登录或启动3G网络完成购买。");
}

void ConfirmBuyViewController::timerFireMethod() {
    // The first tick sets kLoginChecks, each tick without a connection lowers it, and the tick
    // finding 0 gives up: kLoginChecks ticks check, and failure comes on the next one.
    if (countnum_ == -1) countnum_ = kLoginChecks;
    if (countnum_ == 0) {
        countnum_ = -1;
        stopTimer();
        removeOverlay();
        alert("自动登录Velantra失败，已将十分钟卡保存于客户端，您可尝试手动连接登录");
        return;
    }
    --countnum_;
    // Still offline: wait for the next tick.
    if (!wifi_->connected()) return;
    countnum_ = -1;
    stopTimer();
    removeOverlay();
    // Once connected the purchase resumes its own road: the App Store product again, or signing
    // the order already in the record.
    if (paysInAppStore()) {
        if (cardidInAppstore_) CBStore::sharedInstance().buy(*cardidInAppstore_);
    } else {
        signPendingOrder();
    }
}

void ConfirmBuyViewController::stopTimer() {
    // Both timers stop together, so stopping also cancels a login not yet started.
    if (timer_) {
        timer_->invalidate();
        timer_.reset();
    }
    if (loginDelay_) {
        loginDelay_->invalidate();
        loginDelay_.reset();
    }
}

// Signing for the payment client.

void ConfirmBuyViewController::signPendingOrder() {
    const fnd::Value record = purchaseRecord();
    // Order and phone come from the record, as a retry or the free card's resume comes after
    // beginToBuy; either missing and nothing happens.
    const auto orderId = record["lastOrderId"].asString();
    const auto phone = record["lastPhoneNum"].asString();
    if (orderId && phone) signWithOrderId(*orderId, *phone);
}

void ConfirmBuyViewController::signWithOrderId(const std::string& orderId, const std::string& phone) {
    // A 7006 refusal or a failed token fetch leaves no token.
    if (!tokenStr_) {
        alert(kNoToken);
        return;
    }
    if (!cardidInAppstore_) {
        alert("card id无效。");
        return;
    }
    // The only cancellable overlay: cancelling it ends the signing exchange through hudDidCancel.
    showOverlay("正在准备支付...", true);
    fnd::Value members = PaymentService::commonMembers();
    members.set("phoneNumber", phone);
    members.set("orderID", orderId);
    members.set("token", *tokenStr_);
    members.set("payType", "1");
    const auto request = PaymentService::request("SignForIOSService", members);
    if (!request) {
        fnd::Log::warning("purchase: the signing request could not be sealed");
        removeOverlay();
        alert("网络连接失败或服务正忙，请检查您的网络连接，重新尝试！");
        return;
    }
    httputil_->setTimeout(kSignTimeout);
    httputil_->setAction(kSignAction);
    httputil_->DoHttpRequest(*request, this);
}

void ConfirmBuyViewController::httputilDidFinishLoading(HttpUtil& util) {
    // The action set when sending tells which step the answer belongs to.
    if (util.action() == kTokenAction) {
        tokenAnswered(TimeCardForFreeManager::tokenOfReply(util.data()));
    } else if (util.action() == kOrderAction) {
        orderAnswered(util.statusCode(), util.data());
    } else if (util.action() == kSignAction) {
        signAnswered(util);
    }
}

void ConfirmBuyViewController::signAnswered(HttpUtil& util) {
    // A refused signing offers a retry that signs the recorded order again.
    const ServiceReply reply = PaymentService::checkReply(util, {true, true, "productIdentifier"});
    if (!reply) {
        ui::AlertViewDelegate* listener = this;
        auto retry = std::make_shared<ui::AlertView>("提示", "获取参数错误，请稍候再试。", listener, "重试",
                                                     std::vector<std::string>{"取消"});
        retry->setTag(kSignRetryTag);
        retry->show();
        removeOverlay();
        return;
    }
    // standby is JSON text; its out_trade_no is the number the client pays, and the whole object
    // is what it is handed.
    const auto standby = reply.object()["standby"].asString();
    const auto parameters = standby ? fnd::Json::parse(*standby) : std::nullopt;
    const auto tradeNo = parameters && parameters->isDictionary() ? (*parameters)["out_trade_no"].asString() : std::nullopt;
    if (!tradeNo) {
        alert("获取参数失败");
        removeOverlay();
        return;
    }
    // Kept on disk so restartPurchase can hand over the same signed order again.
    fnd::Value record = purchaseRecord();
    record.set("lastOrderId", *tradeNo);
    record.set("laststandbyDic", *parameters);
    // The overlay stays while the payment client has the order; its answer ends it.
    if (!handToClient(std::move(record))) removeOverlay();
}

void ConfirmBuyViewController::httputilDidfailed(HttpUtil& util) {
    if (util.action() == kTokenAction) {
        // A failed token exchange still goes through tokenOfReply, so it uses a try and may retry.
        tokenAnswered(TimeCardForFreeManager::tokenOfReply(util.data()));
        return;
    }
    if (util.action() == kOrderAction) {
        // A failed order exchange passes its status and partial body to the same checks.
        orderAnswered(util.statusCode(), util.data());
        return;
    }
    // Any other failure drops the overlay; only the signing gets an alert.
    removeOverlay();
    if (util.action() == kSignAction) alert("网络连接失败或服务正忙，请检查您的网络连接，重新尝试！");
}

void ConfirmBuyViewController::hudDidCancel(ui::ProgressHUD& hud) {
    (void)hud;
    removeOverlay();
    // Cancelling ends the exchange that is out, which only the signing overlay allows.
    httputil_->cancel();
}

void ConfirmBuyViewController::alertViewClickedButtonAtIndex(ui::AlertView& alertView, int buttonIndex) {
    if (alertView.tag() == kFreeCardTag && buttonIndex == 0) {
        showOverlay("正在获得十分钟免费时长...", false);
        TimeCardForFreeManager& manager = TimeCardForFreeManager::sharedManager();
        // This screen becomes the manager's delegate for the free card's answer; the destructor
        // clears that again.
        manager.setDelegate(this);
        manager.getTokenFromServer();
    } else if (alertView.tag() == kSignRetryTag && buttonIndex == 0) {
        // Button 0 is "重试": the order in the record is signed again.
        signPendingOrder();
    }
}

bool ConfirmBuyViewController::textFieldShouldReturn(ui::TextField& textField) {
    textField.resignFirstResponder();
    return true;
}

// The overlay.

void ConfirmBuyViewController::showOverlay(const std::string& text, bool cancellable) {
    removeOverlay();
    // On the navigation view when there is one, so the bar is covered too.
    ui::View& host = navigationController() != nullptr ? *navigationController()->view() : *view();
    progressHud_ = std::make_shared<ui::ProgressHUD>(host);
    progressHud_->setLabelText(text);
    progressHud_->setCancellable(cancellable);
    // Only a cancellable overlay gets this screen as delegate, so hudDidCancel comes from the
    // signing overlay alone.
    if (cancellable) {
        ui::ProgressHUDDelegate* listener = this;
        progressHud_->setDelegate(listener);
    }
    host.addSubview(progressHud_);
    progressHud_->show(true);
}

void ConfirmBuyViewController::removeOverlay() {
    if (!progressHud_) return;
    progressHud_->setDelegate(nullptr);
    progressHud_->removeFromSuperview();
    progressHud_.reset();
}

// The form.

std::string ConfirmBuyViewController::prefilledPhone() const {
    // The first found wins: the last purchase's phone, the bound phone, the configured user name
    // when it is a mobile number, then a time-card name of "W" or "w" and a mobile number, without
    // its letter; otherwise empty.
    if (const auto last = purchaseRecord()["lastPhoneNum"].asString()) return *last;
    if (const auto bound = InstanceObject::bindPhoneString()) return *bound;
    const auto config = AccountConfigUtil::GetConfig();
    const std::string name = config ? AccountConfigUtil::GetUsernameFromConfig(*config).value_or("") : "";
    if (ProvinceMapper::IsMobile(name)) return name;
    if (ProvinceMapper::IsTimeCard(name) && !name.empty() && (name[0] == 'W' || name[0] == 'w') &&
        ProvinceMapper::IsMobile(name.substr(1)))
        return name.substr(1);
    return {};
}

void ConfirmBuyViewController::checkBoxViewChangedState(ui::CheckBoxView& changed) {
    // The two boxes act as one choice: the other takes the opposite of the changed one, and
    // PayType becomes 0 with the payment-client box checked, 1 otherwise.
    ui::CheckBoxView& other = &changed == alipayBox_.get() ? *appStoreBox_ : *alipayBox_;
    other.setChecked(!changed.isChecked());
    defaults().setInteger("PayType", alipayBox_->isChecked() ? 0 : 1);
    defaults().synchronize();
}

int ConfirmBuyViewController::numberOfSectionsInTableView(ui::TableView& tableView) {
    (void)tableView;
    return 2;
}

int ConfirmBuyViewController::tableViewNumberOfRowsInSection(ui::TableView& tableView, int section) {
    (void)tableView;
    // A card of another type hides its validity and the way of paying.
    if (section == 0) return type_ == 0 ? 3 : 2;
    return type_ == 0 ? 2 : 1;
}

std::shared_ptr<ui::TableViewCell> ConfirmBuyViewController::tableViewCellForRowAtIndexPath(ui::TableView& tableView,
                                                                                           ui::IndexPath indexPath) {
    (void)tableView;
    // "60分钟-¥5元" gives the name "60分钟" and the price "¥5元"; a description without "-" leaves both
    // empty.
    if (indexPath.section == 0) {
        const auto dash = carddescription_.find('-');
        const std::string name = dash == std::string::npos ? std::string() : carddescription_.substr(0, dash);
        const std::string price = dash == std::string::npos ? std::string() : carddescription_.substr(dash + 1);
        if (indexPath.row == 0) return valueCell("卡品：", name);
        if (indexPath.row == 1) return valueCell("价格：", price);
        // Row 2 exists only for type 0.
        return valueCell("有效期：", validetime_);
    }
    if (indexPath.row == 0) {
        auto cell = std::make_shared<TextFormCell>(ui::TableViewCell::Style::Default, "phoneCell", mLabelWidth_, kLabelFont);
        cell->setSelectionStyle(ui::TableViewCell::SelectionStyle::None);
        cell->textLabel().setText(mUserLabel_);
        // A rebuilt phone row keeps what was typed; only the first build fills in prefilledPhone.
        const std::string typed = mUserInput_ ? mUserInput_->text() : prefilledPhone();
        // The old field stops reporting to this screen before the new one takes its place.
        if (mUserInput_) mUserInput_->setDelegate(nullptr);
        mUserInput_ = cell->textField();
        mUserInput_->setText(typed);
        mUserInput_->setKeyboardType(ui::TextInputTraits::KeyboardType::Default);
        mUserInput_->setClearButtonMode(ui::TextField::ViewMode::WhileEditing);
        mUserInput_->setReturnKeyType(ui::TextInputTraits::ReturnKeyType::Done);
        mUserInput_->setAccessibilityIdentifier("phone");
        mUserInput_->setDelegate(this);
        return cell;
    }
    auto cell = std::make_shared<ui::TableViewCell>(ui::TableViewCell::Style::Default, "payCell");
    cell->setSelectionStyle(ui::TableViewCell::SelectionStyle::None);
    cell->textLabel().setText(mTypeLabel_);
    cell->textLabel().setFont(kLabelFont);
    const bool appStore = paysInAppStore();
    // The boxes start from PayType and are made anew with each build of the row; their handlers
    // hold the raw pointers of these boxes.
    alipayBox_ = std::make_shared<ui::CheckBoxView>(ui::Rect(100, 7, 80, 30), ui::CheckBoxView::Style::Default, !appStore);
    alipayBox_->setText("支付宝");
    alipayBox_->setTag(kAlipayBoxTag);
    appStoreBox_ = std::make_shared<ui::CheckBoxView>(ui::Rect(180, 7, 130, 30), ui::CheckBoxView::Style::Default, appStore);
    appStoreBox_->setText("苹果应用内支付");
    appStoreBox_->setTag(kAppStoreBoxTag);
    for (const auto& box : {alipayBox_, appStoreBox_}) {
        ui::CheckBoxView* raw = box.get();
        box->addTarget(ui::ControlEvent::ValueChanged, [this, raw](ui::Control&) { checkBoxViewChangedState(*raw); });
        cell->contentView().addSubview(box);
    }
    return cell;
}

std::string ConfirmBuyViewController::tableViewTitleForHeaderInSection(ui::TableView& tableView, int section) {
    (void)tableView;
    return section == 0 ? "选中卡品" : kPhoneHeader;
}

double ConfirmBuyViewController::tableViewHeightForHeaderInSection(ui::TableView& tableView, int section) {
    (void)tableView;
    if (section == 0) return 30;
    // Before system 7 the long phone header gets more room.
    return ui::Device::currentDevice().systemVersionNumber() >= 7.0 ? 50 : 75;
}

double ConfirmBuyViewController::tableViewHeightForFooterInSection(ui::TableView& tableView, int section) {
    (void)tableView;
    // Section 1's footer holds the buy button and the note.
    return section == 1 ? 160 : 10;
}

std::shared_ptr<ui::View> ConfirmBuyViewController::tableViewViewForFooterInSection(ui::TableView& tableView, int section) {
    (void)tableView;
    return section == 1 ? buyFooter() : nullptr;
}

std::shared_ptr<ui::View> ConfirmBuyViewController::buyFooter() {
    auto footer = std::make_shared<ui::View>(ui::Rect(0, 0, 320, 160));
    auto buyButton = std::make_shared<ui::Button>(ui::Rect(10, 10, 300, 40));
    buyButton->setTitle("开始购买", ui::ControlState::Normal);
    buyButton->titleLabel().setFont(ui::Font::systemFontOfSize(16));
    buyButton->setBackgroundImage(ui::Image::named("denglu.png"), ui::ControlState::Normal);
    buyButton->addTarget(ui::ControlEvent::TouchUpInside, [this](ui::Control&) { beginToBuy(); });
    footer->addSubview(buyButton);
    // Other card types get the button alone.
    if (type_ != 0) return footer;
    auto note = std::make_shared<ui::Label>(ui::Rect(10, 60, 300, 54));
    note->setText("时长卡账号为W+手机号，手机号作为购买凭证，可以登录官网在“我的WiFi”中查询您的购买记录。官网地址:");
    note->setFont(ui::Font::systemFontOfSize(13));
    note->setTextColor(ui::Color::darkGrayColor());
    note->setNumberOfLines(3);
    footer->addSubview(note);
    auto link = std::make_shared<ui::Button>(ui::Rect(10, 116, 120, 20));
    link->setImage(ui::Image::named("lianjie.png"), ui::ControlState::Normal);
    link->setAccessibilityIdentifier("webSite");
    link->addTarget(ui::ControlEvent::TouchUpInside, [this](ui::Control&) { jumpToWeb(); });
    footer->addSubview(link);
    return footer;
}
