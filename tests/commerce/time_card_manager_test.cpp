/*
 * Tests the shared TimeCardForFreeManager, which turns App Store receipts, payment-client orders,
 * the free ten-minute card, the daily card and the movie/song card into accounts, against a
 * payment-service fake and an own-service fake. Each test writes the last-transaction or renew
 * record the way the purchase screen would, calls one manager entry point, then reads back the
 * requests the fake saw, the cards it issued, the account list, alerts, tips views and logged
 * notifications. The manager is a process-wide singleton, so SetUp clears its delegate and counter
 * and TearDown closes whatever it left on screen. The parameterised fixtures reuse TimeCardTest to
 * cover both orders of keeping a receipt and a client order, and the outcomes of the silent check
 * of a kept order.
 */
#include "CommerceTest.h"
#include "NotificationLog.h"

#include "PaymentService.h"
#include "TimeCardForFreeManager.h"
#include "TimeCardForFreeManagerDelegate.h"
#include "TipsView.h"

#include "AccountConfigUtil.h"
#include "FileUtil.h"
#include "HttpUtil.h"
#include "IdentifierAddition.h"
#include "InstanceObject.h"
#include "LoginAccountUtil.h"
#include "ProvinceMapper.h"

#include "Json.h"
#include "KeyedArchive.h"
#include "UserDefaults.h"

#include "AnswerDroppingProxy.h"
#include "OwnServiceFake.h"
#include "PaymentServiceFake.h"
#include "TimeCardOperations.h"

#include "FlushWatch.h"
#include "KillAtStoreWrite.h"
#include "LogFile.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cerrno>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

namespace {

using commerce_test::CommerceTest;
using commerce_test::NotificationLog;
using lab::PaymentServiceFake;
using Strings = std::vector<std::string>;

constexpr const char* kHotline = "400-820-0000";
constexpr const char* kPhone = "13301234567";
// This string has length 12, which matches the byte count passed to fnd::Value::data wherever it
// is stored as a receipt.
constexpr const char* kReceipt = "UkVDRUlQVC0x";
constexpr const char* kProduct = "com.tivoro.card60";

// Records the manager's delegate calls. Each login is stored as "account/password", and each
// failure keeps its optional text, with nullopt when the manager gives none.
struct FreeCardListener : TimeCardForFreeManagerDelegate {
    void loginwithFreeAccount(const std::string& account, const std::string& password) override {
        logins.push_back(account + "/" + password);
    }
    void failedForGetFreeCard(const std::optional<std::string>& text) override { failures.push_back(text); }
    Strings logins;
    std::vector<std::optional<std::string>> failures;
};

class TimeCardTest : public CommerceTest {
protected:
    void SetUp() override {
        CommerceTest::SetUp();
        useSettings({&payment, &service}, [](lab::DeploymentSettings& settings) {
            settings.set("/service/hotline", kHotline);
            settings.set("/realm/timeCard", "card.corvanta.example");
            settings.set("/realm/defaultMobile", "cdma.corvanta.example");
        });
        ProvinceMapper::FreeInstance();
        payment.setProducts(std::string(R"([{"description": "60分钟-6元", "identifier": ")") + kProduct +
                            R"(", "cardtype": 6, "validtime": "30天", "imageurl": "", "monthSoldCount": 1}])");
        // Only kReceipt passes this check, so a test that stores any other receipt gets a refusal.
        payment.setReceiptCheck([](const std::string& receipt, const std::string&) { return receipt == kReceipt; });
        // The shared manager keeps its delegate and its setGetNum value across tests, so both are
        // reset before each one.
        manager().setDelegate(nullptr);
        manager().setGetNum(0);
    }
    void TearDown() override {
        manager().setDelegate(nullptr);
        // The shared manager outlives the test: close the alerts, then the tips boxes it shows.
        closeAlerts();
        // Each round taps the button, moves the clock by one second and drains the main queue so
        // the box can close. The loop stops as soon as a round closes nothing, so a box that
        // ignores the tap cannot hang TearDown.
        while (!manager().tipsViews().empty()) {
            const std::size_t before = manager().tipsViews().size();
            driver.tap("确定");
            fnd::Clock::advance(1);
            drainMain();
            if (manager().tipsViews().size() == before) break;
        }
        CommerceTest::TearDown();
    }

    void closeAlerts() {
        while (ui::Application::sharedApplication().topPopup() != nullptr) driver.pressAlertButton(0);
    }

    static TimeCardForFreeManager& manager() { return TimeCardForFreeManager::sharedManager(); }

    // An order created at the lab, kept as the purchase in progress with the App Store receipt.
    std::string pendingPurchase(bool withReceipt = true) {
        const std::string order = createOrder();
        // This record carries the six keys of a purchase in progress. The transaction id is a
        // fixed prefix plus the device identifier, the same shape that createOrder sends.
        fnd::Value record = fnd::Value::dictionary({{"lastPhoneNum", kPhone},
                                                    {"lastOrderId", order},
                                                    {"lastProductId", kProduct},
                                                    {"lastTransationId", "2023-11-1422:13:20.000" + cuid()},
                                                    {"lastcardType", "6"},
                                                    {"laststandbyDic", "{}"}});
        // Client orders and the free card pass false, so their record carries no lastReceipt.
        if (withReceipt) record.set("lastReceipt", fnd::Value::data(kReceipt, 12));
        EXPECT_TRUE(FileUtil::saveLastTransationConfig(record));
        return order;
    }

    // Creates an order at the lab as the purchase screen does.
    std::string createOrder() {
        // A synchronous token request. Failure is reported with EXPECT, so the test goes on with
        // an empty token and the order request itself fails visibly.
        const std::optional<std::string> token = manager().getTokenSycn();
        EXPECT_TRUE(token);
        fnd::Value members = PaymentService::commonMembers();
        members.set("transactionId", "2023-11-1422:13:20.000" + cuid());
        members.set("cardId", kProduct);
        members.set("phoneNumber", kPhone);
        members.set("token", token.value_or(""));
        members.set("dealType", "1");
        const auto util = HttpUtil::create();
        const std::string body = util->DoHttpRequestAndWait(*PaymentService::request("CreateOrderNumberForIOSService", members));
        const ServiceReply reply = PaymentService::checkReply(200, body, {false, true, "result"});
        EXPECT_TRUE(reply);
        // The order number is read from the reply object's orderID member; checkReply has already
        // been asserted to succeed.
        return reply.object()["orderID"].stringValue();
    }

    // A payment-client order created at the lab and handed to the client, as the purchase screen
    // leaves it.
    std::string awaitedClientOrder() {
        const std::string order = pendingPurchase(false);
        // The awaited flag is what copyLastAlipayOrder requires before it moves an order into the
        // renew record.
        TimeCardForFreeManager::setAlipayOrderAwaited(true);
        return order;
    }

    static std::string cuid() { return IdentifierAddition::uniqueDeviceIdentifier().value_or(""); }

    static fnd::Value accountList() {
        return fnd::KeyedArchive::unarchiveObjectWithFile(AccountConfigUtil::GetMutipleAccountFileName()).value_or(fnd::Value());
    }
    static fnd::Value lastRecord() { return FileUtil::GetLastTransationConfig().value_or(fnd::Value()); }
    static fnd::Value renewRecord() { return FileUtil::GetRenewTransationConfig().value_or(fnd::Value()); }
    std::size_t requestsTo(const std::string& name) const {
        std::size_t count = 0;
        // Requests are copied once into a local snapshot, and counting is done on that copy.
        const auto requests = payment.requests();
        for (const auto& request : requests) count += request.service == name ? 1 : 0;
        return count;
    }
    std::string lastMember(const std::string& name, const std::string& member) const {
        const auto requests = payment.requests();
        for (auto it = requests.rbegin(); it != requests.rend(); ++it)
            if (it->service == name) return nlohmann::json::parse(it->json).value(member, std::string("<none>"));
        return "<no request>";
    }

    PaymentServiceFake payment;
    lab::OwnServiceFake service;
    lab::TimeCardOperations cards{service};
    NotificationLog log{"startPurchase", "startDownload", "stopPurchase", "successDownload", "beginSong", "endSong",
                        "refreashPoints", "accountConfig", "autoLogin", "getcardfailed"};
};

