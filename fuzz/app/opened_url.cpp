// An address another application opens in this one, handled as the application delegate does: the
// payment result reading first, then the social kits in turn through the share-result handler
// (with the kits registered as the share screen registers them). Before each address every kit has
// a request out whose answer it awaits (a WeChat send, a microblog send, a QQ sign-in and a QQ
// send, a time-card order handed to the payment client), so the address reaches the readers behind
// the kits' checks. What the answers start (a share reward's request, a card fetch, alerts) is
// served; the sheets still open are cancelled and the pop-ups closed after each address.
//
// Input: the first byte picks the opener (WeChat, the microblog client, QQ, the payment client or
// another application); the rest is the address.
#include "HandOffs.h"
#include "ReplyRoad.h"

#include "PaymentClient.h"
#include "PaymentResultHandler.h"
#include "QQApiInterface.h"
#include "ShareResultHandler.h"
#include "TimeCardBuy.h"
#include "WXApi.h"
#include "WeiboSDK.h"
#include "sdkCall.h"

#include "Value.h"

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>

using fuzz_support::ReplyRoad;

namespace {

// Live for the process, as the application delegate's and the purchase screen's do.
ShareResultHandler* shareResults = nullptr;
TimeCardBuy* cardBuy = nullptr;

const char* const kOpeners[] = {kits::WXApi::kSourceApplication, kits::WeiboSDK::kSourceApplication,
                                kits::QQApiInterface::kSourceApplication, kits::PaymentClient::kSourceApplication,
                                "com.example.other"};

void handOutRequests() {
    if (!kits::WXApi::sendReq(kits::SendMessageToWXReq{true, "fuzz", 0}) ||
        !kits::WeiboSDK::sendRequest(kits::WBSendMessageToWeiboRequest{"fuzz", {}}) ||
        !sdkCall::getinstance().oauth().authorize({"get_user_info"}, false) ||
        kits::QQApiInterface::sendReq(kits::QQApiTextObject{"fuzz"}) != kits::QQApiInterface::Sent)
        __builtin_trap();
    const fnd::Value order = fnd::Value::dictionary({{"partner", "2088000000000001"},
                                                     {"seller", "shop@lab.example"},
                                                     {"out_trade_no", "T20231114000001"},
                                                     {"subject", "300分钟"},
                                                     {"body", "300分钟-¥25元"},
                                                     {"total_fee", "25.00"},
                                                     {"notify_url", "http://127.0.0.1:9/wificp/notify"}});
    if (!cardBuy->beginToWakeAliPay(order)) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    ReplyRoad::shared().answer(R"({"result": 0})");
    kits::WXApi::registerApp(ReplyRoad::kWeChatId);
    kits::WeiboSDK::registerApp(ReplyRoad::kWeiboKey);
    shareResults = new ShareResultHandler();
    cardBuy = new TimeCardBuy();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::string opener = kOpeners[data[0] % std::size(kOpeners)];
    const std::string url(reinterpret_cast<const char*>(data + 1), size - 1);
    handOutRequests();
    PaymentResultHandler::shared().parseURL(url, opener);
    (void)shareResults->handleOpenURL(url, opener);
    ReplyRoad& road = ReplyRoad::shared();
    road.finishExchanges();
    fuzz_support::cancelHandOffs();
    road.closePopups();
    return 0;
}
