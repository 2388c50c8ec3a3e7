#include "PaidCardBooks.h"
#include "PendingStorePurchase.h"
#include "StoreKillChild.h"

#include "TimeCardForFreeManager.h"

#include "FileUtil.h"

#include "DiskFlush.h"

#include "PaymentServiceFake.h"

#include <gtest/gtest.h>

#include "FlushWatch.h"
#include "KillAtStoreWrite.h"

#include <cerrno>
#include <cstddef>
#include <filesystem>
#include <iterator>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

// A paid card's road whose store writes fail, as on a full disk or a failing one: the road is walked
// to its end while the writes of the chosen stores fail, and the person hears of it once; then the
// next two launches, on a disk that works, are held against the lab's books.
namespace {

using commerce_test::PaidCardRoad;

constexpr const char* kHotline = "400-820-0000";
// The platform store's own queue: it stands for the phone's store, which keeps it apart from the
// application's files.
constexpr const char* kStoreQueue = "storekit-transactions.plist";
constexpr const char* kAccountList = "MultipleAccount.data";
constexpr const char* kCurrentAccount = "Config.data";
constexpr const char* kRecoveryRecord = "rennewTransation.data";

// An order the payment client reported paid, whose card is fetched.
const PaidCardRoad kClientPurchase{
    "ClientPurchase",
    [](lab::PaymentServiceFake& payment) {
        const std::string order =
            commerce_test::pendingStorePurchase(commerce_test::kPaidCardPhone, commerce_test::kPaidCardProduct);
        TimeCardForFreeManager::setAlipayOrderAwaited(true);
        payment.markPaid(order);
    },
    [] {
        TimeCardForFreeManager& manager = TimeCardForFreeManager::sharedManager();
        manager.setDelegate(nullptr);
        manager.setGetNum(0);
        manager.getCardByAlipay(TimeCardForFreeManager::orderInProgress());
    },
    false};

const PaidCardRoad* road(std::string_view name) {
    for (const PaidCardRoad& known : commerce_test::kPaidCardRoads)
        if (name == known.name) return &known;
    return &kClientPurchase;
}

struct WriteFailure {
    const char* name;
    const PaidCardRoad* road;
    // The file whose writes fail (EIO); nullptr: every file of the application (ENOSPC).
    const char* store;
    // Whether the card came and was shown before the failed writes (else the service refused it).
    bool cardShown;
};

void PrintTo(const WriteFailure& failure, std::ostream* os) { *os << failure.name; }

class PaidCardWriteFailureTest : public commerce_test::PaidCardBooksTest,
                                 public ::testing::WithParamInterface<WriteFailure> {
protected:
    void SetUp() override {
        PaidCardBooksTest::SetUp();
        useSettings({&payment}, [](lab::DeploymentSettings& settings) { settings.set("/service/hotline", kHotline); });
    }

    // The cause a write of the file at `path` fails with; 0 when it does not fail.
    static int failureOf(const std::string& path) {
        const std::string name = std::filesystem::path(test_support::storeWritten(path)).filename().string();
        if (GetParam().store == nullptr) return name == kStoreQueue ? 0 : ENOSPC;
        return name == GetParam().store ? EIO : 0;
    }
};

TEST_P(PaidCardWriteFailureTest, LosesNothingDoublesNothingAndTellsThePersonOnce) {
    const WriteFailure& c = GetParam();
    c.road->prepare(payment);
    commerce_test::launchTheStore();
    drainMain();
    const std::size_t cardsBefore = payment.cardsIssued().size();
    {
        const test_support::FlushWatch failing({}, [](fnd::DiskFlush::Kind kind, const std::string& path) {
            return kind == fnd::DiskFlush::Kind::FileData ? failureOf(path) : 0;
        });
        c.road->walk();
        drainMain();
    }
    payment.setReceiptCheck({});

    const std::vector<std::string> told = alertMessages();
    ASSERT_EQ(told.size(), 2u) << ::testing::PrintToString(told);
    if (c.cardShown) {
        ASSERT_EQ(payment.cardsIssued().size(), cardsBefore + 1);
        EXPECT_EQ(told[0].rfind("您的SkarventWiFi时长卡已购买成功\n帐号：" + payment.cardsIssued().back() + "\n初始密码：", 0), 0u)
            << "the person's copy of the card: " << told[0];
        EXPECT_EQ(told[1], std::string("您的时长卡未能保存在本机（本机存储无法写入），请记下帐号和初始密码。请检查存储空间后"
                                       "重新启动客户端，客户端将再次为您保存此卡，如有问题可联系客服") +
                               kHotline);
    } else {
        EXPECT_EQ(told[0].rfind("购买失败(410)", 0), 0u) << told[0];
        EXPECT_EQ(told[1], std::string("您已付款的购买未能保存在本机（本机存储无法写入），请检查存储空间后重新启动客户端，"
                                       "客户端将再次为您获取时长卡，如有问题可联系客服") +
                               kHotline);
    }
    closeAlerts();
    expectNothingLostNorDoubled(*c.road, cardsBefore, true);
}

INSTANTIATE_TEST_SUITE_P(
    Roads, PaidCardWriteFailureTest,
    ::testing::Values(WriteFailure{"StorePurchaseOnAFullDisk", road("StorePurchase"), nullptr, true},
                      WriteFailure{"StorePurchaseWhoseAccountListFails", road("StorePurchase"), kAccountList, true},
                      WriteFailure{"RefusedStorePurchaseOnAFullDisk", road("StorePurchaseWhoseCardIsRefused"), nullptr, false},
                      WriteFailure{"RefusedStorePurchaseWhoseRecoveryRecordFails", road("StorePurchaseWhoseCardIsRefused"),
                                   kRecoveryRecord, false},
                      WriteFailure{"RecoveryOnAFullDisk", road("RecoveryOfAKeptReceipt"), nullptr, true},
                      WriteFailure{"RecoveryWhoseAccountListFails", road("RecoveryOfAKeptReceipt"), kAccountList, true},
                      WriteFailure{"ClientOrderCheckOnAFullDisk", road("CheckOfAKeptClientOrder"), nullptr, true},
                      WriteFailure{"ClientOrderCheckWhoseAccountListFails", road("CheckOfAKeptClientOrder"), kAccountList, true},
                      WriteFailure{"ClientPurchaseOnAFullDisk", &kClientPurchase, nullptr, true},
                      WriteFailure{"ClientPurchaseWhoseAccountListFails", &kClientPurchase, kAccountList, true}),
    [](const ::testing::TestParamInfo<WriteFailure>& info) { return std::string(info.param.name); });

// A card the account list holds is stored, even when the current account it was to become could
// not be written: the person is told of the card alone, as when nothing failed, and the road lets
// go of the record that leads to it. No launch after it asks for the card again.
class CurrentAccountWriteFailureTest : public commerce_test::PaidCardBooksTest,
                                       public ::testing::WithParamInterface<PaidCardRoad> {};

TEST_P(CurrentAccountWriteFailureTest, TheListedCardIsStoredAndNothingElseIsTold) {
    const PaidCardRoad& road = GetParam();
    road.prepare(payment);
    commerce_test::launchTheStore();
    drainMain();
    const std::size_t cardsBefore = payment.cardsIssued().size();
    {
        const test_support::FlushWatch failing({}, [](fnd::DiskFlush::Kind kind, const std::string& path) {
            const std::string name = std::filesystem::path(test_support::storeWritten(path)).filename().string();
            return kind == fnd::DiskFlush::Kind::FileData && name == kCurrentAccount ? EIO : 0;
        });
        road.walk();
        drainMain();
    }

    const std::vector<std::string> told = alertMessages();
    ASSERT_EQ(payment.cardsIssued().size(), cardsBefore + 1);
    ASSERT_EQ(told.size(), 1u) << ::testing::PrintToString(told);
    EXPECT_EQ(told[0].rfind("您的SkarventWiFi时长卡已购买成功\n帐号：" + payment.cardsIssued().back() + "\n初始密码：", 0), 0u)
        << told[0];
    EXPECT_TRUE(store::PaymentQueue::defaultQueue().transactions().empty());
    EXPECT_EQ(FileUtil::GetRenewTransationConfig().value_or(fnd::Value::dictionary()), fnd::Value::dictionary());
    closeAlerts();
    expectNothingLostNorDoubled(road, cardsBefore, true);
}

INSTANTIATE_TEST_SUITE_P(Roads, CurrentAccountWriteFailureTest,
                         ::testing::Values(*road("StorePurchase"), *road("RecoveryOfAKeptReceipt"),
                                           *road("CheckOfAKeptClientOrder"), kClientPurchase),
                         [](const ::testing::TestParamInfo<PaidCardRoad>& info) { return std::string(info.param.name); });

}  // namespace
