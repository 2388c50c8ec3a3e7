#include "TimeCardForFreeManager.h"

#include "PaymentService.h"
#include "TimeCardForFreeManagerDelegate.h"
#include "TipsView.h"

#include "AccountConfigUtil.h"
#include "Capi.h"
#include "FileUtil.h"
#include "HttpUtil.h"
#include "IdentifierAddition.h"
#include "InstanceObject.h"
#include "LoginAccountUtil.h"
#include "ProvinceMapper.h"

#include "AlertView.h"
#include "Base64.h"
#include "Dispatch.h"
#include "KeyedArchive.h"
#include "Log.h"
#include "NotificationCenter.h"
#include "Settings.h"
#include "UnreadableFile.h"
#include "UserDefaults.h"

#include <algorithm>

namespace {

constexpr const char* kTokenAction = "getToken";
constexpr const char* kFreeCardAction = "getFreeCard";
constexpr const char* kSongAction = "huoqu";
constexpr const char* kMovieSongAction = "movieSong";
constexpr int kCardIssued = 200;
constexpr int kTokenInvalid = 7006;

constexpr const char* kServiceTrouble = "服务异常，请稍后再试";
constexpr const char* kNetworkTrouble = "网络异常，请您检查网络设置，或使用3G网络访问.";

// The maker's customer-service number of the deployment.
std::string serviceNumber() { return fnd::Settings::shared().stringOr("service.hotline", ""); }

// What a paid-card road tells when the service gives no token.
std::string noTokenText() { return "当前服务异常，无法完成此次购买,可联系客服" + serviceNumber() + "将由系统为您补卡"; }

// What a paid-card road tells when the card it showed could not be stored: the record that leads to
// the card stays, so a later launch gets the same card again and stores it.
std::string cardNotKeptText() {
    return "您的时长卡未能保存在本机（本机存储无法写入），请记下帐号和初始密码。请检查存储空间后重新启动客户端，"
           "客户端将再次为您保存此卡，如有问题可联系客服" +
           serviceNumber();
}

// What a paid road tells when a paid purchase whose card did not come could not be kept for
// recovery: the store delivers its transaction again at the next launch, and the card shop keeps an
// awaited payment-client order.
std::string purchaseNotKeptText() {
    return "您已付款的购买未能保存在本机（本机存储无法写入），请检查存储空间后重新启动客户端，"
           "客户端将再次为您获取时长卡，如有问题可联系客服" +
           serviceNumber();
}

// The same when it was not kept because an earlier paid purchase is kept for recovery already: it
// waits where the next launch finds it (with the store, or awaited in the purchase in progress).
std::string purchaseWaitsText() {
    return "您已付款的购买暂未取得时长卡：您的上一笔购买尚待处理，请重新启动客户端，客户端将再次为您获取时长卡，"
           "如有问题可联系客服" +
           serviceNumber();
}

// The order values of the App Store purchase in progress and their names in the purchase to recover.
constexpr std::pair<const char*, const char*> kReceiptOrderKeys[] = {
    {"lastPhoneNum", "renewPhoneNum"},       {"lastOrderId", "renewOrderId"}, {"lastProductId", "renewProductId"},
    {"lastTransationId", "renewTransationId"}, {"lastcardType", "renewcardType"},
};

// The purchase to recover of the receipt `receipt` (data), with the order values the purchase in
// progress `last` has.
fnd::Value renewOf(const fnd::Value& receipt, const fnd::Value& last) {
    fnd::Value renew = fnd::Value::dictionary({{"renewReceipt", receipt}});
    for (const auto& [from, to] : kReceiptOrderKeys)
        if (last.contains(from)) renew.set(to, last[from]);
    return renew;
}

// The receipt `receipt` (standard Base64) as the purchase records keep it; null when it does not decode.
fnd::Value receiptData(const std::string& receipt) {
    const std::optional<std::string> bytes = fnd::Base64::decode(receipt);
    return bytes ? fnd::Value::data(bytes->data(), bytes->size()) : fnd::Value();
}

void post(const char* name, fnd::Value userInfo = {}) {
    fnd::NotificationCenter::defaultCenter().post(name, nullptr, std::move(userInfo));
}

void alert(const std::string& message, const std::string& button = "确定") {
    std::make_shared<ui::AlertView>("提示", message, nullptr, button)->show();
}

// A text member that is present and not empty.
std::optional<std::string> nonEmptyText(const fnd::Value& record, const char* key) {
    std::optional<std::string> text = record[key].asString();
    if (!text || text->empty()) return std::nullopt;
    return text;
}

// Removes the keys of the purchase in progress that name its order: all but the phone and the
// receipt.
void removeOrderKeys(fnd::Value& record) {
    for (const char* key : {"lastProductId", "lastOrderId", "lastTransationId", "lastcardType", "laststandbyDic",
                            TimeCardForFreeManager::kAlipayAwaitedKey})
        record.remove(key);
}

// Removes the keys of the App Store purchase in progress that name its receipt and order: all but
// the phone and the order parameters.
void removeReceiptKeys(fnd::Value& record) {
    for (const char* key : {"lastReceipt", "lastProductId", "lastOrderId", "lastTransationId", "lastcardType"})
        record.remove(key);
}

// What an App Store delivery tells when the purchase in progress `last` names no order to ask with;
// nothing when it names one.
const char* orderMissingText(const fnd::Value& last) {
    if (!last.contains("lastPhoneNum")) return "未获取您的手机号码，购买失败";
    if (!last.contains("lastTransationId") || !last.contains("lastOrderId")) return "交易未建立，购买失败";
    return nullptr;
}

// Whether the purchase in progress is a payment-client order the application awaits.
bool awaitsClientOrder() {
    return FileUtil::GetLastTransationConfig().value_or(fnd::Value::dictionary())[TimeCardForFreeManager::kAlipayAwaitedKey].boolValue();
}

fnd::Value& withBoundPhone(fnd::Value& members) {
    if (const auto phone = InstanceObject::bindPhoneString()) members.set("buyPhoneNumber", *phone);
    return members;
}

}  // namespace

