#include "CommerceTest.h"
#include "PendingStorePurchase.h"
#include "StoreKillChild.h"

#include "CBStore.h"
#include "CBiOSStoreManager.h"
#include "PaymentService.h"
#include "TimeCardForFreeManager.h"

#include "AccountConfigUtil.h"
#include "FileUtil.h"
#include "HttpUtil.h"

#include "KeyedArchive.h"

#include "PaymentQueue.h"

#include "Answer.h"
#include "PaymentServiceFake.h"

#include <gtest/gtest.h>

#include "ChildTest.h"

#include <fstream>
#include <string>
#include <vector>

// A process that ends while the store's card is being fetched: the test binary runs itself as
// the child (the child side below, chosen by a gtest filter and the variable naming the shared
// home), the child's card request hangs at the lab, the parent kills the child with SIGKILL and
// then launches again on the same home.
namespace {

using commerce_test::CommerceTest;

constexpr const char* kHomeVariable = "TIVORO_KILL_TEST_HOME";
constexpr const char* kChildTest = "StorePurchaseKillChild.BuysUntilItsCardFetchHangs";
constexpr const char* kPhone = "13301234567";
constexpr const char* kProduct = "com.tivoro.card60";
constexpr const char* kCardPath = "/wificp/GetCardForIOSClientService";

// The child side: on the parent's home and settings, buys the product and stays inside the card
// fetch (the lab holds it) until it is killed.
class StorePurchaseKillChild : public commerce_test::StoreKillChild {
protected:
    StorePurchaseKillChild() : StoreKillChild(kHomeVariable) {}
};

TEST_F(StorePurchaseKillChild, BuysUntilItsCardFetchHangs) {
    commerce_test::buyInTheStore(kProduct);
    ADD_FAILURE() << "the card fetch came back although the lab holds it";
}

class StorePurchaseKillTest : public CommerceTest {
protected:
    void SetUp() override {
        CommerceTest::SetUp();
        payment.setProducts(std::string(R"([{"description": "60分钟-6元", "identifier": ")") + kProduct +
                            R"(", "cardtype": 6, "validtime": "30天", "imageurl": "", "monthSoldCount": 1}])");
        useSettings({&payment}, [this](lab::DeploymentSettings& settings) {
            std::ofstream(home.path(commerce_test::kLabSettingsFile)) << settings.text();
        });
        store::PaymentQueue::defaultQueue().reset();
    }
    void TearDown() override {
        while (ui::Application::sharedApplication().topPopup() != nullptr) driver.pressAlertButton(0);
        drainMain();
        CBiOSStoreManager::sharedInstance().releaseStore();
        store::PaymentQueue::defaultQueue().reset();
        CommerceTest::TearDown();
    }

    // The purchase in progress as the purchase screen leaves it: an order created at the lab.
    static std::string pendingPurchase() { return commerce_test::pendingStorePurchase(kPhone, kProduct); }

    bool cardRequested() {
        for (const lab::RecordedRequest& request : payment.http().requests())
            if (request.path == kCardPath) return true;
        return false;
    }

    static fnd::Value accountList() {
        return fnd::KeyedArchive::unarchiveObjectWithFile(AccountConfigUtil::GetMutipleAccountFileName()).value_or(fnd::Value());
    }

    lab::PaymentServiceFake payment;
};

TEST_F(StorePurchaseKillTest, AProcessKilledDuringTheCardFetchGetsTheCardAtTheNextLaunch) {
    pendingPurchase();
    payment.http().enqueue("POST", kCardPath, lab::Answer::hang());

    test_support::ChildTest child(kChildTest, kHomeVariable, home.root(), home.path("child.log"));
    ASSERT_TRUE(child.started());
    const bool requested =
        test_support::spinUntil([&] { return child.ended() || cardRequested(); }, std::chrono::milliseconds(60000));
    ASSERT_TRUE(requested && !child.ended()) << "the child did not reach the card fetch:\n" << child.log();
    ASSERT_TRUE(child.kill());

    // The store kept the paid purchase; no card was issued and none stored.
    const std::vector<store::PaymentTransaction> kept = store::PaymentQueue::defaultQueue().transactions();
    ASSERT_EQ(kept.size(), 1u) << child.log();
    EXPECT_EQ(kept[0].transactionState, store::PaymentTransaction::State::Purchased);
    EXPECT_EQ(kept[0].productIdentifier, kProduct);
    EXPECT_TRUE(payment.cardsIssued().empty());
    EXPECT_TRUE(accountList().arrayItems().empty());

    // The next launch on the same home: the lab answers now.
    commerce_test::launchTheStore();
    ASSERT_TRUE(spinUntil([&] { return !payment.cardsIssued().empty(); }));
    drainMain();
    ASSERT_EQ(payment.cardsIssued().size(), 1u);
    const fnd::Value accounts = accountList();
    ASSERT_EQ(accounts.arrayItems().size(), 1u);
    EXPECT_EQ(accounts[accounts.arrayItems().size() - 1]["CFG_UserName"], fnd::Value(payment.cardsIssued()[0]));
    EXPECT_TRUE(store::PaymentQueue::defaultQueue().transactions().empty()) << "finished once the card was stored";
}

}  // namespace
