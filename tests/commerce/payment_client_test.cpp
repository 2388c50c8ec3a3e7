#include "CommerceTest.h"
#include "NotificationLog.h"

#include "PaymentResultHandler.h"
#include "PaymentService.h"
#include "TimeCardBuy.h"
#include "TimeCardForFreeManager.h"

#include "AccountConfigUtil.h"
#include "FileUtil.h"
#include "HttpUtil.h"
#include "IdentifierAddition.h"

#include "ActionSheet.h"
#include "ApplicationDelegate.h"
#include "Dispatch.h"
#include "Json.h"
#include "KeyedArchive.h"
#include "PercentEncoding.h"
#include "Settings.h"

#include "PaymentClient.h"
#include "RsaDataSigner.h"

#include "OwnServiceFake.h"
#include "PaymentServiceFake.h"
#include "TrickleClock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <ostream>
#include <string>
#include <vector>

namespace {

using commerce_test::CommerceTest;
using commerce_test::NotificationLog;
using Strings = std::vector<std::string>;

constexpr const char* kPhone = "13301234567";
constexpr const char* kProduct = "com.tivoro.card60";

// The application delegate's part in the payment road: every opened URL goes to the payment
// result handling first.
struct PaymentDelegate : ui::ApplicationDelegate {
    bool applicationOpenURL(ui::Application&, const std::string& url, const std::string& sourceApplication,
                            const fnd::Value&) override {
        opened.push_back(url);
        PaymentResultHandler::shared().parseURL(url, sourceApplication);
        return false;
    }
    Strings opened;
};

constexpr const char* kClient = kits::PaymentClient::kSourceApplication;

class PaymentClientTest : public CommerceTest {
protected:
    void SetUp() override {
        CommerceTest::SetUp();
        useSettings({&payment});
        payment.setProducts(std::string(R"([{"description": "60分钟-6元", "identifier": ")") + kProduct +
                            R"(", "cardtype": 6, "validtime": "30天", "imageurl": "", "monthSoldCount": 1}])");
        ui::Application::sharedApplication().setDelegate(&delegate);
        TimeCardForFreeManager::sharedManager().setDelegate(nullptr);
    }
    void TearDown() override {
        while (ui::Application::sharedApplication().topPopup() != nullptr) driver.pressAlertButton(0);
        fnd::Clock::advance(30);
        drainMain();
        ui::Application::sharedApplication().setDelegate(nullptr);
        CommerceTest::TearDown();
    }

    // A purchase in progress with its order created and signed at the lab, as the purchase
    // screen leaves it; gives the signing reply's order parameters.
    fnd::Value signedOrder() {
        const std::optional<std::string> token = TimeCardForFreeManager::sharedManager().getTokenSycn();
        EXPECT_TRUE(token);
        fnd::Value members = PaymentService::commonMembers();
        members.set("transactionId", "t-1");
        members.set("cardId", kProduct);
        members.set("phoneNumber", kPhone);
        members.set("token", token.value_or(""));
        members.set("dealType", "1");
        const fnd::Value created = send("CreateOrderNumberForIOSService", members);
        order = created["orderID"].stringValue();
        EXPECT_TRUE(FileUtil::saveLastTransationConfig(fnd::Value::dictionary(
            {{"lastPhoneNum", kPhone}, {"lastOrderId", order}, {"lastProductId", kProduct}, {"lastTransationId", "t-1"},
             {"lastcardType", "6"}, {"laststandbyDic", "{}"}})));
        fnd::Value sign = PaymentService::commonMembers();
        sign.set("phoneNumber", kPhone);
        sign.set("orderID", order);
        sign.set("token", token.value_or(""));
        sign.set("payType", "1");
        return fnd::Json::parse(send("SignForIOSService", sign)["standby"].stringValue()).value_or(fnd::Value());
    }

    static fnd::Value send(const std::string& service, const fnd::Value& members) {
        const auto util = HttpUtil::create();
        const std::string body = util->DoHttpRequestAndWait(*PaymentService::request(service, members));
        const ServiceReply reply = PaymentService::checkReply(200, body, {false, true, ""});
        EXPECT_TRUE(reply) << service;
        return reply.object();
    }

    // The URL the payment client would open for `status` with the result text signed by `key`
    // (no "sign" for an empty setting name).
    static std::string resultURL(int status, const std::string& result, const std::string& keySetting) {
        std::string url = std::string(TimeCardBuy::kScheme) + "://safepay/?resultStatus=" + std::to_string(status) +
                          "&result=" + fnd::PercentEncoding::encode(result);
        if (keySetting.empty()) return url;
        const auto signer = kits::RsaDataSigner::fromPrivateKey(fnd::Settings::shared().stringOr(keySetting, ""));
        return url + "&sign=" + fnd::PercentEncoding::encode(signer ? signer->signString(result).value_or("") : "");
    }

    static fnd::Value accountList() {
        return fnd::KeyedArchive::unarchiveObjectWithFile(AccountConfigUtil::GetMutipleAccountFileName()).value_or(fnd::Value());
    }

    lab::PaymentServiceFake payment;
    PaymentDelegate delegate;
    std::string order;
    NotificationLog log{"startPurchase", "stopPurchase", "successDownload", "restartPurchase"};
};

