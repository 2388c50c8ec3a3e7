#include "PaymentResultHandler.h"

#include "TimeCardForFreeManager.h"

#include "FileUtil.h"

#include "PaymentClient.h"
#include "RsaDataVerifier.h"

#include "AlertView.h"

#include "Dispatch.h"
#include "NotificationCenter.h"
#include "Settings.h"

namespace {

void alert(const std::string& message) { std::make_shared<ui::AlertView>("提示", message, nullptr, "确定")->show(); }

void post(const char* name) { fnd::NotificationCenter::defaultCenter().post(name); }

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
    if (result->statusCode == kPaid && !verified(*result)) {
        // The purchase in progress stays as it is, and its order still awaits the client's answer:
        // nothing proves it was paid.
        alert("签名错误");
        post("stopPurchase");
        return true;
    }
    kits::PaymentClient::shared().orderSettled();
    if (result->statusCode == kPaid) {
        fnd::Dispatch::asyncMainAfter(kCardFetchDelay, [this] { getcard(); });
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

void PaymentResultHandler::getcard() {
    TimeCardForFreeManager& manager = TimeCardForFreeManager::sharedManager();
    manager.setDelegate(nullptr);
    manager.setGetNum(0);
    manager.getCardByAlipay();
}

void PaymentResultHandler::alertViewClickedButtonAtIndex(ui::AlertView& alertView, int buttonIndex) {
    (void)alertView;
    if (buttonIndex == 0) post("restartPurchase");
}