// App Store cards.

TEST_F(TimeCardTest, AnAppStoreCardIsSavedAsTheLastAccountAndAnnounced) {
    const std::string order = pendingPurchase();
    // The bound phone differs from kPhone, so the buyPhoneNumber check below shows the bound phone
    // is sent, not the record's phone.
    LoginAccountUtil::saveBindPhone("13900000000");
    manager().getCardByIAP(false, kReceipt);

    ASSERT_EQ(payment.cardsIssued().size(), 1u);
    const std::string card = payment.cardsIssued()[0];
    EXPECT_EQ(lastMember("GetCardForIOSClientService", "receipt-data"), kReceipt);
    EXPECT_EQ(lastMember("GetCardForIOSClientService", "orderID"), order);
    // amountID "6" matches the record's lastcardType "6".
    EXPECT_EQ(lastMember("GetCardForIOSClientService", "amountID"), "6");
    EXPECT_EQ(lastMember("GetCardForIOSClientService", "cardType"), "1");
    EXPECT_EQ(lastMember("GetCardForIOSClientService", "buyPhoneNumber"), "13900000000");

    const fnd::Value list = accountList();
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0]["CFG_UserName"], fnd::Value(card));
    const Strings alerts = alertMessages();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_NE(alerts[0].find("帐号：" + card + "\n初始密码："), std::string::npos);
    EXPECT_NE(alerts[0].find(kHotline), std::string::npos);
    EXPECT_EQ(ui::Application::sharedApplication().topPopup()->buttonTitles(), Strings{"保存帐号"});
    EXPECT_EQ(log.posted(), (Strings{"accountConfig", "successDownload"}));

    // After success, the receipt and order leave the last record, while the phone and standby
    // dictionary stay for the next purchase.
    const fnd::Value last = lastRecord();
    EXPECT_FALSE(last.contains("lastReceipt"));
    EXPECT_FALSE(last.contains("lastOrderId"));
    EXPECT_EQ(last["lastPhoneNum"], fnd::Value(kPhone));
    EXPECT_TRUE(last.contains("laststandbyDic"));
}

TEST_F(TimeCardTest, ARefusedFreshCardIsKeptForRecoveryAndRecoveredWithTheSameReceipt) {
    pendingPurchase();
    payment.setReceiptCheck([](const std::string&, const std::string&) { return false; });
    manager().getCardByIAP(false, kReceipt);
    EXPECT_EQ(alertMessages(), Strings{std::string("购买失败(410),错误原因:收据无效,详情可联系客服") + kHotline});
    const fnd::Value renew = renewRecord();
    // A refused fresh card moves all six purchase values into the renew record with renew-prefixed
    // names, then removes the receipt from the last record.
    for (const char* key : {"renewReceipt", "renewPhoneNum", "renewOrderId", "renewProductId", "renewTransationId", "renewcardType"})
        EXPECT_TRUE(renew.contains(key)) << key;
    EXPECT_FALSE(lastRecord().contains("lastReceipt"));
    EXPECT_TRUE(accountList().isNull());

    payment.setReceiptCheck([](const std::string& receipt, const std::string&) { return receipt == kReceipt; });
    // recoverNum is set here so the successful recovery can be seen removing it.
    fnd::UserDefaults::standardUserDefaults().setObject("recoverNum", 1);
    manager().getCardByIAP(true, kReceipt);
    EXPECT_EQ(accountList().size(), 1u);
    EXPECT_EQ(renewRecord(), fnd::Value::dictionary());
    EXPECT_EQ(fnd::UserDefaults::standardUserDefaults().objectForKey("recoverNum"), fnd::Value());
    // The recovery sends the kept order number, read from the renew record saved before the
    // recovery emptied it.
    EXPECT_EQ(lastMember("GetCardForIOSClientService", "orderID"), renew["renewOrderId"].stringValue());

    // The same receipt again gives the same card.
    FileUtil::saveRenewTransationConfig(renew);
    manager().getCardByIAP(true, kReceipt);
    EXPECT_EQ(payment.cardsIssued().size(), 1u);
    EXPECT_EQ(accountList().size(), 1u);
}

