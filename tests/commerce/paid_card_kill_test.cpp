#include "CommerceTest.h"
#include "PendingStorePurchase.h"
#include "StoreKillChild.h"

#include "CBStore.h"
#include "TimeCardForFreeManager.h"

#include "AccountConfigUtil.h"
#include "FileUtil.h"

#include "Clock.h"
#include "Paths.h"

#include "PaymentQueue.h"
#include "StoreReceipt.h"

#include "PaymentServiceFake.h"

#include <gtest/gtest.h>

#include "ChildTest.h"
#include "KillAtStoreWrite.h"
#include "SetAsideAnnouncements.h"

#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

// A paid card's road killed at each of its store writes: the test binary runs itself as the child
// (the child side below, chosen by a gtest filter and the variables naming the road, the home and
// the write to be killed at), which walks the road on the parent's lab until it is killed with
// SIGKILL just before the rename that publishes that write; the parent then launches twice more on
// the same home and holds what is stored against the lab's books.
namespace {

using commerce_test::CommerceTest;

constexpr const char* kRoadVariable = "TIVORO_PAID_CARD_ROAD";
constexpr const char* kHomeVariable = "TIVORO_PAID_CARD_HOME";
constexpr const char* kKillVariable = "TIVORO_PAID_CARD_KILL_AT";
constexpr const char* kChildTest = "PaidCardKillChild.WalksTheRoadUntilKilled";
// Written by a child that walked its road to the end: the stores it wrote, one a line.
constexpr const char* kStoresWritten = "stores-written";
constexpr const char* kPhone = "13301234567";
constexpr const char* kProduct = "com.tivoro.card60";

// The purchase in progress of an App Store payment whose card fetch failed, kept for recovery with
// a receipt of the store.
void keepAStoreReceipt(lab::PaymentServiceFake&) {
    commerce_test::pendingStorePurchase(kPhone, kProduct);
    fnd::Value record = FileUtil::GetLastTransationConfig().value_or(fnd::Value::dictionary());
    // A receipt of its own for each run: the lab answers a receipt it has seen with the card it gave.
    static int runs = 0;
    const std::optional<std::string> receipt =
        store::StoreReceipt::make(kProduct, std::to_string(2000000000000000 + ++runs), fnd::Clock::now());
    ASSERT_TRUE(receipt);
    record.set("lastReceipt", fnd::Value::data(receipt->data(), receipt->size()));
    ASSERT_TRUE(FileUtil::saveLastTransationConfig(record));
    TimeCardForFreeManager::copyLastReceipt();
    ASSERT_TRUE(FileUtil::GetRenewTransationConfig().value_or(fnd::Value()).contains("renewReceipt"));
}

// A payment-client order paid at the shop whose card never came, kept for recovery.
void keepAPaidClientOrder(lab::PaymentServiceFake& payment) {
    const std::string order = commerce_test::pendingStorePurchase(kPhone, kProduct);
    TimeCardForFreeManager::setAlipayOrderAwaited(true);
    ASSERT_TRUE(TimeCardForFreeManager::copyLastAlipayOrder());
    payment.markPaid(order);
}

struct PaidCardRoad {
    const char* name;
    // In the parent, on the home of one run, before the child walks the road.
    void (*prepare)(lab::PaymentServiceFake& payment);
    // In the child: the road, to its end.
    void (*walk)();
    // Whether the road recovers a purchase paid for before it: until it has dropped the purchase to
    // recover, a restart offers it again.
    bool recovery;
};

const PaidCardRoad kRoads[] = {
    {"StorePurchase", [](lab::PaymentServiceFake&) { commerce_test::pendingStorePurchase(kPhone, kProduct); },
     [] { commerce_test::buyInTheStore(kProduct); }, false},
    // The lab refuses the receipt until the child is killed, so that it is kept for recovery.
    {"StorePurchaseWhoseCardIsRefused",
     [](lab::PaymentServiceFake& payment) {
         commerce_test::pendingStorePurchase(kPhone, kProduct);
         payment.setReceiptCheck([](const std::string&, const std::string&) { return false; });
     },
     [] { commerce_test::buyInTheStore(kProduct); }, false},
    {"RecoveryOfAKeptReceipt", keepAStoreReceipt, [] { CBStore::sharedInstance().recoverContent(); }, true},
    {"CheckOfAKeptClientOrder", keepAPaidClientOrder,
     [] {
         TimeCardForFreeManager::sharedManager().setDelegate(nullptr);
         TimeCardForFreeManager::sharedManager().checkKeptClientOrder();
     },
     true},
};

// Printed as words in test listings and failures (never as a byte dump).
void PrintTo(const PaidCardRoad& road, std::ostream* os) { *os << road.name; }

// The child side: on the home the parent names, walks the road the parent names and is killed at
// the write the parent names (0: at none; the stores written are then listed in the home).
class PaidCardKillChild : public commerce_test::StoreKillChild {
protected:
    PaidCardKillChild() : StoreKillChild(kHomeVariable) {}
};

TEST_F(PaidCardKillChild, WalksTheRoadUntilKilled) {
    const std::string road = std::getenv(kRoadVariable);
    const auto walked =
        std::find_if(std::begin(kRoads), std::end(kRoads), [&](const PaidCardRoad& known) { return road == known.name; });
    ASSERT_NE(walked, std::end(kRoads)) << road;
    test_support::KillAtStoreWrite kill(std::atoi(std::getenv(kKillVariable)));
    walked->walk();
    std::ofstream listed(fnd::Paths::home() + "/" + kStoresWritten);
    for (const std::string& store : kill.writes())
        listed << std::filesystem::relative(store, fnd::Paths::home()).string() << "\n";
}

class PaidCardKillTest : public CommerceTest, public ::testing::WithParamInterface<PaidCardRoad> {
protected:
    void SetUp() override {
        CommerceTest::SetUp();
        payment.setProducts(std::string(R"([{"description": "60分钟-6元", "identifier": ")") + kProduct +
                            R"(", "cardtype": 6, "validtime": "30天", "imageurl": "", "monthSoldCount": 1}])");
        useSettings({&payment}, [this](lab::DeploymentSettings& settings) {
            std::ofstream(home.path(commerce_test::kLabSettingsFile)) << settings.text();
        });
    }
    void TearDown() override {
        closeAlerts();
        CBiOSStoreManager::sharedInstance().releaseStore();
        store::PaymentQueue::defaultQueue().reset();
        fnd::Paths::setHome(home.root());
        CommerceTest::TearDown();
    }

    static void closeAlerts() {
        ui::Driver driver;
        while (ui::Application::sharedApplication().topPopup() != nullptr) driver.pressAlertButton(0);
        test_support::serveReady();
    }

    // A new process on the current home: no caches, the store listened to (which delivers what it
    // did not see finished), then the card shop's look at the purchase to recover (a kept payment-
    // client order is asked about, a kept receipt recovered as the person would accept it). Gives
    // what the person was told.
    std::vector<std::string> launch() {
        commerce_test::launchTheStore();
        drainMain();
        TimeCardForFreeManager::sharedManager().setDelegate(nullptr);
        TimeCardForFreeManager::sharedManager().checkKeptClientOrder();
        if (FileUtil::GetRenewTransationConfig().value_or(fnd::Value()).contains("renewReceipt")) {
            if (!GetParam().recovery) {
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

    // Runs the child on a fresh home under the home of this test, killed at store write `killAt`
    // (0: none); true when that kill ended it.
    bool walkOnAFreshHome(int killAt) {
        const std::string runHome = home.path("run-" + std::to_string(killAt));
        std::filesystem::create_directories(runHome);
        std::filesystem::copy_file(home.path(commerce_test::kLabSettingsFile), runHome + "/" + commerce_test::kLabSettingsFile);
        fnd::Paths::setHome(runHome);
        fnd::UserDefaults::resetStandard();
        AccountConfigUtil::resetCache();
        LoginAccountUtil::resetCache();
        store::PaymentQueue::defaultQueue().reset();
        GetParam().prepare(payment);
        test_support::ChildTest child(kChildTest,
                                      {{kRoadVariable, GetParam().name},
                                       {kHomeVariable, runHome},
                                       {kKillVariable, std::to_string(killAt)}},
                                      runHome + "/child.log");
        EXPECT_TRUE(child.started());
        EXPECT_TRUE(spinUntil([&] { return child.ended(); })) << child.log();
        const bool killed = WIFSIGNALED(child.status()) && WTERMSIG(child.status()) == SIGKILL;
        if (!killed) {
            EXPECT_TRUE(WIFEXITED(child.status()) && WEXITSTATUS(child.status()) == 0) << child.log();
        }
        payment.setReceiptCheck({});
        return killed;
    }

    // The restarts after a walk: what is stored holds against the lab's books.
    void expectNothingLostNorDoubled(std::size_t cardsBefore) {
        const bool paid = GetParam().recovery || !store::PaymentQueue::defaultQueue().transactions().empty() ||
                          payment.cardsIssued().size() > cardsBefore ||
                          FileUtil::GetRenewTransationConfig().value_or(fnd::Value()).contains("renewReceipt");
        const bool storedBefore = AccountConfigUtil::GetAccountList().has_value();
        test_support::SetAsideAnnouncements setAside;
        const std::vector<std::string> told = launch();
        const std::size_t requestsAfterFirst = payment.requests().size();
        EXPECT_EQ(launch(), std::vector<std::string>{}) << "the second restart has nothing left to do";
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

TEST_P(PaidCardKillTest, AKillAtAnyStoreWriteLosesNothingAndDoublesNothing) {
    // The road walked to its end: the writes it makes.
    std::size_t cardsBefore = payment.cardsIssued().size();
    ASSERT_FALSE(walkOnAFreshHome(0));
    std::vector<std::string> stores;
    std::ifstream listed(fnd::Paths::home() + "/" + kStoresWritten);
    for (std::string store; std::getline(listed, store);) stores.push_back(store);
    ASSERT_FALSE(stores.empty());
    {
        SCOPED_TRACE("walked to its end");
        expectNothingLostNorDoubled(cardsBefore);
    }

    for (std::size_t write = 1; write <= stores.size(); ++write) {
        SCOPED_TRACE("killed before write " + std::to_string(write) + " of " + std::to_string(stores.size()) +
                     " published " + stores[write - 1]);
        cardsBefore = payment.cardsIssued().size();
        ASSERT_TRUE(walkOnAFreshHome(static_cast<int>(write))) << "the child was not killed";
        expectNothingLostNorDoubled(cardsBefore);
    }
}

INSTANTIATE_TEST_SUITE_P(Roads, PaidCardKillTest, ::testing::ValuesIn(kRoads),
                         [](const ::testing::TestParamInfo<PaidCardRoad>& info) { return std::string(info.param.name); });

}  // namespace
