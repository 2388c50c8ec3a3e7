/*
 * Reads payment results that come back as opened URLs, checks them against the purchase in
 * progress and the client's signature, and settles them. parseURL answers whether the URL was a
 * payment result. Depending on the status, it schedules getcard on the main queue, alerts, or
 * posts a notice. The failure alert calls back into alertViewClickedButtonAtIndex.
 */
#include "PaymentResultHandler.h"

#include "TimeCardForFreeManager.h"

#include "PaymentClient.h"
#include "RsaDataVerifier.h"

#include "AlertView.h"

#include "Dispatch.h"
#include "Log.h"
#include "NotificationCenter.h"
#include "Settings.h"

#include <optional>
#include <string_view>

namespace {

void alert(const std::string& message) { std::make_shared<ui::AlertView>("提示", message, nullptr, "确定")->show(); }

void post(const char* name) { fnd::NotificationCenter::defaultCenter().post(name); }

// The order a result text names: its out_trade_no="…" pair; nothing when it names none.
std::optional<std::string> orderNamedIn(const std::string& resultText) {
    static constexpr std::string_view kMark = "out_trade_no=\"";
    for (std::size_t at = resultText.find(kMark); at != std::string::npos; at = resultText.find(kMark, at + 1)) {
        if (at != 0 && resultText[at - 1] != '&') continue;
        const std::size_t start = at + kMark.size();
        const std::size_t close = resultText.find('"', start);
        if (close == std::string::npos) return std::nullopt;
        return resultText.substr(start, close - start);
    }
    return std::nullopt;
}

bool verified(const kits::PaymentResult& result) {
    const auto verifier = kits::RsaDataVerifier::fromPublicKey(fnd::Settings::shared().stringOr("payment.clientPublicKey", ""));
    return verifier && verifier->verifyString(result.resultString, result.signString);
}

}  // namespace

PaymentResultHandler& PaymentResultHandler::shared() {
    static PaymentResultHandler handler;
    return handler;
}

bool PaymentResultHandler::parseURL(const std::string& url, const std::string& sourceApplication) {
    const std::optional<kits::PaymentResult> result = kits::PaymentClient::shared().resultOf(url, sourceApplication);
    if (!result) return false;
    const std::string orderId = TimeCardForFreeManager::orderInProgress();
    // A result that names no order is not passed over here. Only a name that differs from the
    // order in progress is.
    if (const std::optional<std::string> named = orderNamedIn(result->resultString); named && *named != orderId) {
        fnd::Log::info("payment result: the answer for order " + *named + ", which is not the purchase in progress, is passed over");
        return true;
    }
    // Only a paid status is checked against the signature. Cancels and failures go on unchecked.
    if (result->statusCode == kPaid && !verified(*result)) {
        // The purchase in progress stays as it is, and its order still awaits the client's answer:
        // nothing proves it was paid.
        alert("签名错误");
        post("stopPurchase");
        return true;
    }
    // The order is settled before any outcome is acted on, which covers the paid, cancelled and
    // failed cases alike.
    kits::PaymentClient::shared().orderSettled();
    if (result->statusCode == kPaid) {
        // The order id is captured now, so the delayed fetch uses this order even if another
        // purchase starts within the 5 seconds.
        fnd::Dispatch::asyncMainAfter(kCardFetchDelay, [this, orderId] { getcard(orderId); });
    } else if (result->statusCode == kCancelled) {
        alert("用户取消交易");
        TimeCardForFreeManager::removeStandby();
    } else {
        TimeCardForFreeManager::setAlipayOrderAwaited(false);
        std::make_shared<ui::AlertView>("提示", "支付失败", static_cast<ui::AlertViewDelegate*>(this), "重试", std::vector<std::string>{"取消"})->show();
        post("stopPurchase");
    }
    return true;
}

void PaymentResultHandler::getcard(const std::string& orderId) {
    TimeCardForFreeManager& manager = TimeCardForFreeManager::sharedManager();
    manager.setDelegate(nullptr);
    // The retry count starts from 0, with no delegate to report to.
    manager.setGetNum(0);
    manager.getCardByAlipay(orderId);
}

void PaymentResultHandler::alertViewClickedButtonAtIndex(ui::AlertView& alertView, int buttonIndex) {
    (void)alertView;
    // Button 0 is "重试". "取消" posts nothing.
    if (buttonIndex == 0) post("restartPurchase");
}