TEST_F(TimeCardTest, RecordsThatCannotBuyStopBeforeAnyRequest) {
    struct Case {
        const char* name;
        bool renew;
        fnd::Value record;
        std::string alert;
    };
    const std::vector<Case> cases = {
        {"fresh without phone", false, fnd::Value::dictionary({{"lastOrderId", "OD1"}, {"lastTransationId", "t"}}),
         "未获取您的手机号码，购买失败"},
        {"fresh without order", false, fnd::Value::dictionary({{"lastPhoneNum", kPhone}, {"lastTransationId", "t"}}),
         "交易未建立，购买失败"},
        {"recovery without transaction", true, fnd::Value::dictionary({{"renewPhoneNum", kPhone}, {"renewOrderId", "OD1"}}),
         "恢复交易异常"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        closeAlerts();
        if (c.renew)
            FileUtil::saveRenewTransationConfig(c.record);
        else
            FileUtil::saveLastTransationConfig(c.record);
        // Each case is expected to stop before any network call, which the check on
        // payment.requests() after the loop confirms across all three cases.
        manager().getCardByIAP(c.renew, kReceipt);
        EXPECT_EQ(alertMessages(), Strings{c.alert});
    }
    // No request at all, not even a token, so each record is rejected before the manager contacts
    // the service.
    EXPECT_TRUE(payment.requests().empty());
    // The recovery case found its record incomplete and emptied it, rather than leaving it to fail
    // again later.
    EXPECT_EQ(renewRecord(), fnd::Value::dictionary()) << "an incomplete recovery record is dropped";
}

TEST_F(TimeCardTest, ACardCreditedToAnAccountShowsTheTopUpAndSavesNothing) {
    pendingPurchase();
    // A null password in the reply marks a card credited to an existing account: the alert names
    // that account and no account is saved.
    payment.answerNext("GetCardForIOSClientService", R"({"result": 200, "cardNumber": "CH200000777", "password": null})");
    manager().getCardByIAP(false, kReceipt);
    ASSERT_EQ(alertMessages().size(), 1u);
    EXPECT_EQ(alertMessages()[0],
              std::string("您的SkarventWiFi时长卡已购买成功\n已成功充值至您的帐号CH200000777中！,如有问题可联系客服") + kHotline);
    EXPECT_TRUE(accountList().isNull());
    EXPECT_EQ(log.posted(), Strings{"successDownload"});
}

TEST_F(TimeCardTest, CardRepliesThatCannotBeReadNameTheirFault) {
    struct Case {
        const char* name;
        // When set, the reply is sealed by the fake; when nullopt, rawBody is sent as the HTTP
        // body exactly as given.
        std::optional<std::string> reply;  // sealed by the lab; nothing: a raw body below
        std::string rawBody;
        std::string alert;
    };
    const std::string hotline = kHotline;
    const std::vector<Case> cases = {
        {"no body", std::nullopt, "", "网络连接失败，可联系客服" + hotline + "将由系统为您补卡"},
        {"undecryptable", std::nullopt, "%%%", "购买失败,详情可联系客服" + hotline},
        {"without result", R"({"code": 1})", "", "购买失败,详情可联系客服" + hotline},
        {"not an object", R"(["result"])", "", "购买失败,详情您可联系客服" + hotline},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        closeAlerts();
        pendingPurchase();
        // Each case queues its own bad answer for the single card request that follows.
        if (c.reply)
            payment.answerNext("GetCardForIOSClientService", *c.reply);
        else
            payment.http().enqueue("POST", "/wificp/GetCardForIOSClientService", lab::Answer::make(200, c.rawBody));
        manager().getCardByIAP(false, kReceipt);
        EXPECT_EQ(alertMessages(), Strings{c.alert});
        // In every case the receipt is kept in the renew record, so a reply that cannot be read
        // never loses the purchase.
        EXPECT_TRUE(renewRecord().contains("renewReceipt"));
    }
}

TEST_F(TimeCardTest, ThreeFailedTokensEndTheFetchAndKeepThePurchase) {
    pendingPurchase();
    for (int i = 0; i < 3; ++i) payment.answerNext("AuthenService", R"({"result": 500})");
    // pendingPurchase already requested a token through createOrder, so the count is taken here
    // and only the fetch's own requests are compared.
    const std::size_t before = requestsTo("AuthenService");
    manager().getCardByIAP(false, kReceipt);
    // Three token attempts, each answered with 500, then the fetch gives up without asking for a
    // card.
    EXPECT_EQ(requestsTo("AuthenService"), before + 3);
    EXPECT_EQ(requestsTo("GetCardForIOSClientService"), 0u);
    EXPECT_EQ(alertMessages(), Strings{std::string("当前服务异常，无法完成此次购买,可联系客服") + kHotline + "将由系统为您补卡"});
    EXPECT_TRUE(renewRecord().contains("renewReceipt"));
}

// Payment-client cards.

TEST_F(TimeCardTest, APaidClientOrderGivesItsCard) {
    const std::string order = awaitedClientOrder();
    payment.markPaid(order);
    manager().getCardByAlipay(order);
    ASSERT_EQ(payment.cardsIssued().size(), 1u);
    EXPECT_EQ(lastMember("GetCardForClientService", "transactionId"), order);
    EXPECT_EQ(accountList().size(), 1u);
    EXPECT_EQ(log.posted(), (Strings{"startPurchase", "accountConfig", "stopPurchase", "successDownload"}));
    // A paid client order leaves only the phone in the last record; a null renew record shows
    // nothing was ever written to it.
    EXPECT_EQ(lastRecord(), fnd::Value::dictionary({{"lastPhoneNum", kPhone}}));
    EXPECT_TRUE(renewRecord().isNull()) << "nothing to recover";
}

TEST_F(TimeCardTest, AnUnpaidClientOrderIsAskedThreeTimesFiveSecondsApartThenKeptForRecovery) {
    const std::string order = awaitedClientOrder();
    manager().getCardByAlipay(order);
    // The first ask happens at once and gets no card because the order is unpaid, and no alert is
    // shown yet.
    EXPECT_EQ(requestsTo("GetCardForClientService"), 1u);
    EXPECT_TRUE(alertMessages().empty());
    // At 4.9 seconds there is still one request; the second is sent exactly when the clock reaches
    // 5.0.
    fnd::Clock::advance(4.9);
    EXPECT_EQ(requestsTo("GetCardForClientService"), 1u);
    fnd::Clock::advance(0.1);
    EXPECT_EQ(requestsTo("GetCardForClientService"), 2u);
    fnd::Clock::advance(5);
    EXPECT_EQ(requestsTo("GetCardForClientService"), 3u);
    // After the third ask, 30 more seconds bring no fourth: the fake gets three asks in all, one
    // startPurchase each, then a single stopPurchase and the not-paid alert.
    fnd::Clock::advance(30);
    EXPECT_EQ(requestsTo("GetCardForClientService"), 3u);
    EXPECT_EQ(alertMessages(), Strings{std::string("购买失败(404),错误原因:订单未支付,详情可联系客服") + kHotline});
    EXPECT_EQ(log.posted(), (Strings{"startPurchase", "startPurchase", "startPurchase", "stopPurchase"}));
    EXPECT_EQ(lastRecord(), fnd::Value::dictionary({{"lastPhoneNum", kPhone}}));
    // The shop may record the payment later: the order is kept for the shop to be asked again.
    const fnd::Value renew = renewRecord();
    EXPECT_EQ(renew["renewOrderId"], fnd::Value(order));
    EXPECT_EQ(renew["renewPhoneNum"], fnd::Value(kPhone));
    EXPECT_TRUE(renew.contains(TimeCardForFreeManager::kRenewStandbyKey));
    // A kept client order carries its standby dictionary under kRenewStandbyKey and has no
    // receipt, unlike an App Store recovery record.
    EXPECT_FALSE(renew.contains("renewReceipt"));
}

TEST_F(TimeCardTest, AClientOrderThatGetsNoTokenIsKeptForRecovery) {
    const std::string order = awaitedClientOrder();
    for (int i = 0; i < 3; ++i) payment.answerNext("AuthenService", R"({"result": 500})");
    manager().getCardByAlipay(order);
    // With no token, no card request is sent, yet the order is still kept for recovery.
    EXPECT_EQ(requestsTo("GetCardForClientService"), 0u);
    EXPECT_EQ(alertMessages(), Strings{std::string("当前服务异常，无法完成此次购买,可联系客服") + kHotline + "将由系统为您补卡"});
    EXPECT_EQ(log.posted(), (Strings{"startPurchase", "stopPurchase"}));
    EXPECT_EQ(renewRecord()["renewOrderId"], fnd::Value(order));
}

// A paid order whose card fetch comes after a newer order took its place: the newer order is not
// fetched in its stead.
TEST_F(TimeCardTest, AClientOrderThatIsNoLongerInProgressIsNotFetched) {
    // Marking the earlier order paid and then replacing it with a newer awaited order means the
    // record no longer names the order that is asked for.
    const std::string earlier = awaitedClientOrder();
    payment.markPaid(earlier);
    const std::string newer = awaitedClientOrder();
    ASSERT_NE(newer, earlier);
    const std::size_t tokens = requestsTo("AuthenService");
    manager().getCardByAlipay(earlier);
    // An unchanged token count shows the manager drops the earlier order before any network step.
    EXPECT_EQ(requestsTo("AuthenService"), tokens);
    EXPECT_EQ(requestsTo("GetCardForClientService"), 0u);
    EXPECT_TRUE(log.posted().empty());
    EXPECT_TRUE(alertMessages().empty());
    EXPECT_EQ(lastRecord()["lastOrderId"], fnd::Value(newer));
}

// Which purchase in progress becomes the purchase to recover: only an order the payment client has
// and the application awaits; a kept App Store receipt stays the purchase to recover, with the
// order beside it.
TEST_F(TimeCardTest, OnlyAnAwaitedClientOrderIsKeptForRecovery) {
    // A kept App Store recovery record. Every case starts from it, so the check shows whether the
    // order is nested beside it or nothing changes.
    const fnd::Value appStoreRenew = fnd::Value::dictionary({{"renewReceipt", fnd::Value::data("r", 1)}, {"renewOrderId", "OD1"}});
    const fnd::Value standby = fnd::Value::dictionary({{"out_trade_no", "OD7"}});
    fnd::Value awaited = fnd::Value::dictionary({{"lastPhoneNum", kPhone},
                                                 {"lastOrderId", "OD7"},
                                                 {"lastProductId", kProduct},
                                                 {"lastTransationId", "t-7"},
                                                 {"lastcardType", "6"},
                                                 {"laststandbyDic", standby},
                                                 {TimeCardForFreeManager::kAlipayAwaitedKey, true}});
    // Copies the awaited record without one key, giving each case a single missing value.
    const auto without = [&](const char* key) {
        fnd::Value record = awaited;
        record.remove(key);
        return record;
    };
    struct Case {
        const char* name;
        fnd::Value last;
        bool kept;
    };
    // A purchase with a receipt and no awaited flag, so copyLastAlipayOrder must leave it alone.
    fnd::Value appStorePurchase = without(TimeCardForFreeManager::kAlipayAwaitedKey);
    appStorePurchase.set("lastReceipt", fnd::Value::data(kReceipt, 12));
    const std::vector<Case> cases = {
        {"awaited order", awaited, true},
        {"order the client has not taken or said was not paid", without(TimeCardForFreeManager::kAlipayAwaitedKey), false},
        {"awaited order without phone", without("lastPhoneNum"), false},
        {"awaited order without its number", without("lastOrderId"), false},
        {"App Store purchase", appStorePurchase, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both records are rewritten before each case, so a case that moves the order cannot
        // affect the next one.
        ASSERT_TRUE(FileUtil::saveRenewTransationConfig(appStoreRenew));
        ASSERT_TRUE(FileUtil::saveLastTransationConfig(c.last));
        EXPECT_EQ(TimeCardForFreeManager::copyLastAlipayOrder(), c.kept);
        if (!c.kept) {
            EXPECT_EQ(renewRecord(), appStoreRenew);
            EXPECT_EQ(lastRecord(), c.last);
            continue;
        }
        fnd::Value expected = appStoreRenew;
        // The order is nested under kRenewClientOrderKey beside the receipt's own keys. Its last-
        // names become renew- names, and laststandbyDic becomes kRenewStandbyKey.
        expected.set(TimeCardForFreeManager::kRenewClientOrderKey,
                     fnd::Value::dictionary({{"renewPhoneNum", kPhone},
                                             {"renewOrderId", "OD7"},
                                             {"renewProductId", kProduct},
                                             {"renewTransationId", "t-7"},
                                             {"renewcardType", "6"},
                                             {TimeCardForFreeManager::kRenewStandbyKey, standby}}));
        EXPECT_EQ(renewRecord(), expected);
        // A moved order leaves only the phone in the last record.
        EXPECT_EQ(lastRecord(), fnd::Value::dictionary({{"lastPhoneNum", kPhone}}));
    }
}

struct KeptPurchasesCase {
    const char* name;
    // When false, the client order is kept first and the receipt second.
    bool receiptFirst;  // the App Store receipt was kept before the payment-client order
};

void PrintTo(const KeptPurchasesCase& c, std::ostream* os) { *os << c.name; }

class KeptPurchasesTest : public TimeCardTest, public ::testing::WithParamInterface<KeptPurchasesCase> {};

// A kept App Store receipt is the only copy of a paid purchase (the store transaction is finished)
// and a kept payment-client order may have been paid at the shop: whichever is kept first, neither
// replaces the other. The receipt is recovered first, then the order.
TEST_P(KeptPurchasesTest, AReceiptAndAClientOrderAreBothRecovered) {
    // The refusing check makes getCardByIAP keep the receipt; the accepting check is then restored
    // so the later recovery succeeds.
    const auto keepReceipt = [&] {
        pendingPurchase();
        payment.setReceiptCheck([](const std::string&, const std::string&) { return false; });
        manager().getCardByIAP(false, kReceipt);
        payment.setReceiptCheck([](const std::string& receipt, const std::string&) { return receipt == kReceipt; });
    };
    std::string order;
    const auto keepClientOrder = [&] {
        order = awaitedClientOrder();
        EXPECT_TRUE(TimeCardForFreeManager::copyLastAlipayOrder());
    };
    if (GetParam().receiptFirst) {
        keepReceipt();
        keepClientOrder();
    } else {
        keepClientOrder();
        keepReceipt();
    }
    closeAlerts();
    const fnd::Value kept = renewRecord();
    // Both kinds survive whichever order they were kept in: the receipt at the top level and the
    // order nested.
    EXPECT_TRUE(kept.contains("renewReceipt"));
    EXPECT_EQ(kept[TimeCardForFreeManager::kRenewClientOrderKey]["renewOrderId"], fnd::Value(order));

    manager().getCardByIAP(true, kReceipt);
    ASSERT_EQ(payment.cardsIssued().size(), 1u);
    closeAlerts();
    const fnd::Value next = renewRecord();
    // Recovering the receipt promotes the nested order to the top level of the renew record, with
    // its standby dictionary and no receipt.
    EXPECT_EQ(next["renewOrderId"], fnd::Value(order));
    EXPECT_TRUE(next.contains(TimeCardForFreeManager::kRenewStandbyKey));
    EXPECT_FALSE(next.contains("renewReceipt"));

    payment.markPaid(order);
    // Once the shop has the payment, the silent check fetches the second card and empties the
    // renew record.
    manager().checkKeptClientOrder();
    ASSERT_EQ(payment.cardsIssued().size(), 2u);
    EXPECT_EQ(lastMember("GetCardForClientService", "transactionId"), order);
    EXPECT_EQ(accountList().size(), 2u);
    EXPECT_EQ(renewRecord(), fnd::Value::dictionary());
}

INSTANTIATE_TEST_SUITE_P(Orders, KeptPurchasesTest,
                         ::testing::Values(KeptPurchasesCase{"ReceiptThenClientOrder", true},
                                           KeptPurchasesCase{"ClientOrderThenReceipt", false}),
                         [](const auto& info) { return std::string(info.param.name); });

struct ClientCheckCase {
    const char* name;
    bool paid;            // the shop recorded the payment
    // Empty means no queued answer, so the fake decides; any other text is queued as the card
    // reply.
    const char* refusal;  // the shop's card reply, when it is not left to the lab ("" none)
    bool tokens;          // the service gives tokens
    bool recordWhole;     // the recovery record names phone and order
    // Number of GetCardForClientService requests the check should send.
    std::size_t asked;    // card requests sent
    // Whether the kept order is gone from the renew record after the check.
    bool orderDropped;
    bool cardArrives;
};

void PrintTo(const ClientCheckCase& c, std::ostream* os) { *os << c.name; }

class ClientCheckTest : public TimeCardTest, public ::testing::WithParamInterface<ClientCheckCase> {
protected:
    // Keeps an awaited payment-client order for recovery, alone or beside a kept App Store
    // receipt, as the given case has it.
    std::string keepOrder(bool besideReceipt) {
        if (besideReceipt) {
            // The App Store receipt is saved first; copyLastAlipayOrder then nests the order
            // beside it.
            EXPECT_TRUE(FileUtil::saveRenewTransationConfig(fnd::Value::dictionary(
                {{"renewReceipt", fnd::Value::data(kReceipt, 12)}, {"renewPhoneNum", kPhone}, {"renewOrderId", "OD1"}, {"renewTransationId", "t-1"}})));
        }
        const std::string order = awaitedClientOrder();
        EXPECT_TRUE(TimeCardForFreeManager::copyLastAlipayOrder());
        const ClientCheckCase& c = GetParam();
        // The order number is removed wherever the order sits: from the nested entry when beside a
        // receipt, otherwise from the top level.
        if (!c.recordWhole) {
            fnd::Value renew = renewRecord();
            if (besideReceipt) {
                fnd::Value kept = renew[TimeCardForFreeManager::kRenewClientOrderKey];
                kept.remove("renewOrderId");
                renew.set(TimeCardForFreeManager::kRenewClientOrderKey, kept);
            } else {
                renew.remove("renewOrderId");
            }
            EXPECT_TRUE(FileUtil::saveRenewTransationConfig(renew));
        }
        if (c.paid) payment.markPaid(order);
        // *c.refusal is false for the empty string, so nothing is queued and the fake answers by
        // its own books.
        if (*c.refusal) payment.answerNext("GetCardForClientService", c.refusal);
        if (!c.tokens)
            for (int i = 0; i < 3; ++i) payment.answerNext("AuthenService", R"({"result": 500})");
        // recoverNum is set to 3 so expectOutcome can show that checking the order leaves the
        // receipt's attempts untouched.
        fnd::UserDefaults::standardUserDefaults().setObject("recoverNum", 3);
        // Clearing the log here means only the notifications from the check itself are compared.
        log.clear();
        return order;
    }
    // What the check leaves the person: the alerts, the account list, the notifications and the
    // receipt's attempts.
    void expectOutcome(const std::string& order) {
        const ClientCheckCase& c = GetParam();
        EXPECT_EQ(requestsTo("GetCardForClientService"), c.asked);
        if (c.asked > 0) {
            EXPECT_EQ(lastMember("GetCardForClientService", "transactionId"), order);
        }
        EXPECT_EQ(fnd::UserDefaults::standardUserDefaults().integerForKey("recoverNum"), 3) << "the receipt's attempts";
        // No card means silence: no alert, no saved account and no notification, even when the
        // shop was asked and said the order is unpaid.
        if (!c.cardArrives) {
            EXPECT_TRUE(alertMessages().empty());
            EXPECT_TRUE(accountList().isNull());
            EXPECT_TRUE(log.posted().empty());
            return;
        }
        ASSERT_EQ(payment.cardsIssued().size(), 1u);
        const Strings told = alertMessages();
        ASSERT_EQ(told.size(), 1u);
        EXPECT_EQ(told[0].rfind("您的SkarventWiFi时长卡已购买成功\n帐号：" + payment.cardsIssued()[0], 0), 0u) << told[0];
        EXPECT_EQ(accountList()[0]["CFG_UserName"], fnd::Value(payment.cardsIssued()[0]));
        // A card from the check posts only accountConfig, not the start, stop or success
        // notifications of a purchase.
        EXPECT_EQ(log.posted(), Strings{"accountConfig"});
    }
};

// A payment-client order kept for recovery may never have been paid: the shop is asked about it
// without a word to the person, who hears only of a card. A paid order's card arrives as after a
// purchase and the order goes; an order the shop says is not paid goes in silence; without an
// answer about the order it stays for the next check.
TEST_P(ClientCheckTest, AsksTheShopInSilence) {
    const std::string order = keepOrder(false);
    const fnd::Value kept = renewRecord();
    manager().checkKeptClientOrder();
    // A dropped order leaves an empty dictionary; otherwise the record is byte-for-byte what was
    // kept.
    EXPECT_EQ(renewRecord(), GetParam().orderDropped ? fnd::Value::dictionary() : kept);
    expectOutcome(order);
}

// An order kept beside an App Store receipt is asked about as well; only the order goes, the
// receipt stays to be offered.
TEST_P(ClientCheckTest, AsksAboutAnOrderKeptBesideAReceiptAndLeavesTheReceipt) {
    const std::string order = keepOrder(true);
    fnd::Value expected = renewRecord();
    ASSERT_TRUE(expected.contains(TimeCardForFreeManager::kRenewClientOrderKey));
    // Only the nested order entry is expected to go; the receipt's keys stay as they were.
    if (GetParam().orderDropped) expected.remove(TimeCardForFreeManager::kRenewClientOrderKey);
    manager().checkKeptClientOrder();
    EXPECT_EQ(renewRecord(), expected);
    expectOutcome(order);
}

// For example, NoToken queues three failed token answers, so no card is asked for (asked 0), the
// order stays and no card arrives. RecordWithoutOrder sends nothing, but its incomplete order is
// dropped.
INSTANTIATE_TEST_SUITE_P(
    Orders, ClientCheckTest,
    ::testing::Values(ClientCheckCase{"PaidOrder", true, "", true, true, 1, true, true},
                      ClientCheckCase{"OrderNeverPaid", false, "", true, true, 1, true, false},
                      ClientCheckCase{"AnotherRefusal", true, R"({"result": 500, "errorDescription": "系统忙"})", true, true, 1, false, false},
                      ClientCheckCase{"NoToken", true, "", false, true, 0, false, false},
                      ClientCheckCase{"RecordWithoutOrder", true, "", true, false, 0, true, false}),
    [](const auto& info) { return std::string(info.param.name); });

// The free ten-minute card.

TEST_F(TimeCardTest, TheFreeTenMinuteCardGoesToTheDelegate) {
    // The free card uses the pending order's number, and the record carries no receipt.
    const std::string order = pendingPurchase(false);
    FreeCardListener listener;
    manager().setDelegate(&listener);
    manager().getTokenFromServer();
    ASSERT_TRUE(spinUntil([&] { return !listener.logins.empty() || !listener.failures.empty(); }));
    ASSERT_EQ(listener.logins.size(), 1u);
    // The login entry is "account/password"; its first 11 characters are compared with the issued
    // card number.
    EXPECT_EQ(listener.logins[0].substr(0, 11), payment.cardsIssued().at(0));
    EXPECT_EQ(lastMember("GetCardForIOSClientService", "orderid"), order);
    // The free card sends the order number under lowercase "orderid" and omits the purchase
    // members that App Store cards carry.
    EXPECT_EQ(lastMember("GetCardForIOSClientService", "orderID"), "<none>");
    EXPECT_EQ(lastMember("GetCardForIOSClientService", "cardType"), "3");
    EXPECT_EQ(lastMember("GetCardForIOSClientService", "amountID"), "00");
    EXPECT_EQ(lastMember("GetCardForIOSClientService", "sendSms"), "false");
    EXPECT_EQ(lastMember("GetCardForIOSClientService", "buyPhoneNumber"), "<none>");

    // The same order does not give a second card.
    manager().getTokenFromServer();
    // A second request with the same order is refused with the text below, and no second login
    // follows.
    ASSERT_TRUE(spinUntil([&] { return !listener.failures.empty(); }));
    EXPECT_EQ(listener.failures[0], "该订单已领取过十分钟卡");
}

TEST_F(TimeCardTest, TokenRepliesOf7006AreRepeatedThreeTimesThenFail) {
    pendingPurchase(false);
    FreeCardListener listener;
    manager().setDelegate(&listener);
    const std::size_t before = requestsTo("AuthenService");
    // Ten 7006 answers are more than the manager uses; it stops after the first try plus
    // kTokenRepeats repeats.
    for (int i = 0; i < 10; ++i) payment.answerNext("AuthenService", R"({"result": 7006})");
    manager().getTokenFromServer();
    ASSERT_TRUE(spinUntil([&] { return !listener.failures.empty(); }));
    EXPECT_EQ(requestsTo("AuthenService"), before + 1 + TimeCardForFreeManager::kTokenRepeats);
    // This failure carries no text.
    EXPECT_EQ(listener.failures, std::vector<std::optional<std::string>>{std::nullopt});
    EXPECT_TRUE(listener.logins.empty());
}

TEST_F(TimeCardTest, AFreeCardWithoutOrderOrWithUnreadableRepliesFailsWithItsText) {
    FreeCardListener listener;
    manager().setDelegate(&listener);
    manager().getTokenFromServer();
    // With a usable token and no order in progress, the failure names the order that could not be
    // read.
    ASSERT_TRUE(spinUntil([&] { return listener.failures.size() == 1; }));
    EXPECT_EQ(listener.failures[0], "订单号读取错误！");

    // An unreadable token reply fails with the token text although the order is still missing,
    // which shows the token is checked before the order.
    payment.answerNext("AuthenService", R"([1])");
    manager().getTokenFromServer();
    ASSERT_TRUE(spinUntil([&] { return listener.failures.size() == 2; }));
    EXPECT_EQ(listener.failures[1], "获取Token失败");

    // An HTTP 503 fails with no text at all.
    payment.http().enqueue("POST", "/wificp/AuthenService", lab::Answer::make(503, "busy"));
    manager().getTokenFromServer();
    ASSERT_TRUE(spinUntil([&] { return listener.failures.size() == 3; }));
    EXPECT_EQ(listener.failures[2], std::nullopt);
}

// The daily card.

TEST_F(TimeCardTest, TheDailyCardIsStoredShownAndCountedDown) {
    payment.bindPhone(cuid(), kPhone);
    manager().getCardBySong();
    // beginSong is posted at once, before the card reply arrives; the test then waits for the
    // later notifications.
    EXPECT_EQ(log.posted(), Strings{"beginSong"});
    ASSERT_TRUE(spinUntil([&] { return log.posted().size() >= 2; }));
    EXPECT_EQ(lastMember("GetTenMinCardForClientService", "senderSysID"), "MHENJMP");
    EXPECT_EQ(lastMember("GetTenMinCardForClientService", "cuid"), cuid());
    const std::string card = payment.cardsIssued().at(0);
    const fnd::Value list = accountList();
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0]["CFG_UserName"], fnd::Value(card));
    EXPECT_EQ(list[0]["CFG_City"], fnd::Value("qg"));
    ASSERT_EQ(manager().tipsViews().size(), 1u);
    EXPECT_EQ(dynamic_cast<TipsView&>(*manager().tipsViews()[0]).textLabel()->text(), "已为您领取今日免费时长卡，帐号" + card);
    auto& defaults = fnd::UserDefaults::standardUserDefaults();
    EXPECT_EQ(InstanceObject::bindPhoneString(), kPhone);
    EXPECT_EQ(defaults.objectForKey("lastPoints"), fnd::Value(0));
    // The countdown interval is the one the fake hands out with the daily card.
    EXPECT_EQ(defaults.integerForKey("intervalTime"), PaymentServiceFake::kDailyIntervalHours);
    const long songDate = defaults.integerForKey("songDate");
    EXPECT_GT(songDate, 0);
    EXPECT_EQ(log.posted(), (Strings{"beginSong", "endSong", "accountConfig", "refreashPoints"}));
    // The tap and one second of clock close the tips box, so the second request's box can be told
    // apart from the first.
    driver.tap("确定");
    fnd::Clock::advance(1);
    drainMain();
    ASSERT_TRUE(manager().tipsViews().empty());

    // A second card the same day: its text, no account, the countdown kept.
    manager().getCardBySong();
    ASSERT_TRUE(spinUntil([&] { return !manager().tipsViews().empty(); }));
    EXPECT_EQ(dynamic_cast<TipsView&>(*manager().tipsViews()[0]).textLabel()->text(), "今天已赠送，明天再来吧！");
    EXPECT_EQ(accountList().size(), 1u);
    // A second request on the same day adds no account and keeps the first card's songDate, so the
    // countdown continues from the first card.
    EXPECT_EQ(defaults.integerForKey("songDate"), songDate);
}