TimeCardForFreeManager& TimeCardForFreeManager::sharedManager() {
    static TimeCardForFreeManager instance;
    return instance;
}

TimeCardForFreeManager::TimeCardForFreeManager() : httputil1_(HttpUtil::create()), httputil2_(HttpUtil::create()) {}

TimeCardForFreeManager::~TimeCardForFreeManager() {
    httputil1_->setDelegate(nullptr);
    httputil1_->cancel();
    httputil2_->setDelegate(nullptr);
    httputil2_->cancel();
}

// Purchase records.

std::string TimeCardForFreeManager::orderInProgress() {
    return FileUtil::GetLastTransationConfig().value_or(fnd::Value::dictionary())["lastOrderId"].stringValue();
}

void TimeCardForFreeManager::removeStandby() {
    post("stopPurchase");
    fnd::Value record = FileUtil::GetLastTransationConfig().value_or(fnd::Value::dictionary());
    removeOrderKeys(record);
    FileUtil::saveLastTransationConfig(record);
}

void TimeCardForFreeManager::removeReceipt() {
    std::optional<fnd::Value> record = FileUtil::GetLastTransationConfig();
    if (!record) return;
    removeReceiptKeys(*record);
    FileUtil::saveLastTransationConfig(*record);
}

void TimeCardForFreeManager::copyLastReceipt() {
    if (keepLastReceipt() == Keeping::kept) removeReceipt();
}

TimeCardForFreeManager::Keeping TimeCardForFreeManager::keepLastReceipt() {
    const std::optional<fnd::Value> last = FileUtil::GetLastTransationConfig();
    // The store's delivery records the receipt in the purchase in progress before the card is
    // fetched (CBiOSStoreManager): a purchase without one is one whose write failed.
    if (!last || !last->contains("lastReceipt")) {
        fnd::Log::error("time cards: the purchase in progress holds no receipt to keep for recovery");
        return Keeping::notKept;
    }
    // Kept with the order values there are: a recovery sends a kept receipt whatever it has.
    return keepReceipt(renewOf((*last)["lastReceipt"], *last));
}

TimeCardForFreeManager::Keeping TimeCardForFreeManager::keepReceiptWithoutOrder(const std::string& receipt,
                                                                                 const fnd::Value& last) {
    const fnd::Value data = receiptData(receipt);
    if (data.isNull()) {
        fnd::Log::error("time cards: a receipt that is no Base64 cannot be kept for recovery");
        return Keeping::notWhole;
    }
    return keepReceipt(renewOf(data, last));
}

TimeCardForFreeManager::Keeping TimeCardForFreeManager::keepReceipt(fnd::Value renew) {
    // A kept receipt is the only copy of its paid purchase (its store transaction was finished once
    // it was kept): the receipt of another transaction never takes its place, and stays with the
    // store, which delivers it again at the next launch.
    const fnd::Value kept = FileUtil::GetRenewTransationConfig().value_or(fnd::Value::dictionary());
    if (kept.contains("renewReceipt") && kept["renewReceipt"] != renew["renewReceipt"]) {
        fnd::Log::warning("time cards: the receipt of another purchase waits for recovery; this one stays with the store");
        return Keeping::anotherKept;
    }
    // A payment-client order kept for recovery stays, beside the receipt.
    if (kept.contains(kRenewClientOrderKey))
        renew.set(kRenewClientOrderKey, kept[kRenewClientOrderKey]);
    else if (kept.contains(kRenewStandbyKey) && !kept.contains("renewReceipt"))
        renew.set(kRenewClientOrderKey, kept);
    if (!FileUtil::saveRenewTransationConfig(renew)) {
        fnd::Log::error("time cards: the purchase could not be kept for recovery");
        return Keeping::notKept;
    }
    return Keeping::kept;
}

