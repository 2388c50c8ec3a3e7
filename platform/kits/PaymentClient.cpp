#include "PaymentClient.h"

#include "AppSwitch.h"
#include "PayOrder.h"
#include "RsaDataSigner.h"
#include "RsaDataVerifier.h"

#include "ActionSheet.h"
#include "Application.h"
#include "Window.h"

#include "Log.h"
#include "PercentEncoding.h"
#include "Settings.h"
#include "URLComponents.h"
#include "URLConnection.h"

#include <algorithm>
#include <cctype>
#include <string_view>
#include <utility>

namespace kits {

namespace {

constexpr const char* kSignMark = "&sign=\"";
constexpr const char* kSignTypeMark = "\"&sign_type=\"RSA\"";

std::string setting(const std::string& key) { return fnd::Settings::shared().stringOr("kits.paymentClient." + key, ""); }

// URL schemes compare without regard to case.
bool sameScheme(std::string_view a, std::string_view b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
    });
}

}  // namespace

PaymentClient& PaymentClient::shared() {
    static PaymentClient client;
    return client;
}

PaymentClient::~PaymentClient() {
    if (sheet_) sheet_->setDelegate(nullptr);
}

int PaymentClient::pay(const std::string& signedOrder, const std::string& scheme) {
    const fnd::Settings& settings = fnd::Settings::shared();
    if (!settings.has("kits.paymentClient.installed") || !settings.boolean("kits.paymentClient.installed")) return kNotInstalled;
    if (sheet_) return kRefused;

    const std::size_t mark = signedOrder.find(kSignMark);
    const std::size_t typeMark = signedOrder.rfind(kSignTypeMark);
    if (mark == std::string::npos || typeMark == std::string::npos || typeMark < mark ||
        typeMark + std::string(kSignTypeMark).size() != signedOrder.size())
        return kRefused;
    const std::string orderText = signedOrder.substr(0, mark);
    const std::size_t signatureAt = mark + std::string(kSignMark).size();
    const std::string signature = signedOrder.substr(signatureAt, typeMark - signatureAt);
    const auto verifier = RsaDataVerifier::fromPublicKey(setting("shopPublicKey"));
    const std::optional<PayOrder> order = PayOrder::parse(orderText);
    if (!verifier || !order || !verifier->verifyString(orderText, signature)) return kRefused;

    orderText_ = orderText;
    notifyURL_ = order->notifyURL;
    tradeNO_ = order->tradeNO;
    scheme_ = scheme;
    awaited_ = true;
    answerURL_.clear();
    sheet_ = std::make_shared<ui::ActionSheet>("支付宝 " + order->amount + "元 " + order->productName,
                                               static_cast<ui::ActionSheetDelegate*>(this), "取消", "",
                                               std::vector<std::string>{"确认付款"});
    ui::Application::sharedApplication().openedOutside("the payment client");
    if (ui::Window* window = ui::Application::sharedApplication().keyWindow())
        sheet_->showInView(*window);
    else
        fnd::Log::warning("payment client: there is no window to ask on");
    return kTaken;
}

void PaymentClient::actionSheetClickedButtonAtIndex(ui::ActionSheet& actionSheet, int buttonIndex) {
    answer(buttonIndex == actionSheet.firstOtherButtonIndex() ? kPaid : kCancelled);
}

void PaymentClient::answer(int status) {
    // The sheet has its answer: from now on the order's answer is the one the client opens.
    sheet_.reset();
    const bool paid = status == kPaid;
    const std::string result = orderText_ + "&success=\"" + (paid ? "true" : "false") + "\"";
    std::string url = scheme_ + "://safepay/?resultStatus=" + std::to_string(status) + "&result=" + fnd::PercentEncoding::encode(result);
    // Only a payment is signed: the client need not sign a cancel.
    if (paid) {
        const auto signer = RsaDataSigner::fromPrivateKey(setting("resultKey"));
        url += "&sign=" + fnd::PercentEncoding::encode(signer ? signer->signString(result).value_or("") : "");
    }
    answerURL_ = url;
    if (paid) {
        // The exchange spins the main loop: addresses other applications open meanwhile are not
        // this order's answer (resultOf).
        fnd::URLRequest notice(fnd::PercentEncoding::decode(notifyURL_).value_or(notifyURL_));
        notice.setHTTPMethod("POST");
        notice.setValueForHTTPHeaderField("application/x-www-form-urlencoded", "Content-Type");
        notice.setHTTPBody("out_trade_no=" + fnd::PercentEncoding::encode(tradeNO_) + "&trade_status=TRADE_SUCCESS");
        // The main thread waits on it: a notify address that trickles its reply holds it no longer
        // than one that stays silent.
        notice.setTotalTimeoutInterval(notice.timeoutInterval());
        const auto reply = fnd::URLConnection::sendSynchronousRequest(notice);
        if (!reply.response || reply.response->statusCode() != 200)
            fnd::Log::error("payment client: the shop's notify address did not take the payment");
    }
    AppSwitch::openInApplication(url, kSourceApplication);
}

std::optional<PaymentResult> PaymentClient::resultOf(const std::string& url, const std::string& sourceApplication) {
    if (!awaited_ || sourceApplication != kSourceApplication) return std::nullopt;
    if (!answerURL_.empty() && url != answerURL_) return std::nullopt;
    const auto components = fnd::URLComponents::parse(url);
    if (!components || !sameScheme(components->scheme(), scheme_)) return std::nullopt;
    std::optional<PaymentResult> result = PaymentResult::fromURL(url);
    if (result)
        ui::Application::sharedApplication().openedURLRead("the payment client's answer, status " + std::to_string(result->statusCode));
    return result;
}

void PaymentClient::orderSettled() {
    awaited_ = false;
    answerURL_.clear();
    if (const auto sheet = std::exchange(sheet_, nullptr)) {
        sheet->setDelegate(nullptr);
        sheet->dismissWithClickedButtonIndex(sheet->cancelButtonIndex(), false);
    }
}

}  // namespace kits