// A daily card the account list takes while the current account cannot be written is shown as any
// daily card; the log names only the current account not written.
TEST_F(TimeCardTest, ADailyCardListedWhoseCurrentAccountCannotBeWrittenIsShownAsAnyAndLoggedAsSuch) {
    const test_support::LogFile logFile(home.path("log.txt"));
    ASSERT_TRUE(logFile.writes());
    {
        // Only file-data flushes of Config.data fail with EIO while this watch lives; the account
        // list flushes normally.
        const test_support::FlushWatch currentRefused({}, [](fnd::DiskFlush::Kind kind, const std::string& path) {
            const std::string name = std::filesystem::path(test_support::storeWritten(path)).filename().string();
            return kind == fnd::DiskFlush::Kind::FileData && name == "Config.data" ? EIO : 0;
        });
        manager().getCardBySong();
        ASSERT_TRUE(spinUntil([&] { return !manager().tipsViews().empty(); }));
    }
    const std::string card = payment.cardsIssued().at(0);
    ASSERT_EQ(accountList().size(), 1u);
    EXPECT_EQ(accountList()[0]["CFG_UserName"], fnd::Value(card));
    EXPECT_EQ(dynamic_cast<TipsView&>(*manager().tipsViews()[0]).textLabel()->text(), "已为您领取今日免费时长卡，帐号" + card);
    EXPECT_NE(logFile.text().find("time cards: the daily card is listed but could not be made the current account"),
              std::string::npos);
    // The list-failure message must not appear, because the list was written and only the current
    // account was refused.
    EXPECT_EQ(logFile.text().find("the daily card could not be added to the account list"), std::string::npos)
        << logFile.text();
}

