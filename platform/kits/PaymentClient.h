#pragma once

#include "ActionSheetDelegate.h"
#include "PaymentResult.h"

#include <memory>
#include <optional>
#include <string>

namespace ui {
class ActionSheet;
}

namespace kits {

// The mobile payment client, standing in for the payment application on the device. pay() hands
// it a signed order; the client checks the shop's signature, then (as an application opened
// outside this one) asks the person in a sheet ("确认付款" / "取消"). On payment it tells the
// order's notify address that the trade succeeded; either way it returns later to the application
// as a URL to the given scheme that the client (kSourceApplication) opens in it:
//   <scheme>://safepay/?resultStatus=<status>&result=<text>&sign=<signature>   (percent-encoded)
// with status 9000 (paid) or 6001 (cancelled) and the result text signed with the client's key.
// resultOf() reads that URL for the application.
// Deployment settings: "kits.paymentClient.installed" (false: not installed), its result key
// "kits.paymentClient.resultKey" (PKCS#8 Base64) and the shop's public key
// "kits.paymentClient.shopPublicKey" (DER Base64). Main thread only.
class PaymentClient : private ui::ActionSheetDelegate {
public:
    // Outcomes of pay().
    static constexpr int kTaken = 0;
    static constexpr int kNotInstalled = 1;
    static constexpr int kRefused = 2;
    static constexpr int kPaid = 9000;
    static constexpr int kCancelled = 6001;
    static constexpr const char* kSourceApplication = "com.alipay.iphoneclient";

    static PaymentClient& shared();

    int pay(const std::string& signedOrder, const std::string& scheme);
    // The result an opened URL brings back for the order last taken: a URL under the scheme that
    // order named, opened by the client itself, while the order awaits its answer. Nothing for any
    // other URL. Reading a result does not end the wait: its signature is the application's to
    // check, and only a confirmed result ends it (resultConfirmed()).
    std::optional<PaymentResult> resultOf(const std::string& url, const std::string& sourceApplication);
    // The application confirmed the order's result: the order awaits nothing more.
    void resultConfirmed() { awaited_ = false; }
    // The sheet of the order in hand, while the person has not answered.
    ui::ActionSheet* sheet() const { return sheet_.get(); }

private:
    PaymentClient() = default;
    ~PaymentClient() override;

    void actionSheetClickedButtonAtIndex(ui::ActionSheet& actionSheet, int buttonIndex) override;
    void answer(int status);

    std::shared_ptr<ui::ActionSheet> sheet_;
    std::string orderText_;
    std::string notifyURL_;
    std::string tradeNO_;
    std::string scheme_;
    // The order taken last awaits its answer.
    bool awaited_ = false;
};

}  // namespace kits