void TimeCardForFreeManager::removeRenewReceipt() {
    const fnd::Value kept = FileUtil::GetRenewTransationConfig().value_or(fnd::Value::dictionary());
    const fnd::Value next = kept[kRenewClientOrderKey].isDictionary() ? kept[kRenewClientOrderKey] : fnd::Value::dictionary();
    if (!FileUtil::saveRenewTransationConfig(next)) fnd::Log::error("time cards: the purchase to recover could not be dropped");
}

void TimeCardForFreeManager::setAlipayOrderAwaited(bool awaited) {
    std::optional<fnd::Value> record = FileUtil::GetLastTransationConfig();
    if (!record) return;
    if (awaited)
        record->set(kAlipayAwaitedKey, true);
    else if (!record->remove(kAlipayAwaitedKey))
        return;
    if (!FileUtil::saveLastTransationConfig(*record)) fnd::Log::error("time cards: the purchase in progress could not be written");
}

bool TimeCardForFreeManager::copyLastAlipayOrder() { return keepLastAlipayOrder() == Keeping::kept; }

TimeCardForFreeManager::Keeping TimeCardForFreeManager::keepLastAlipayOrder() {
    static constexpr std::pair<const char*, const char*> kCopied[] = {
        {"lastPhoneNum", "renewPhoneNum"},     {"lastOrderId", "renewOrderId"},           {"laststandbyDic", kRenewStandbyKey},
        {"lastProductId", "renewProductId"}, {"lastTransationId", "renewTransationId"}, {"lastcardType", "renewcardType"},
    };
    std::optional<fnd::Value> last = FileUtil::GetLastTransationConfig();
    if (!last || !(*last)[kAlipayAwaitedKey].boolValue()) return Keeping::notWhole;
    // A recovery asks for the card with the phone and the order; the parameters mark the road.
    for (const char* needed : {"lastPhoneNum", "lastOrderId", "laststandbyDic"})
        if (!last->contains(needed)) return Keeping::notWhole;
    fnd::Value order = fnd::Value::dictionary();
    for (const auto& [from, to] : kCopied)
        if (last->contains(from)) order.set(to, (*last)[from]);
    // A kept order of another may have been paid at the shop: it is never replaced, and this one
    // stays awaited until that one went.
    fnd::Value renew = FileUtil::GetRenewTransationConfig().value_or(fnd::Value::dictionary());
    const fnd::Value& kept = renew.contains("renewReceipt") ? renew[kRenewClientOrderKey] : renew;
    if (kept.isDictionary() && kept.contains(kRenewStandbyKey) && kept["renewOrderId"] != (*last)["lastOrderId"]) {
        fnd::Log::warning("time cards: the order of another purchase waits for recovery; order " +
                          (*last)["lastOrderId"].stringValue() + " stays awaited");
        return Keeping::anotherKept;
    }
    // A kept App Store receipt is the only copy of a paid purchase (the store transaction was
    // finished once it was kept): the order goes beside it.
    if (renew.contains("renewReceipt"))
        renew.set(kRenewClientOrderKey, std::move(order));
    else
        renew = std::move(order);
    if (!FileUtil::saveRenewTransationConfig(renew)) {
        fnd::Log::error("time cards: the payment-client order could not be kept for recovery");
        return Keeping::notKept;
    }
    fnd::Log::info("time cards: payment-client order " + (*last)["lastOrderId"].stringValue() + " is kept for recovery");
    removeOrderKeys(*last);
    if (!FileUtil::saveLastTransationConfig(*last)) fnd::Log::error("time cards: the purchase in progress could not be written");
    return Keeping::kept;
}

void TimeCardForFreeManager::tellNotKept(Keeping keeping) {
    alert(keeping == Keeping::anotherKept ? purchaseWaitsText() : purchaseNotKeptText());
}

void TimeCardForFreeManager::removeReceiptOfStoredCard(const fnd::Value& receipt) {
    fnd::Value record = FileUtil::GetLastTransationConfig().value_or(fnd::Value::dictionary());
    removeReceiptKeys(record);
    if (!receipt.isNull()) record.set(kStoredReceiptKey, receipt);
    FileUtil::saveLastTransationConfig(record);
}

// Tokens and blocking card requests.

std::optional<fnd::URLRequest> TimeCardForFreeManager::tokenRequest() {
    return PaymentService::request("AuthenService", PaymentService::commonMembers());
}

