/*
 * Runs the App Store purchase flow end to end against a payment-service fake. Each test first
 * creates a purchase in progress at the lab, asks CBStore to buy, and answers the store's sheet
 * through the UI driver. It then checks the cards the fake issued, the saved account list, the
 * alerts, the notifications posted in order, and what stays in the payment queue and the
 * last-transaction record. SetUp and TearDown both reset the queue, and TearDown releases the
 * store, so no transaction or observer carries into the next test.
 */
#include "CommerceTest.h"
#include "PendingStorePurchase.h"
#include "NotificationLog.h"

#include "CBStore.h"
#include "CBSystemDialog.h"
#include "CBiOSStoreManager.h"
#include "PaymentService.h"
#include "TimeCardForFreeManager.h"

#include "AccountConfigUtil.h"
#include "FileUtil.h"
#include "HttpUtil.h"

#include "KeyedArchive.h"

#include "PaymentQueue.h"

#include "PaymentServiceFake.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using commerce_test::CommerceTest;
using commerce_test::NotificationLog;
using Strings = std::vector<std::string>;

constexpr const char* kPhone = "13301234567";
constexpr const char* kProduct = "com.tivoro.card60";

class StorePurchaseTest : public CommerceTest {
protected:
    void SetUp() override {
        CommerceTest::SetUp();
        // The product list is JSON text with kProduct spliced in as the identifier, so buying
        // kProduct finds a known product and any other identifier does not.
        payment.setProducts(std::string(R"([{"description": "60分钟-6元", "identifier": ")") + kProduct +
                            R"(", "cardtype": 6, "validtime": "30天", "imageurl": "", "monthSoldCount": 1}])");
        useSettings({&payment});
        // The queue is emptied before initialStore, so the new store observer is not handed a
        // transaction left by an earlier test.
        store::PaymentQueue::defaultQueue().reset();
        CBStore::sharedInstance().initialStore();
    }
    void TearDown() override {
        while (ui::Application::sharedApplication().topPopup() != nullptr) driver.pressAlertButton(0);
        drainMain();
        // The store is released before the queue is reset, and the queue is reset again after, so
        // both sides start empty in the next test.
        CBiOSStoreManager::sharedInstance().releaseStore();
        store::PaymentQueue::defaultQueue().reset();
        CommerceTest::TearDown();
    }

    // The purchase in progress as the purchase screen leaves it: an order created at the lab.
    static std::string pendingPurchase() { return commerce_test::pendingStorePurchase(kPhone, kProduct); }

    // Buys the product and answers the store's sheet with `button`.
    void buyAndAnswer(const std::string& button) {
        CBStore::sharedInstance().buy(kProduct);
        // spinUntil returns false when the sheet never appears, and the assertion then stops the
        // test before a button is pressed on nothing.
        ASSERT_TRUE(spinUntil([] { return store::PaymentQueue::defaultQueue().sheet() != nullptr; }));
        driver.pressAlertButton(button);
        // Draining the main queue lets the delivery and card-fetch steps finish before the caller
        // checks their results.
        drainMain();
    }

    static fnd::Value accountList() {
        // value_or gives a null fnd::Value when no list file exists, so tests can index or size it
        // without a separate existence check.
        return fnd::KeyedArchive::unarchiveObjectWithFile(AccountConfigUtil::GetMutipleAccountFileName()).value_or(fnd::Value());
    }
    static fnd::Value lastRecord() { return FileUtil::GetLastTransationConfig().value_or(fnd::Value()); }

    lab::PaymentServiceFake payment;
    // Only these notification names are recorded, in the order they are posted, so posted() shows
    // both which ones fired and their sequence.
    NotificationLog log{"startPurchase", "startDownload", "successDownload", "stopPurchase", "accountConfig"};
};

TEST_F(StorePurchaseTest, APurchaseBecomesACardSavedAtTheEndOfTheList) {
    pendingPurchase();
    buyAndAnswer("购买");
    ASSERT_EQ(payment.cardsIssued().size(), 1u);
    EXPECT_EQ(accountList()[0]["CFG_UserName"], fnd::Value(payment.cardsIssued()[0]));
    ASSERT_EQ(alertMessages().size(), 1u);
    EXPECT_EQ(ui::Application::sharedApplication().topPopup()->buttonTitles(), Strings{"保存帐号"});
    // accountConfig comes before successDownload: the card is stored before success is announced,
    // and only then does the purchase stop.
    EXPECT_EQ(log.posted(), (Strings{"startPurchase", "startDownload", "accountConfig", "successDownload", "stopPurchase"}));
    EXPECT_TRUE(store::PaymentQueue::defaultQueue().transactions().empty()) << "finished once the card was stored";
    EXPECT_FALSE(lastRecord().contains("lastReceipt"));
}

TEST_F(StorePurchaseTest, ACancelledPaymentRemovesExactlyItsFourKeys) {
    pendingPurchase();
    buyAndAnswer("取消");
    // After a cancel, only the phone number and the empty standby dictionary remain of the record
    // pendingPurchase wrote.
    EXPECT_EQ(lastRecord(), fnd::Value::dictionary({{"lastPhoneNum", kPhone}, {"laststandbyDic", "{}"}}));
    EXPECT_TRUE(alertMessages().empty());
    EXPECT_EQ(log.posted(), (Strings{"startPurchase", "stopPurchase"}));
    EXPECT_TRUE(payment.cardsIssued().empty());
}