TEST_F(TimeCardTest, AFailedDailyCardEndsItsOverlayWithATipsBox) {
    // The connection is reset on the card request, which ends the overlay with endSong and a
    // network tips box.
    payment.http().enqueue("POST", "/wificp/GetTenMinCardForClientService", lab::Answer::reset());
    manager().getCardBySong();
    ASSERT_TRUE(spinUntil([&] { return !manager().tipsViews().empty(); }));
    EXPECT_EQ(log.posted(), (Strings{"beginSong", "endSong"}));
    EXPECT_EQ(dynamic_cast<TipsView&>(*manager().tipsViews()[0]).textLabel()->text(), "网络异常，请您检查网络设置，或使用3G网络访问.");
}

// The answer to the daily card's request is lost after the service issued the card: the request
// went out once (no second card, no "already given" text) and the loss is told as a network fault.
TEST_F(TimeCardTest, ADailyCardWhoseAnswerIsLostIsAskedForOnce) {
    lab::AnswerDroppingProxy proxy(payment.http());
    useSettings({&payment, &service}, [&](lab::DeploymentSettings& settings) { proxy.describe(settings, "/payment"); });
    // The token call leaves a connection open, so the card request may travel over a reused
    // connection, which dropAnswer also covers.
    ASSERT_TRUE(manager().getTokenSycn());  // leaves a kept-alive connection to the service
    proxy.dropAnswer("/wificp/GetTenMinCardForClientService", lab::AnswerDroppingProxy::On::AnyConnection);
    manager().getCardBySong();
    ASSERT_TRUE(spinUntil([&] { return !manager().tipsViews().empty(); }));
    EXPECT_EQ(dynamic_cast<TipsView&>(*manager().tipsViews()[0]).textLabel()->text(), "网络异常，请您检查网络设置，或使用3G网络访问.");
    // One request at the proxy and one card at the fake: the lost answer is not retried, and it is
    // reported as a network fault.
    EXPECT_EQ(proxy.requestCount("/wificp/GetTenMinCardForClientService"), 1u);
    EXPECT_EQ(payment.cardsIssued().size(), 1u);
    EXPECT_EQ(log.posted(), (Strings{"beginSong", "endSong"}));
}

