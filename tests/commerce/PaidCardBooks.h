#pragma once

#include "CommerceTest.h"
#include "PendingStorePurchase.h"
#include "StoreKillChild.h"

#include "CBStore.h"
#include "CBiOSStoreManager.h"
#include "CardListViewController.h"
#include "TimeCardForFreeManager.h"

#include "AccountConfigUtil.h"
#include "FileUtil.h"

#include "AlertView.h"
#include "Clock.h"
#include "NavigationController.h"

#include "PaymentQueue.h"
#include "StoreReceipt.h"

#include "PaymentServiceFake.h"

#include "SetAsideAnnouncements.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

// The paid cards' roads held against the lab's books: what a road leaves on the device after it was
// cut short (killed, or its writes failed) must give each card paid for, once, by the next launch.
namespace commerce_test {

inline constexpr const char* kPaidCardPhone = "13301234567";
inline constexpr const char* kPaidCardProduct = "com.tivoro.card60";
inline constexpr const char* kRecoveryPrompt = "系统检测到您上次购买时长卡失败，是否需要恢复，本次购买不收取任何费用";

// The purchase in progress of an App Store payment whose card fetch failed, kept for recovery with
// a receipt of the store.
inline void keepAStoreReceipt(lab::PaymentServiceFake&) {
    pendingStorePurchase(kPaidCardPhone, kPaidCardProduct);
    fnd::Value record = FileUtil::GetLastTransationConfig().value_or(fnd::Value::dictionary());
    // A receipt of its own for each run: the lab answers a receipt it has seen with the card it gave.
    static int runs = 0;
    const std::optional<std::string> receipt =
        store::StoreReceipt::make(kPaidCardProduct, std::to_string(2000000000000000 + ++runs), fnd::Clock::now());
    ASSERT_TRUE(receipt);
    record.set("lastReceipt", fnd::Value::data(receipt->data(), receipt->size()));
    ASSERT_TRUE(FileUtil::saveLastTransationConfig(record));
    TimeCardForFreeManager::copyLastReceipt();
    ASSERT_TRUE(FileUtil::GetRenewTransationConfig().value_or(fnd::Value()).contains("renewReceipt"));
}

// A payment-client order paid at the shop whose card never came, kept for recovery.
inline void keepAPaidClientOrder(lab::PaymentServiceFake& payment) {
    const std::string order = pendingStorePurchase(kPaidCardPhone, kPaidCardProduct);
    TimeCardForFreeManager::setAlipayOrderAwaited(true);
    ASSERT_TRUE(TimeCardForFreeManager::copyLastAlipayOrder());
    payment.markPaid(order);
}

struct PaidCardRoad {
    const char* name;
    // On the home of one run, before the road is walked.
    void (*prepare)(lab::PaymentServiceFake& payment);
    // The road, to its end.
    void (*walk)();
    // Whether the road recovers a purchase paid for before it: until it has dropped the purchase to
    // recover, a restart offers it again.
    bool recovery;
};

inline const PaidCardRoad kPaidCardRoads[] = {
    {"StorePurchase", [](lab::PaymentServiceFake&) { pendingStorePurchase(kPaidCardPhone, kPaidCardProduct); },
     [] { buyInTheStore(kPaidCardProduct); }, false},
    // The lab refuses the receipt until the road was walked, so that it is kept for recovery.
    {"StorePurchaseWhoseCardIsRefused",
     [](lab::PaymentServiceFake& payment) {
         pendingStorePurchase(kPaidCardPhone, kPaidCardProduct);
         payment.setReceiptCheck([](const std::string&, const std::string&) { return false; });
     },
     [] { buyInTheStore(kPaidCardProduct); }, false},
    {"RecoveryOfAKeptReceipt", keepAStoreReceipt, [] { CBStore::sharedInstance().recoverContent(); }, true},
    {"CheckOfAKeptClientOrder", keepAPaidClientOrder,
     [] {
         TimeCardForFreeManager::sharedManager().setDelegate(nullptr);
         TimeCardForFreeManager::sharedManager().checkKeptClientOrder();
     },
     true},
};

// Printed as words in test listings and failures (never as a byte dump).
inline void PrintTo(const PaidCardRoad& road, std::ostream* os) { *os << road.name; }

// The lab's payment service selling one card, and the launches that follow a road.
class PaidCardBooksTest : public CommerceTest {
protected:
    void SetUp() override {
        CommerceTest::SetUp();
        payment.setProducts(std::string(R"([{"description": "60分钟-6元", "identifier": ")") + kPaidCardProduct +
                            R"(", "cardtype": 6, "validtime": "30天", "imageurl": "", "monthSoldCount": 1}])");
        useSettings({&payment});
    }
    void TearDown() override {
        closeAlerts();
        CBiOSStoreManager::sharedInstance().releaseStore();
        store::PaymentQueue::defaultQueue().reset();
        CommerceTest::TearDown();
    }

    static void closeAlerts() {
        ui::Driver driver;
        while (ui::Application::sharedApplication().topPopup() != nullptr) driver.pressAlertButton(0);
        test_support::serveReady();
    }

    // A new process on the current home: no caches, the store listened to (which delivers what it
    // did not see finished), then the card shop's look at the purchase to recover (an awaited
    // payment-client order left in progress is kept and, as any kept one, asked about; a kept receipt
    // recovered as the person would accept it). Gives what the person was told.
    std::vector<std::string> launch(const PaidCardRoad& road) {
        launchTheStore();
        drainMain();
        TimeCardForFreeManager::copyLastAlipayOrder();
        TimeCardForFreeManager::sharedManager().setDelegate(nullptr);
        TimeCardForFreeManager::sharedManager().checkKeptClientOrder();
        if (FileUtil::GetRenewTransationConfig().value_or(fnd::Value()).contains("renewReceipt")) {
            if (!road.recovery) {
                EXPECT_FALSE(AccountConfigUtil::GetAccountList())
                    << "a stored card is offered for recovery as a failed purchase";
            }
            CBStore::sharedInstance().recoverContent();
        }
        drainMain();
        std::vector<std::string> told = alertMessages();
        closeAlerts();
        return told;
    }

    // A new process on the current home whose person opens the card shop: the store listened to
    // (which delivers what it did not see finished), then the shop's list, its silent look at the
    // payment-client orders kept or left awaited, and its prompt to recover a kept receipt, whose
    // "恢复" the person chooses. Gives what the person was told, in the order the alerts were closed
    // (the one on top first); the prompt is told with its button (kRecoveryPrompt + " 恢复(5)").
    std::vector<std::string> launchTheCardShop() {
        launchTheStore();
        drainMain();
        const auto shop = std::make_shared<CardListViewController>();
        window->setRootViewController(std::make_shared<ui::NavigationController>(shop));
        EXPECT_TRUE(spinUntil([&] { return !shop->products().empty(); }));
        drainMain();
        std::vector<std::string> told;
        while (const auto* alert = dynamic_cast<const ui::AlertView*>(ui::Application::sharedApplication().topPopup())) {
            told.push_back(alert->message());
            if (told.back() == kRecoveryPrompt) told.back() += " " + alert->buttonTitleAtIndex(0);
            driver.pressAlertButton(0);
            drainMain();
        }
        EXPECT_TRUE(spinUntil([&] { return shop->pendingDownloads() == 0; }));
        window->setRootViewController(nullptr);
        drainMain();
        return told;
    }

    // Whether what `road` left shows that it was paid for: the lab's books held `cardsBefore` cards
    // before it was walked.
    bool leftAPayment(const PaidCardRoad& road, std::size_t cardsBefore) const {
        return road.recovery || !store::PaymentQueue::defaultQueue().transactions().empty() ||
               payment.cardsIssued().size() > cardsBefore ||
               FileUtil::GetRenewTransationConfig().value_or(fnd::Value()).contains("renewReceipt");
    }

    // The two restarts after `road` was walked, `paid` for or not: what is stored holds against the
    // lab's books, which held `cardsBefore` cards before the walk.
    void expectNothingLostNorDoubled(const PaidCardRoad& road, std::size_t cardsBefore, bool paid) {
        const bool storedBefore = AccountConfigUtil::GetAccountList().has_value();
        test_support::SetAsideAnnouncements setAside;
        const std::vector<std::string> told = launch(road);
        const std::size_t requestsAfterFirst = payment.requests().size();
        EXPECT_EQ(launch(road), std::vector<std::string>{}) << "the second restart has nothing left to do";
        EXPECT_EQ(payment.requests().size(), requestsAfterFirst);

        std::vector<std::string> issued = payment.cardsIssued();
        issued.erase(issued.begin(), issued.begin() + static_cast<long>(cardsBefore));
        ASSERT_EQ(issued.size(), paid ? 1u : 0u) << "one card per payment";
        const fnd::Value::Array accounts = AccountConfigUtil::GetAccountList().value_or(fnd::Value::Array{});
        if (paid) {
            EXPECT_EQ(std::count_if(accounts.begin(), accounts.end(),
                                    [&](const fnd::Value& account) { return account["CFG_UserName"] == fnd::Value(issued[0]); }),
                      1)
                << "the card is stored, once";
        }
        EXPECT_EQ(accounts.size(), paid ? 1u : 0u);
        if (paid && !storedBefore) {
            EXPECT_FALSE(told.empty()) << "the person hears of the card the restart stored";
        }
        EXPECT_TRUE(store::PaymentQueue::defaultQueue().transactions().empty()) << "no paid transaction left open";
        const fnd::Value renew = FileUtil::GetRenewTransationConfig().value_or(fnd::Value::dictionary());
        EXPECT_EQ(renew, fnd::Value::dictionary()) << "nothing left to recover";
        for (const std::string& message : told) {
            for (const char* failure : {"购买失败", "交易未建立", "恢复交易异常", "未获取您的手机号码"})
                EXPECT_EQ(message.find(failure), std::string::npos) << message;
            if (!issued.empty()) {
                EXPECT_NE(message.find("已购买成功\n帐号：" + issued[0]), std::string::npos) << message;
            }
        }
        EXPECT_EQ(setAside.seen(), std::vector<fnd::Value>{}) << "every store stays readable";
    }

    lab::PaymentServiceFake payment;
};

}  // namespace commerce_test