std::optional<std::string> TimeCardForFreeManager::getTokenSycn() {
    const std::optional<fnd::URLRequest> request = tokenRequest();
    if (!request) return std::nullopt;
    return tokenOfReply(httputil1_->DoHttpRequestAndWait(*request));
}

std::optional<std::string> TimeCardForFreeManager::tokenOfReply(std::string_view body) {
    const ServiceReply reply = PaymentService::checkReply(200, body, ServiceReply::Rule{false, false, ""});
    if (!reply) return std::nullopt;
    return nonEmptyText(reply.object(), "token");
}

std::optional<std::string> TimeCardForFreeManager::tokenWithRetries() {
    for (int attempt = 0; attempt < kTokenTries; ++attempt)
        if (std::optional<std::string> token = getTokenSycn()) return token;
    return std::nullopt;
}

std::optional<std::string> TimeCardForFreeManager::blockingCardRequest(const std::string& service, const fnd::Value& members) {
    std::optional<fnd::URLRequest> request = PaymentService::request(service, members);
    if (!request) return std::nullopt;
    httputil2_->setTimeout(kCardTimeout);
    request->setTimeoutInterval(kCardTimeout);
    return httputil2_->DoHttpRequestAndWait(*request);
}

std::optional<std::string> TimeCardForFreeManager::getTimeCardDataFromSeverSycn(const std::optional<std::string>& token) {
    if (!token) return std::nullopt;
    const fnd::Value last = FileUtil::GetLastTransationConfig().value_or(fnd::Value::dictionary());
    return clientCardRequest(*token, last["lastPhoneNum"].stringValue(), last["lastOrderId"].stringValue());
}

std::optional<std::string> TimeCardForFreeManager::clientCardRequest(const std::string& token, const std::string& phone,
                                                                     const std::string& orderId) {
    fnd::Value members = PaymentService::commonMembers();
    members.set("token", token);
    members.set("standby", "");
    members.set("phoneNumber", phone);
    members.set("transactionId", orderId);
    members.set("sendSms", "true");
    return blockingCardRequest("GetCardForClientService", withBoundPhone(members));
}

std::optional<std::string> TimeCardForFreeManager::getTimeCardDataFromServerSycn(const std::optional<std::string>& token,
                                                                                  const std::string& receipt, bool isRenew) {
    if (!token) return std::nullopt;
    const fnd::Value record = (isRenew ? FileUtil::GetRenewTransationConfig() : FileUtil::GetLastTransationConfig())
                                  .value_or(fnd::Value::dictionary());
    const char* prefix = isRenew ? "renew" : "last";
    const auto field = [&](const char* name) { return record[std::string(prefix) + name].stringValue(); };
    fnd::Value members = PaymentService::commonMembers();
    members.set("token", *token);
    members.set("standby", "");
    members.set("phoneNumber", field("PhoneNum"));
    members.set("orderID", field("OrderId"));
    members.set("transactionId", field("TransationId"));
    members.set("OrderTime", "");
    members.set("sendSms", "true");
    members.set("receipt-data", receipt);
    members.set("cardType", "1");
    members.set("amountID", field("cardType"));
    return blockingCardRequest("GetCardForIOSClientService", withBoundPhone(members));
}

TimeCardForFreeManager::CardOutcome TimeCardForFreeManager::judgeCardReply(const std::optional<std::string>& body) const {
    const std::string number = serviceNumber();
    const ServiceReply reply = PaymentService::checkReply(200, body.value_or(""), ServiceReply::Rule{false, true, "result"});
    switch (reply.check()) {
    case ServiceReply::Check::accepted:
        break;
    case ServiceReply::Check::status:
    case ServiceReply::Check::emptyBody:
        return {false, "网络连接失败，可联系客服" + number + "将由系统为您补卡", {}};
    case ServiceReply::Check::undecryptable:
    case ServiceReply::Check::missingText:
        return {false, "购买失败,详情可联系客服" + number, {}};
    case ServiceReply::Check::notAnObject:
    case ServiceReply::Check::emptyObject:
        return {false, "购买失败,详情您可联系客服" + number, {}};
    }
    const fnd::Value& card = reply.object();
    const std::int64_t result = card["result"].integerValue();
    if (result != kCardIssued)
        return {false,
                "购买失败(" + std::to_string(result) + "),错误原因:" + card["errorDescription"].stringValue() + ",详情可联系客服" + number,
                {},
                result};
    return {true, {}, card};
}