TEST_F(PaymentClientTest, APaidOrderReturnsSignedAndItsCardArrivesFiveSecondsLater) {
    TimeCardBuy buy;
    buy.beginToWakeAliPay(signedOrder());
    ASSERT_NE(kits::PaymentClient::shared().sheet(), nullptr) << "the client took the signed order";
    driver.pressAlertButton("确认付款");
    ASSERT_TRUE(spinUntil([&] { return !delegate.opened.empty(); }));
    EXPECT_EQ(delegate.opened[0].rfind("tivorowifiAlipay://safepay/?resultStatus=9000&", 0), 0u);
    EXPECT_TRUE(alertMessages().empty());
    EXPECT_TRUE(payment.cardsIssued().empty());

    fnd::Clock::advance(4.9);
    EXPECT_TRUE(payment.cardsIssued().empty());
    fnd::Clock::advance(0.1);
    ASSERT_EQ(payment.cardsIssued().size(), 1u);
    EXPECT_EQ(accountList()[0]["CFG_UserName"], fnd::Value(payment.cardsIssued()[0]));
    EXPECT_EQ(log.posted(), (Strings{"startPurchase", "stopPurchase", "successDownload"}));
}

// The client sends its cancel unsigned, as the real one may.
TEST_F(PaymentClientTest, ACancelledPaymentDropsThePendingOrder) {
    TimeCardBuy buy;
    buy.beginToWakeAliPay(signedOrder());
    driver.pressAlertButton("取消");
    ASSERT_TRUE(spinUntil([&] { return !delegate.opened.empty(); }));
    EXPECT_EQ(delegate.opened[0].find("sign="), std::string::npos) << delegate.opened[0];
    EXPECT_EQ(alertMessages(), Strings{"用户取消交易"});
    EXPECT_EQ(log.posted(), Strings{"stopPurchase"});
    const fnd::Value last = FileUtil::GetLastTransationConfig().value_or(fnd::Value());
    EXPECT_EQ(last, fnd::Value::dictionary({{"lastPhoneNum", kPhone}}));
}

struct SettlingAnswerCase {
    const char* name;
    int status;
    const char* keySetting;  // the key the result is signed with; "" for no signature
    const char* told;
    bool orderKept;  // the purchase in progress stays whole (a retry can pay it)
};

// Printed as words in test listings and failures (never as a byte dump).
void PrintTo(const SettlingAnswerCase& c, std::ostream* os) { *os << c.name; }

class SettlingAnswerTest : public PaymentClientTest, public ::testing::WithParamInterface<SettlingAnswerCase> {};

// A cancel or a failure is read from the client whatever its signature says, and settles the
// order: the client's sheet, still up when the answer came another way, closes unanswered, so
// nothing can be paid for an order the application no longer waits for, and nothing of it is left
// to recover.
TEST_P(SettlingAnswerTest, IsReadWhateverItsSignatureSaysAndClosesTheClientsSheet) {
    const SettlingAnswerCase& c = GetParam();
    TimeCardBuy buy;
    ASSERT_TRUE(buy.beginToWakeAliPay(signedOrder()));
    const fnd::Value pending = FileUtil::GetLastTransationConfig().value_or(fnd::Value());
    TimeCardForFreeManager::setAlipayOrderAwaited(true);
    const std::string url = resultURL(c.status, "success=\"false\"", c.keySetting);
    EXPECT_FALSE(ui::Application::sharedApplication().handleOpenURL(url, kClient));
    EXPECT_EQ(ui::Application::sharedApplication().openedURLReading(),
              "the payment client's answer, status " + std::to_string(c.status));
    EXPECT_EQ(kits::PaymentClient::shared().sheet(), nullptr);
    EXPECT_EQ(alertMessages(), Strings{c.told});
    EXPECT_EQ(log.posted(), Strings{"stopPurchase"});
    if (c.orderKept)
        EXPECT_EQ(FileUtil::GetLastTransationConfig().value_or(fnd::Value()), pending);
    else
        EXPECT_EQ(FileUtil::GetLastTransationConfig().value_or(fnd::Value()), fnd::Value::dictionary({{"lastPhoneNum", kPhone}}));
    ui::Application::sharedApplication().handleOpenURL(url, kClient);
    EXPECT_EQ(ui::Application::sharedApplication().openedURLReading(), "") << "the order awaits nothing more";
    EXPECT_EQ(alertMessages(), Strings{c.told});
    EXPECT_FALSE(TimeCardForFreeManager::copyLastAlipayOrder());
}

