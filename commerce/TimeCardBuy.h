#pragma once

#include "AlertViewDelegate.h"
#include "Value.h"

#include <memory>

namespace ui {
class AlertView;
}

// Hands a time-card order to the mobile payment client. The purchase screen keeps one and calls
// beginToWakeAliPay with the payment service's order parameters ("partner", "seller",
// "out_trade_no", "subject", "body", "total_fee", "notify_url"); the order is signed (RSA-SHA1)
// with the shop's key, deployment setting "payment.shopPrivateKey" (PKCS#8 Base64), and handed to
// the client for the scheme kScheme. The client's answer comes back later as an opened URL
// (PaymentResultHandler). A missing client ends with "stopPurchase" and the offer to download it
// (deployment setting "kits.paymentClient.storePage"); a refused order with "stopPurchase"; a
// missing partner or seller with an alert; a failed signature silently. Main thread only.
class TimeCardBuy : private ui::AlertViewDelegate {
public:
    static constexpr const char* kScheme = "tivorowifiAlipay";

    TimeCardBuy() = default;
    ~TimeCardBuy() override;
    TimeCardBuy(const TimeCardBuy&) = delete;
    TimeCardBuy& operator=(const TimeCardBuy&) = delete;

    // True when the payment client took the order (its answer comes back later); false after any
    // of the endings above.
    bool beginToWakeAliPay(const fnd::Value& parameters);

private:
    void alertViewClickedButtonAtIndex(ui::AlertView& alertView, int buttonIndex) override;

    std::weak_ptr<ui::AlertView> downloadAlert_;
};