bool TimeCardForFreeManager::deliverPaidCard(const fnd::Value& card) {
    const std::string cardNumber = card["cardNumber"].stringValue();
    const std::optional<std::string> password = card["password"].asString();
    std::string message;
    if (card["password"].isNull())
        message = "您的SkarventWiFi时长卡已购买成功\n已成功充值至您的帐号" + cardNumber + "中！,如有问题可联系客服" + serviceNumber();
    else
        message = "您的SkarventWiFi时长卡已购买成功\n帐号：" + cardNumber + "\n初始密码：" + card["password"].stringValue() +
                  "\n帐号密码已发送至您的手机，请妥善保存！如有问题可联系客服" + serviceNumber();
    bool stored = true;
    if (card.contains("cardNumber") && password) {
        stored = AccountConfigUtil::storeAccount(fnd::Value::dictionary({{"CFG_UserName", cardNumber}, {"CFG_Password", *password}}),
                                                 -1, "time cards: the new card");
        if (!stored) fnd::Log::error("time cards: the new card could not be added to the account list");
    }
    alert(message, "保存帐号");
    return stored;
}

// The card is stored before the purchase to recover goes: a process that ends between the two
// recovers the same receipt again, and the service gives the same card. A card that could not be
// stored leaves it (and its attempts) for the same recovery: the service gave the card, so the
// attempt the card shop counted for it ("recoverNum") is given back, and a disk that refuses the
// card launch after launch never uses the attempts up.
void TimeCardForFreeManager::deliverRecoveredCard(const fnd::Value& card) {
    fnd::UserDefaults& defaults = fnd::UserDefaults::standardUserDefaults();
    if (deliverPaidCard(card)) {
        defaults.removeObjectForKey("recoverNum");
        removeRenewReceipt();
    } else {
        if (defaults.hasKey("recoverNum")) defaults.setInteger("recoverNum", defaults.integerForKey("recoverNum") + 1);
        alert(cardNotKeptText());
    }
    post("successDownload");
}

void TimeCardForFreeManager::getCardByIAP(bool isRenew, const std::string& receipt, const std::function<void()>& finish) {
    const auto finishTransaction = [&] {
        if (finish) finish();
    };
    // A fresh purchase whose card did not come: its receipt is kept for recovery before the store
    // forgets the transaction, and the purchase in progress lets it go only after that. A receipt
    // that cannot be kept leaves the transaction to the store, which delivers it again at the next
    // launch, where the same order asks again, and the person is told.
    const auto settle = [&](Keeping keeping) {
        if (keeping == Keeping::notKept || keeping == Keeping::anotherKept) {
            tellNotKept(keeping);
            return;
        }
        finishTransaction();
        if (keeping == Keeping::kept) removeReceipt();
    };
    if (isRenew) {
        // A kept receipt is sent with the order values it has: it shows the payment itself.
        const fnd::Value renew = FileUtil::GetRenewTransationConfig().value_or(fnd::Value::dictionary());
        const bool namesOrder =
            renew.contains("renewPhoneNum") && renew.contains("renewOrderId") && renew.contains("renewTransationId");
        if (!namesOrder && !renew.contains("renewReceipt")) {
            alert("恢复交易异常");
            removeRenewReceipt();
            return;
        }
    } else {
        const StoredArchive::Found found = FileUtil::readLastTransation();
        if (found.unread) {
            // Not a missing purchase: its order may be the one paid for. The store delivers the
            // transaction again at the next launch, which reads it again.
            fnd::Log::error("time cards: the purchase in progress could not be read; its store transaction waits for the next launch");
            fnd::UnreadableFile::announceNotWritten(FileUtil::GetLastTransationPath());
            return;
        }
        const fnd::Value last = found.root.value_or(fnd::Value::dictionary());
        if (const fnd::Value stored = last[kStoredReceiptKey]; !stored.isNull() && stored == receiptData(receipt)) {
            fnd::Log::info("time cards: the store delivered again a purchase whose card is stored; it is finished");
            finishTransaction();
            return;
        }
        if (const char* noOrder = orderMissingText(last)) {
            alert(noOrder);
            // Paid all the same: the receipt is kept for recovery, which sends it without the order.
            settle(keepReceiptWithoutOrder(receipt, last));
            return;
        }
    }
    const std::optional<std::string> token = tokenWithRetries();
    if (!token) {
        alert(noTokenText());
        if (!isRenew) settle(keepLastReceipt());
        return;
    }
    const CardOutcome outcome = judgeCardReply(getTimeCardDataFromServerSycn(token, receipt, isRenew));
    if (!outcome.issued) {
        alert(outcome.failureText);
        if (!isRenew) settle(keepLastReceipt());
        return;
    }
    if (isRenew) {
        deliverRecoveredCard(outcome.card);
        return;
    }
    // The card is stored first, while the purchase in progress still leads to it: a process that
    // ends before the transaction is finished gets it again from the store at the next launch and
    // fetches the same card with the same order. A card that could not be stored is kept for
    // recovery by its receipt, which gives the same card again; the transaction is finished only
    // once it is.
    if (!deliverPaidCard(outcome.card)) {
        if (keepLastReceipt() == Keeping::kept) {
            finishTransaction();
            removeReceipt();
        }
        alert(cardNotKeptText());
        post("successDownload");
        return;
    }
    // The receipt kept for recovery by an earlier attempt of this transaction goes before the store
    // forgets it, the purchase in progress last.
    const fnd::Value last = FileUtil::GetLastTransationConfig().value_or(fnd::Value::dictionary());
    const fnd::Value renew = FileUtil::GetRenewTransationConfig().value_or(fnd::Value::dictionary());
    if (last.contains("lastReceipt") && renew["renewReceipt"] == last["lastReceipt"]) removeRenewReceipt();
    finishTransaction();
    removeReceiptOfStoredCard(receiptData(receipt));
    post("successDownload");
}

