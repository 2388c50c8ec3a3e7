#pragma once

#include "AlertViewDelegate.h"

#include <string>

// The application's reading of a payment result that the payment client returns as an opened URL.
// The application delegate calls parseURL first for every opened URL; its answer to the system
// does not depend on it. Only the payment client's own answer to the order it was handed counts
// (kits::PaymentClient::resultOf); any other URL is passed over in silence, and so is an answer
// whose result text names another order (its out_trade_no) than the purchase in progress: the
// application no longer waits for that one (a newer order took its place, and the older one is
// kept for recovery). Status 9000 (paid) counts only when the payment client's public key
// (deployment setting "payment.clientPublicKey", DER Base64) confirms its signature: a paid
// result it does not confirm shows "签名错误" and leaves the purchase in progress as it is (its
// order still awaits the client's answer). Any other result settles the order (its sheet, still
// up, closes): 9000 starts the card fetch of the order (getcard) kCardFetchDelay seconds later;
// 6001 shows "用户取消交易" and drops the pending order; any other status shows "支付失败" with
// "重试", which posts "restartPurchase", and leaves the order awaited no more (nothing was paid,
// so it is nothing to recover). A cancel or failure needs no signature. Every ending but the
// verified payment posts "stopPurchase". Main thread.
class PaymentResultHandler : private ui::AlertViewDelegate {
public:
    static constexpr double kCardFetchDelay = 5;
    static constexpr int kPaid = 9000;
    static constexpr int kCancelled = 6001;

    static PaymentResultHandler& shared();

    // Whether `url`, opened by `sourceApplication`, carried the payment client's result (and was
    // handled).
    bool parseURL(const std::string& url, const std::string& sourceApplication);
    // Fetches the paid card of order `orderId` through the time-card manager (no delegate, retries
    // from 0).
    void getcard(const std::string& orderId);

private:
    PaymentResultHandler() = default;
    void alertViewClickedButtonAtIndex(ui::AlertView& alertView, int buttonIndex) override;
};
