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
// order's notify address that the trade succeeded, in an exchange the main thread waits for at
// most 60 seconds as a whole, however the address answers; either way it returns later to the
// application as a URL to the given scheme that the client (kSourceApplication) opens in it:
//   <scheme>://safepay/?resultStatus=<status>&result=<text>&sign=<signature>   (percent-encoded)
// with status 9000 (paid) or 6001 (cancelled). A payment's result text is signed with the client's
// key; a cancel carries no "sign" (the real client need not sign one). resultOf() reads that URL
// for the application.
//
// The order last taken awaits its answer until the application settles it (orderSettled()). While
// it awaits, its sheet stays up; settled by an answer the client did not give, the sheet closes
// unanswered, so nothing is paid for an order the application no longer waits for. Once the person
// has answered in the sheet, the client's own answer is the order's only one: no other URL is read
// for it, so an order the client paid (the shop notified) is settled as paid.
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
    // The result an opened URL brings back for the order awaiting its answer: a URL under the
    // scheme that order named, opened by the client itself (after the person answered in the
    // sheet, only the URL the client opened). Nothing for any other URL. Reading a result does not
    // settle the order: that is the application's to say (a result it cannot trust leaves the order
    // awaiting the answer that counts). A result read is told to the application
    // (ui::Application::openedURLRead) as what happened to the opened address.
    std::optional<PaymentResult> resultOf(const std::string& url, const std::string& sourceApplication);
    // The application has the order's answer: the order awaits nothing more, and its sheet, when
    // still up, closes unanswered.
    void orderSettled();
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
    // The URL the client opens with its own answer, once the person has answered; empty before.
    std::string answerURL_;
};

}  // namespace kits