void TimeCardForFreeManager::getCardByAlipay(const std::string& orderId) {
    if (orderInProgress() != orderId) {
        // The application waits for it no more: a newer order took its place and kept it for recovery.
        fnd::Log::info("time cards: payment-client order " + orderId + " is no longer the purchase in progress");
        return;
    }
    post("startPurchase");
    const std::optional<std::string> token = tokenWithRetries();
    if (!token) {
        alert(noTokenText());
        giveUpClientOrder();
        return;
    }
    const CardOutcome outcome = judgeCardReply(getTimeCardDataFromSeverSycn(token));
    if (!outcome.issued) {
        if (getNum_ < kAlipayRetries) {
            ++getNum_;
            fnd::Dispatch::asyncMainAfter(kAlipayRetrySeconds, [this, orderId] { getCardByAlipay(orderId); });
            return;
        }
        alert(outcome.failureText);
        giveUpClientOrder();
        return;
    }
    if (deliverPaidCard(outcome.card)) {
        removeStandby();
    } else {
        // The order gives the same card again: it is kept for recovery, or, when it cannot be (its
        // write failed, or an order kept earlier still waits), stays awaited for the card shop to
        // keep.
        copyLastAlipayOrder();
        post("stopPurchase");
        alert(cardNotKeptText());
    }
    post("successDownload");
}

// The order whose card did not come is kept for recovery. One that cannot be (its write failed, or
// an order kept earlier still waits) stays awaited in the purchase in progress, which the card shop
// keeps once that one went, and the person is told.
void TimeCardForFreeManager::giveUpClientOrder() {
    const Keeping keeping = keepLastAlipayOrder();
    if (keeping != Keeping::kept && awaitsClientOrder()) {
        post("stopPurchase");
        tellNotKept(keeping);
        return;
    }
    removeStandby();
}

void TimeCardForFreeManager::checkKeptClientOrder() {
    const fnd::Value renew = FileUtil::GetRenewTransationConfig().value_or(fnd::Value::dictionary());
    const fnd::Value& order = renew.contains("renewReceipt") ? renew[kRenewClientOrderKey] : renew;
    if (!order.isDictionary() || !order.contains(kRenewStandbyKey)) return;
    const std::string orderId = order["renewOrderId"].stringValue();
    const std::string phone = order["renewPhoneNum"].stringValue();
    if (orderId.empty() || phone.empty()) {
        fnd::Log::warning("time cards: a payment-client order kept without its number or phone is dropped");
        dropKeptClientOrder(orderId);
        return;
    }
    const std::optional<std::string> token = tokenWithRetries();
    const CardOutcome outcome = token ? judgeCardReply(clientCardRequest(*token, phone, orderId)) : CardOutcome{};
    if (outcome.issued) {
        fnd::Log::info("time cards: the card of kept payment-client order " + orderId + " was issued");
        // Stored before the order goes: a process that ends between the two, or a card that could
        // not be stored, asks again and the shop gives the same card.
        if (deliverPaidCard(outcome.card))
            dropKeptClientOrder(orderId);
        else
            alert(cardNotKeptText());
    } else if (outcome.refusal == kOrderUnpaid) {
        fnd::Log::info("time cards: kept payment-client order " + orderId + " was not paid and is dropped");
        dropKeptClientOrder(orderId);
    } else {
        fnd::Log::info("time cards: kept payment-client order " + orderId + " got no answer and stays");
    }
}

void TimeCardForFreeManager::dropKeptClientOrder(const std::string& orderId) {
    fnd::Value renew = FileUtil::GetRenewTransationConfig().value_or(fnd::Value::dictionary());
    const auto names = [&](const fnd::Value& order) {
        return order.isDictionary() && order.contains(kRenewStandbyKey) && order["renewOrderId"].stringValue() == orderId;
    };
    if (renew.contains("renewReceipt")) {
        if (!names(renew[kRenewClientOrderKey])) return;
        renew.remove(kRenewClientOrderKey);
    } else if (names(renew)) {
        renew = fnd::Value::dictionary();
    } else {
        return;
    }
    if (!FileUtil::saveRenewTransationConfig(renew)) fnd::Log::error("time cards: the kept payment-client order could not be dropped");
}