// The movie/song card.

TEST_F(TimeCardTest, AMovieCardBecomesTheCurrentAccountAndLogsIn) {
    manager().getCardByMovieSong(std::string("http://example.invalid/movie"));
    ASSERT_TRUE(spinUntil([&] { return !log.posted().empty(); }));
    EXPECT_EQ(log.posted(), (Strings{"accountConfig", "autoLogin"}));
    // userInfos()[1] is the autoLogin post's info, which must name the same account that becomes
    // the current config.
    const fnd::Value login = log.userInfos()[1];
    EXPECT_EQ(login["CFG_UserName"], fnd::Value("CH300000001"));
    EXPECT_EQ(login["CFG_Password"], fnd::Value("271801"));
    EXPECT_EQ(AccountConfigUtil::GetConfig().value_or(fnd::Value())["CFG_UserName"], fnd::Value("CH300000001"));
    // The movie card becomes the current account without being added to the account list.
    EXPECT_TRUE(accountList().isNull()) << "the movie card is not added to the account list";
    const auto envelope = fnd::Json::parse(service.envelopes().at(0).json).value_or(fnd::Value());
    // The url passed in is sent to the own service under "ex".
    EXPECT_EQ(envelope["ex"], fnd::Value::dictionary({{"url", "http://example.invalid/movie"}}));

    // With the service refusing and no url, the manager posts only getcardfailed and shows the
    // service-error tips box.
    cards.refuse();
    log.clear();
    manager().getCardByMovieSong(std::nullopt);
    ASSERT_TRUE(spinUntil([&] { return !log.posted().empty(); }));
    EXPECT_EQ(log.posted(), Strings{"getcardfailed"});
    EXPECT_EQ(dynamic_cast<TipsView&>(*manager().tipsViews().at(0)).textLabel()->text(), "服务异常，请稍后再试");
}

}  // namespace