INSTANTIATE_TEST_SUITE_P(
    Answers, SettlingAnswerTest,
    ::testing::Values(SettlingAnswerCase{"UnsignedCancel", 6001, "", "用户取消交易", false},
                      SettlingAnswerCase{"CancelSignedWithAnotherKey", 6001, "payment.shopPrivateKey", "用户取消交易", false},
                      SettlingAnswerCase{"SignedCancel", 6001, "kits.paymentClient.resultKey", "用户取消交易", false},
                      SettlingAnswerCase{"UnsignedFailure", 4000, "", "支付失败", true},
                      SettlingAnswerCase{"FailureSignedByTheClient", 4000, "kits.paymentClient.resultKey", "支付失败", true}),
    [](const auto& info) { return std::string(info.param.name); });

struct ForgedPaymentCase {
    const char* name;
    const char* keySetting;
};

void PrintTo(const ForgedPaymentCase& c, std::ostream* os) { *os << c.name; }

class ForgedPaymentTest : public PaymentClientTest, public ::testing::WithParamInterface<ForgedPaymentCase> {};

// A payment the client's key does not confirm settles nothing: the purchase in progress stays for
// the answer that counts, and the person's payment in the sheet that stayed up still brings the
// card.
TEST_P(ForgedPaymentTest, IsRefusedAndKeepsThePurchaseInProgress) {
    TimeCardBuy buy;
    ASSERT_TRUE(buy.beginToWakeAliPay(signedOrder()));
    const fnd::Value pending = FileUtil::GetLastTransationConfig().value_or(fnd::Value());
    ui::Application::sharedApplication().handleOpenURL(resultURL(9000, "success=\"true\"", GetParam().keySetting), kClient);
    EXPECT_EQ(alertMessages(), Strings{"签名错误"});
    EXPECT_EQ(log.posted(), Strings{"stopPurchase"});
    EXPECT_EQ(FileUtil::GetLastTransationConfig().value_or(fnd::Value()), pending);
    EXPECT_NE(kits::PaymentClient::shared().sheet(), nullptr);
    fnd::Clock::advance(10);
    EXPECT_TRUE(payment.cardsIssued().empty());

    driver.pressAlertButton("确定");
    driver.pressAlertButton("确认付款");
    ASSERT_TRUE(spinUntil([&] { return delegate.opened.size() == 2; }));
    fnd::Clock::advance(PaymentResultHandler::kCardFetchDelay);
    EXPECT_EQ(payment.cardsIssued().size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Signatures, ForgedPaymentTest,
                         ::testing::Values(ForgedPaymentCase{"SignedWithTheShopsKey", "payment.shopPrivateKey"},
                                           ForgedPaymentCase{"Unsigned", ""}),
                         [](const auto& info) { return std::string(info.param.name); });

struct OtherOrderCase {
    const char* name;
    int status;
    const char* keySetting;
};

void PrintTo(const OtherOrderCase& c, std::ostream* os) { *os << c.name; }

class OtherOrderAnswerTest : public PaymentClientTest, public ::testing::WithParamInterface<OtherOrderCase> {};

// An answer whose result names another order than the purchase in progress (one the application
// stopped waiting for when a newer order took its place) is passed over: the order in progress is
// neither settled nor fetched for it, its sheet stays, and paying there brings its card.
TEST_P(OtherOrderAnswerTest, IsPassedOver) {
    const OtherOrderCase& c = GetParam();
    TimeCardBuy buy;
    ASSERT_TRUE(buy.beginToWakeAliPay(signedOrder()));
    TimeCardForFreeManager::setAlipayOrderAwaited(true);
    const fnd::Value pending = FileUtil::GetLastTransationConfig().value_or(fnd::Value());
    const std::string other = "partner=\"2088\"&seller_id=\"s\"&out_trade_no=\"OD9999\"&success=\"true\"";
    EXPECT_TRUE(PaymentResultHandler::shared().parseURL(resultURL(c.status, other, c.keySetting), kClient));
    fnd::Clock::advance(PaymentResultHandler::kCardFetchDelay);
    EXPECT_TRUE(alertMessages().empty());
    EXPECT_TRUE(log.posted().empty());
    EXPECT_EQ(FileUtil::GetLastTransationConfig().value_or(fnd::Value()), pending);
    for (const auto& request : payment.requests()) EXPECT_NE(request.service, "GetCardForClientService");

    ASSERT_NE(kits::PaymentClient::shared().sheet(), nullptr);
    driver.pressAlertButton("确认付款");
    ASSERT_TRUE(spinUntil([&] { return !delegate.opened.empty(); }));
    fnd::Clock::advance(PaymentResultHandler::kCardFetchDelay);
    ASSERT_EQ(payment.cardsIssued().size(), 1u);
    EXPECT_EQ(accountList()[0]["CFG_UserName"], fnd::Value(payment.cardsIssued()[0]));
}

INSTANTIATE_TEST_SUITE_P(Answers, OtherOrderAnswerTest,
                         ::testing::Values(OtherOrderCase{"Paid", 9000, "kits.paymentClient.resultKey"},
                                           OtherOrderCase{"Cancelled", 6001, ""},
                                           OtherOrderCase{"Failed", 4000, "kits.paymentClient.resultKey"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PaymentClientTest, AFailedPaymentOffersARetry) {
    TimeCardBuy buy;
    ASSERT_TRUE(buy.beginToWakeAliPay(signedOrder()));
    ui::Application::sharedApplication().handleOpenURL(resultURL(4000, "failed", "kits.paymentClient.resultKey"), kClient);
    EXPECT_EQ(alertMessages(), Strings{"支付失败"});
    EXPECT_EQ(ui::Application::sharedApplication().topPopup()->buttonTitles(), (Strings{"重试", "取消"}));
    driver.pressAlertButton("重试");
    EXPECT_EQ(log.posted(), (Strings{"stopPurchase", "restartPurchase"}));
}

// Once the person has paid in the sheet, the client's own answer is the order's: an answer another
// application opens while the client tells the shop (the exchange serves the main loop) settles
// nothing, and the payment the shop recorded brings its card.
TEST_F(PaymentClientTest, APaymentTheShopRecordedBringsItsCardWhateverArrivesMeanwhile) {
    TimeCardBuy buy;
    ASSERT_TRUE(buy.beginToWakeAliPay(signedOrder()));
    const std::string failure = resultURL(4000, "success=\"false\"", "kits.paymentClient.resultKey");
    fnd::Dispatch::asyncMain([failure] { ui::Application::sharedApplication().handleOpenURL(failure, kClient); });
    driver.pressAlertButton("确认付款");
    ASSERT_TRUE(spinUntil([&] { return delegate.opened.size() == 2; }));
    EXPECT_EQ(delegate.opened[0], failure) << "the other answer came while the shop was told";
    EXPECT_TRUE(alertMessages().empty());
    fnd::Clock::advance(PaymentResultHandler::kCardFetchDelay);
    ASSERT_EQ(payment.cardsIssued().size(), 1u);
    EXPECT_EQ(accountList()[0]["CFG_UserName"], fnd::Value(payment.cardsIssued()[0]));
}

// The client tells the shop on the main thread, which waits for it: a notify address that trickles
// its reply, a byte at a time, never lets the wait for progress run out, and the exchange still
// ends a minute after it began, so the client's answer comes back.
TEST_F(PaymentClientTest, ANotifyAddressThatTricklesHoldsThePaymentAMinuteAtMost) {
    TimeCardBuy buy;
    ASSERT_TRUE(buy.beginToWakeAliPay(signedOrder()));
    payment.http().enqueue("POST", lab::PaymentServiceFake::kNotifyPath,
                           lab::Answer::trickle("ok", std::chrono::milliseconds(1), "text/plain"));
    const double start = fnd::Clock::now();
    test_support::TrickleClock clock(payment.http(), 5, 30);
    driver.pressAlertButton("确认付款");
    const double elapsed = fnd::Clock::now() - start;
    clock.stop();
    EXPECT_GE(elapsed, 60);
    EXPECT_LE(elapsed, 65) << "the clock may take one more step before the exchange ends";
    ASSERT_TRUE(spinUntil([&] { return !delegate.opened.empty(); }));
    EXPECT_EQ(delegate.opened[0].rfind("tivorowifiAlipay://safepay/?resultStatus=9000&", 0), 0u);
    const auto requests = payment.http().requests();
    EXPECT_EQ(std::count_if(requests.begin(), requests.end(),
                            [](const lab::RecordedRequest& request) { return request.path == lab::PaymentServiceFake::kNotifyPath; }),
              1);
}

// Addresses any other application may open: none of them is the payment client's answer to the
// order it holds, so none settles it, and the person's own answer still does.
TEST_F(PaymentClientTest, OnlyTheClientsOwnAnswerToTheOrderItHoldsIsRead) {
    const auto signedResult = [](int status, const std::string& scheme) {
        std::string url = resultURL(status, "success=\"false\"", "kits.paymentClient.resultKey");
        return scheme + url.substr(url.find("://"));
    };
    struct Case {
        const char* what;
        std::string url;
        std::string opener;
    };
    const std::vector<Case> forged = {
        {"another scheme", signedResult(6001, "evil"), kClient},
        {"another opener", signedResult(6001, TimeCardBuy::kScheme), "com.example.other"},
        {"an unknown opener", signedResult(6001, TimeCardBuy::kScheme), ""},
        {"a status out of range", std::string(TimeCardBuy::kScheme) + "://safepay/?resultStatus=4294967296", kClient},
        {"no status", std::string(TimeCardBuy::kScheme) + "://safepay/?result=x", kClient},
        {"a status that is no number", std::string(TimeCardBuy::kScheme) + "://safepay/?resultStatus=9x", kClient},
        {"no payment result", "wx1234://oauth?code=1", kClient},
    };
    const std::string cancelled = signedResult(6001, TimeCardBuy::kScheme);
    EXPECT_FALSE(PaymentResultHandler::shared().parseURL(cancelled, kClient)) << "no order is with the client yet";

    TimeCardBuy buy;
    ASSERT_TRUE(buy.beginToWakeAliPay(signedOrder()));
    const fnd::Value pending = FileUtil::GetLastTransationConfig().value_or(fnd::Value());
    for (const Case& c : forged) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(PaymentResultHandler::shared().parseURL(c.url, c.opener));
        ui::Application::sharedApplication().handleOpenURL(c.url, c.opener);
    }
    EXPECT_TRUE(alertMessages().empty());
    EXPECT_TRUE(log.posted().empty());
    EXPECT_EQ(FileUtil::GetLastTransationConfig().value_or(fnd::Value()), pending);

    // The person pays in the sheet that stayed up: the card comes.
    driver.pressAlertButton("确认付款");
    ASSERT_TRUE(spinUntil([&] { return delegate.opened.size() == forged.size() + 1; }));
    fnd::Clock::advance(PaymentResultHandler::kCardFetchDelay);
    EXPECT_EQ(payment.cardsIssued().size(), 1u);
    // The answer, opened again, finds no order waiting for it.
    EXPECT_FALSE(PaymentResultHandler::shared().parseURL(delegate.opened.back(), kClient));
}

TEST_F(PaymentClientTest, OrdersWithoutPartnerOrSellerGoNowhere) {
    fnd::Value parameters = signedOrder();
    parameters.set("seller", "");
    TimeCardBuy buy;
    EXPECT_FALSE(buy.beginToWakeAliPay(parameters));
    EXPECT_EQ(alertMessages(), Strings{"缺少partner或者seller。"});
    EXPECT_EQ(kits::PaymentClient::shared().sheet(), nullptr);
    EXPECT_TRUE(log.posted().empty());
}

TEST_F(PaymentClientTest, AMissingClientOffersItsDownloadAndATamperedOrderIsRefused) {
    const fnd::Value parameters = signedOrder();
    useSettings({&payment}, [](lab::DeploymentSettings& settings) { settings.set("/kits/paymentClient/installed", false); });
    TimeCardBuy buy;
    buy.beginToWakeAliPay(parameters);
    EXPECT_EQ(alertMessages(), Strings{"您还没有安装支付宝，请先安装。"});
    EXPECT_EQ(log.posted(), Strings{"stopPurchase"});
    driver.pressAlertButton("前往下载");
    EXPECT_EQ(ui::Application::sharedApplication().openedURLs().back(), "itms-apps://apps.example/payment-client");

    // An order signed with another key than the shop's is refused by the client.
    useSettings({&payment}, [](lab::DeploymentSettings& settings) {
        settings.set("/payment/shopPrivateKey", fnd::Settings::shared().stringOr("kits.paymentClient.resultKey", ""));
    });
    log.clear();
    buy.beginToWakeAliPay(parameters);
    EXPECT_EQ(kits::PaymentClient::shared().sheet(), nullptr);
    EXPECT_EQ(log.posted(), Strings{"stopPurchase"});
}

}  // namespace
