/*
 * Builds a payment-client order string from the service's parameters, signs it with the shop key
 * from the settings and hands it to the payment client, turning the client's immediate answer into
 * notifications and alerts. The alert offering the download is held weakly, so the destructor can
 * detach this object as its delegate only while that alert still exists. The button handler opens
 * the store page named in the settings.
 */
#include "TimeCardBuy.h"

#include "PayOrder.h"
#include "PaymentClient.h"
#include "RsaDataSigner.h"

#include "AlertView.h"
#include "Application.h"

#include "Log.h"
#include "NotificationCenter.h"
#include "PercentEncoding.h"
#include "Settings.h"

TimeCardBuy::~TimeCardBuy() {
    // Without this, an alert still on screen would call back into a destroyed delegate.
    if (const auto alert = downloadAlert_.lock()) alert->setDelegate(nullptr);
}

bool TimeCardBuy::beginToWakeAliPay(const fnd::Value& parameters) {
    const std::string partner = parameters["partner"].stringValue();
    const std::string seller = parameters["seller"].stringValue();
    if (partner.empty() || seller.empty()) {
        std::make_shared<ui::AlertView>("提示", "缺少partner或者seller。", nullptr, "确定")->show();
        return false;
    }
    kits::PayOrder order;
    order.partner = partner;
    order.seller = seller;
    order.tradeNO = parameters["out_trade_no"].stringValue();
    order.productName = parameters["subject"].stringValue();
    order.productDescription = parameters["body"].stringValue();
    order.amount = parameters["total_fee"].stringValue();
    // Only notify_url is percent-encoded; the other values go into the order text as the service
    // sent them.
    order.notifyURL = fnd::PercentEncoding::encode(parameters["notify_url"].stringValue());
    const std::string orderText = order.description();

    // When no signer comes back, the purchase ends with only a log entry: no alert and no
    // "stopPurchase".
    const auto signer = kits::RsaDataSigner::fromPrivateKey(fnd::Settings::shared().stringOr("payment.shopPrivateKey", ""));
    if (!signer) {
        fnd::Log::error("payment client order: the deployment settings hold no usable shop key");
        return false;
    }
    const std::optional<std::string> signature = signer->signString(orderText);
    if (!signature) return false;
    // The signature and its type follow the order text in the same quoted key="value" form, joined
    // by "&".
    const std::string signedOrder = orderText + "&sign=\"" + *signature + "\"&sign_type=\"RSA\"";

    const int outcome = kits::PaymentClient::shared().pay(signedOrder, kScheme);
    if (outcome == kits::PaymentClient::kNotInstalled) {
        auto alert = std::make_shared<ui::AlertView>("提示", "您还没有安装支付宝，请先安装。",
                                                     static_cast<ui::AlertViewDelegate*>(this), "取消",
                                                     std::vector<std::string>{"前往下载"});
        downloadAlert_ = alert;
        alert->show();
        fnd::NotificationCenter::defaultCenter().post("stopPurchase");
    } else if (outcome == kits::PaymentClient::kRefused) {
        fnd::NotificationCenter::defaultCenter().post("stopPurchase");
    }
    // An answer other than the three named ones also returns false, with no notification or alert.
    return outcome == kits::PaymentClient::kTaken;
}

void TimeCardBuy::alertViewClickedButtonAtIndex(ui::AlertView& alertView, int buttonIndex) {
    (void)alertView;
    // Index 1 is "前往下载", the button after "取消"; a missing store page setting falls back to an
    // empty string.
    if (buttonIndex == 1)
        ui::Application::sharedApplication().openURL(fnd::Settings::shared().stringOr("kits.paymentClient.storePage", ""));
}