// The free ten-minute card.

void TimeCardForFreeManager::getTokenFromServer() {
    const std::optional<fnd::URLRequest> request = PaymentService::request("AuthenService", PaymentService::commonMembers());
    if (!request) {
        failFreeCard(std::nullopt);
        return;
    }
    httputil1_->setAction(kTokenAction);
    httputil1_->DoHttpRequest(*request, this);
}

void TimeCardForFreeManager::tokenAnswered(HttpUtil& util) {
    const ServiceReply reply = PaymentService::checkReply(util, ServiceReply::Rule{true, true, ""});
    if (reply.check() == ServiceReply::Check::status || reply.check() == ServiceReply::Check::emptyBody) {
        tokenRepeats_ = 0;
        failFreeCard(std::nullopt);
        return;
    }
    if (!reply) {
        tokenRepeats_ = 0;
        failFreeCard("获取Token失败");
        return;
    }
    if (const auto token = nonEmptyText(reply.object(), "token")) {
        tokenRepeats_ = 0;
        token_ = token;
        getFreeTimeCard(*token);
        return;
    }
    if (reply.object()["result"].integerValue() == kTokenInvalid && tokenRepeats_ < kTokenRepeats) {
        ++tokenRepeats_;
        getTokenFromServer();
        return;
    }
    tokenRepeats_ = 0;
    failFreeCard(std::nullopt);
}

void TimeCardForFreeManager::getFreeTimeCard(const std::string& token) {
    const fnd::Value last = FileUtil::GetLastTransationConfig().value_or(fnd::Value::dictionary());
    if (!last.contains("lastPhoneNum") || !last.contains("lastOrderId") || !last.contains("lastTransationId")) {
        failFreeCard("订单号读取错误！");
        return;
    }
    fnd::Value members = PaymentService::commonMembers();
    members.set("token", token);
    members.set("standby", "");
    members.set("phoneNumber", last["lastPhoneNum"].stringValue());
    members.set("orderid", last["lastOrderId"].stringValue());
    members.set("transactionId", last["lastTransationId"].stringValue());
    members.set("OrderTime", "");
    members.set("sendSms", "false");
    members.set("cardType", "3");
    members.set("amountID", "00");
    const std::optional<fnd::URLRequest> request = PaymentService::request("GetCardForIOSClientService", members);
    if (!request) {
        failFreeCard(std::nullopt);
        return;
    }
    httputil2_->setAction(kFreeCardAction);
    httputil2_->DoHttpRequest(*request, this);
}

void TimeCardForFreeManager::freeCardAnswered(HttpUtil& util) {
    const ServiceReply reply = PaymentService::checkReply(util, ServiceReply::Rule{true, true, ""});
    if (reply.check() == ServiceReply::Check::status || reply.check() == ServiceReply::Check::emptyBody) {
        failFreeCard(std::nullopt);
        return;
    }
    if (!reply) {
        failFreeCard("获取十分钟卡失败");
        return;
    }
    const fnd::Value& card = reply.object();
    const auto number = nonEmptyText(card, "cardNumber");
    const auto password = nonEmptyText(card, "password");
    if (card["result"].integerValue() == kCardIssued && number && password) {
        if (delegate_) delegate_->loginwithFreeAccount(*number, *password);
        return;
    }
    failFreeCard(card["errorDescription"].stringValue());
}

void TimeCardForFreeManager::failFreeCard(const std::optional<std::string>& text) {
    if (delegate_) delegate_->failedForGetFreeCard(text);
}

// The daily card.

void TimeCardForFreeManager::getCardBySong() {
    ++requests_;
    post("beginSong");
    if (!capi_) {
        capi_ = std::make_unique<Capi>();
        capi_->setEi(IdentifierAddition::uniqueDeviceIdentifier().value_or(""));
    }
    fnd::Value members = PaymentService::commonMembers(PaymentService::kDailyCardSender);
    if (!capi_->ei().empty()) members.set("cuid", capi_->ei());
    const std::optional<fnd::URLRequest> request = PaymentService::request("GetTenMinCardForClientService", members);
    if (!request) {
        post("endSong");
        showTips(kServiceTrouble);
        return;
    }
    httputil2_->setAction(kSongAction);
    httputil2_->DoHttpRequest(*request, this);
}