TEST_F(StorePurchaseTest, AFailedFetchKeepsTheReceiptAndARecoveryFetchesTheCard) {
    pendingPurchase();
    payment.setReceiptCheck([](const std::string&, const std::string&) { return false; });
    buyAndAnswer("购买");
    ASSERT_EQ(alertMessages().size(), 1u);
    // rfind(..., 0) == 0 checks that the alert starts with this text; the remainder of the message
    // is not compared.
    EXPECT_EQ(alertMessages()[0].rfind("购买失败(410),错误原因:收据无效", 0), 0u);
    EXPECT_TRUE(FileUtil::GetRenewTransationConfig().value_or(fnd::Value()).contains("renewReceipt"));
    // The transaction is finished even though no card came, because the receipt now lives in the
    // renew record.
    EXPECT_TRUE(store::PaymentQueue::defaultQueue().transactions().empty()) << "kept for recovery, so finished";
    driver.pressAlertButton(0);

    // Back to the lab's own check of the store's signature: the kept receipt gives its card.
    payment.setReceiptCheck({});
    log.clear();
    // recoverContent fetches with the kept receipt now that the fake's default check accepts it;
    // startPurchase is absent because nothing was bought this time.
    CBStore::sharedInstance().recoverContent();
    ASSERT_EQ(payment.cardsIssued().size(), 1u);
    EXPECT_EQ(accountList()[0]["CFG_UserName"], fnd::Value(payment.cardsIssued()[0]));
    EXPECT_EQ(log.posted(), (Strings{"startDownload", "accountConfig", "successDownload", "stopPurchase"}));
    // A used recovery record is emptied to an empty dictionary rather than deleted, so it does not
    // read as null.
    EXPECT_EQ(FileUtil::GetRenewTransationConfig().value_or(fnd::Value()), fnd::Value::dictionary());
}

TEST_F(StorePurchaseTest, AnUnknownProductOrAnUnreachableStoreEndsThePurchase) {
    CBStore::sharedInstance().buy("com.tivoro.unknown");
    ASSERT_TRUE(spinUntil([] { return ui::Application::sharedApplication().topPopup() != nullptr; }));
    EXPECT_EQ(alertMessages(), Strings{"请求苹果商店产品失败！"});
    EXPECT_EQ(log.posted(), (Strings{"startPurchase", "stopPurchase"}));
    driver.pressAlertButton(0);

    // The second purchase runs with the store marked unreachable, which gives the network alert
    // instead of the product alert.
    useSettings({&payment}, [](lab::DeploymentSettings& settings) { settings.set("/store/reachable", false); });
    CBStore::sharedInstance().buy(kProduct);
    ASSERT_TRUE(spinUntil([] { return ui::Application::sharedApplication().topPopup() != nullptr; }));
    EXPECT_EQ(alertMessages(), Strings{"网络异常，请您检查网络设置，或使用3G网络访问."});
}

TEST_F(StorePurchaseTest, WithPaymentsSwitchedOffBuyingStartsNothing) {
    useSettings({&payment}, [](lab::DeploymentSettings& settings) { settings.set("/store/paymentsAllowed", false); });
    EXPECT_FALSE(CBStore::sharedInstance().CanMakePay());
    CBStore::sharedInstance().buy(kProduct);
    drainMain();
    EXPECT_TRUE(log.posted().empty());
    EXPECT_EQ(ui::Application::sharedApplication().topPopup(), nullptr);
    // sharedInstance must return the same object on each call.
    EXPECT_EQ(&CBStore::sharedInstance(), &CBStore::sharedInstance());

    CBSystemDialog dialog;
    dialog.test();
    EXPECT_EQ(dialog.result(), 0);
    EXPECT_EQ(dialog.inner().result(), 0);
}

TEST_F(StorePurchaseTest, AnUnfinishedPurchaseIsDeliveredAgainAtTheNextLaunchAndGivesItsCard) {
    pendingPurchase();
    // The process ends after the store took the payment, before the card was fetched: the
    // observer is gone when the store delivers the transaction.
    CBStore::sharedInstance().buy(kProduct);
    ASSERT_TRUE(spinUntil([] { return store::PaymentQueue::defaultQueue().sheet() != nullptr; }));
    // Releasing the store before the sheet is answered leaves no observer, so the paid transaction
    // stays in the queue the way it would after the process ended.
    CBiOSStoreManager::sharedInstance().releaseStore();
    driver.pressAlertButton("购买");
    drainMain();
    EXPECT_TRUE(payment.cardsIssued().empty());
    ASSERT_EQ(store::PaymentQueue::defaultQueue().transactions().size(), 1u);

    // The next launch.
    store::PaymentQueue::defaultQueue().reset();
    log.clear();
    // A fresh initialStore stands for the next launch; its observer receives the kept transaction,
    // fetches the card and finishes the transaction.
    CBStore::sharedInstance().initialStore();
    ASSERT_TRUE(spinUntil([&] { return !payment.cardsIssued().empty(); }));
    drainMain();
    EXPECT_EQ(accountList().size(), 1u);
    EXPECT_TRUE(store::PaymentQueue::defaultQueue().transactions().empty());
    // No startPurchase is posted because the card comes from a redelivered transaction, not from a
    // new buy.
    EXPECT_EQ(log.posted(), (Strings{"startDownload", "accountConfig", "successDownload", "stopPurchase"}));
}

}  // namespace