void TimeCardForFreeManager::songAnswered(HttpUtil& util) {
    post("endSong");
    const ServiceReply reply = PaymentService::checkReply(util, ServiceReply::Rule{true, true, "result"});
    if (!reply) {
        showTips(kServiceTrouble);
        return;
    }
    const fnd::Value& card = reply.object();
    const auto number = nonEmptyText(card, "cardNumber");
    const auto password = nonEmptyText(card, "password");
    if (number && password &&
        !AccountConfigUtil::storeAccount(AccountConfigUtil::accountRecord(*number, *password), -1, "time cards: the daily card"))
        fnd::Log::error("time cards: the daily card could not be added to the account list");
    showTips(nonEmptyText(card, "standby").value_or(kServiceTrouble));

    auto& defaults = fnd::UserDefaults::standardUserDefaults();
    std::string pointsKey = "cuidpoints";
    if (const auto phone = nonEmptyText(card, "clientUserphoneNumber")) {
        pointsKey = "lastPoints";
        LoginAccountUtil::adoptBindPhone(*phone);
    }
    if (card.contains("currentpoints") && !card["currentpoints"].isNull()) {
        defaults.setObject(pointsKey, card["currentpoints"]);
        post("refreashPoints");
    }
    if (card["intervalTime"].integerValue() >= 1) defaults.setObject("intervalTime", card["intervalTime"]);
    if (card["getCardTs"].integerValue() >= 1) defaults.setObject("songDate", card["getCardTs"]);
    defaults.synchronize();
}

// The movie/song card.

void TimeCardForFreeManager::getCardByMovieSong(const std::optional<std::string>& url) {
    ++requests_;
    if (!movieSong_capi_) {
        movieSong_capi_ = std::make_unique<Capi>();
        movieSong_capi_->setEi(IdentifierAddition::uniqueDeviceIdentifier().value_or(""));
    }
    const fnd::Value parameters = url ? fnd::Value::dictionary({{"url", *url}}) : fnd::Value::dictionary();
    std::optional<fnd::URLRequest> request = movieSong_capi_->serviceRequest("temp.card", parameters);
    if (!request) {
        showTips(kServiceTrouble);
        post("getcardfailed");
        return;
    }
    request->setTimeoutInterval(kMovieSongTimeout);
    const auto util = HttpUtil::create();
    util->setAction(kMovieSongAction);
    util->setTimeout(kMovieSongTimeout);
    util->DoHttpRequest(*request, this);
}

void TimeCardForFreeManager::movieSongAnswered(HttpUtil& util) {
    const ServiceReply reply = movieSong_capi_->checkReply(util);
    const auto username = reply ? nonEmptyText(reply.object(), "username") : std::nullopt;
    const auto password = reply ? nonEmptyText(reply.object(), "password") : std::nullopt;
    if (!username || !password) {
        showTips(kServiceTrouble);
        post("getcardfailed");
        return;
    }
    std::string error;
    if (!fnd::KeyedArchive::archiveRootObject(AccountConfigUtil::accountRecord(*username, *password), AccountConfigUtil::GetDataFileName(), &error))
        fnd::Log::error("time cards: the movie card could not be made the current account (" + error + ")");
    AccountConfigUtil::updateConfigDic();
    post("accountConfig");
    post("autoLogin", fnd::Value::dictionary({{"CFG_UserName", *username}, {"CFG_Password", *password}}));
}

// Exchanges.

void TimeCardForFreeManager::httputilDidFinishLoading(HttpUtil& util) {
    const std::string& action = util.action();
    if (action == kTokenAction)
        tokenAnswered(util);
    else if (action == kFreeCardAction)
        freeCardAnswered(util);
    else if (action == kSongAction)
        songAnswered(util);
    else if (action == kMovieSongAction)
        movieSongAnswered(util);
}

void TimeCardForFreeManager::httputilDidfailed(HttpUtil& util) {
    if (delegate_) {
        tokenRepeats_ = 0;
        delegate_->failedForGetFreeCard(std::nullopt);
        return;
    }
    if (util.action() == kSongAction) {
        post("endSong");
        showTips(kNetworkTrouble);
    } else if (util.action() == kMovieSongAction) {
        showTips(kNetworkTrouble);
        post("getcardfailed");
    }
}

void TimeCardForFreeManager::showTips(const std::string& text) {
    auto tips = std::make_shared<TipsView>(text);
    tips->setDelegate(this);
    tipsViews_.push_back(tips);
    tips->show();
}

void TimeCardForFreeManager::dismissTipsView(TipsView& tipsView) {
    tipsView.removeFromSuperview();
    const auto kept = std::find_if(tipsViews_.begin(), tipsViews_.end(),
                                   [&](const std::shared_ptr<ui::View>& view) { return view.get() == &tipsView; });
    if (kept == tipsViews_.end()) return;
    fnd::Dispatch::asyncMain([released = std::move(*kept)] {});
    tipsViews_.erase(kept);
}
