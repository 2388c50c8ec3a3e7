#include "PaidCardBooks.h"
#include "PendingStorePurchase.h"
#include "StoreKillChild.h"

#include "FileUtil.h"

#include "DiskFlush.h"

#include "PaymentQueue.h"

#include "PaymentServiceFake.h"

#include <gtest/gtest.h>

#include "FlushWatch.h"
#include "KillAtStoreWrite.h"
#include "NotWrittenAnnouncements.h"
#include "ReadsOutOfDescriptors.h"

#include <cerrno>
#include <cstddef>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

// A paid App Store transaction the store delivers while the purchase in progress does not lead to
// its card: the record cannot be read for a moment, names no order, or the card is stored already
// and only the store's finish was not recorded. Nothing the person paid for is lost, and the next
// two launches, on a disk that works, hold against the lab's books.
namespace {

using commerce_test::kPaidCardPhone;
using commerce_test::kPaidCardProduct;

constexpr const char* kCardShown = "您的SkarventWiFi时长卡已购买成功\n帐号：";

struct Delivery {
    const char* name;
    // On the home and the lab's books, before the store is listened to.
    void (*prepare)(lab::PaymentServiceFake& payment);
    // The purchase in the store's sheet, to the end of its delivery.
    void (*buy)();
    // The beginnings of what the person is told meanwhile.
    std::vector<std::string> toldStarts;
    // Whether the transaction stays with the store for the next launch.
    bool staysWithTheStore;
    // Whether the person hears that the purchase in progress cannot be read for now.
    bool toldUnread;
};

void PrintTo(const Delivery& c, std::ostream* os) { *os << c.name; }

void buy() { commerce_test::buyInTheStore(kPaidCardProduct); }

// The App Store purchase in progress without the order value `key`, whose receipt the lab refuses.
void pendingStorePurchaseWithout(const char* key, lab::PaymentServiceFake& payment) {
    commerce_test::pendingStorePurchase(kPaidCardPhone, kPaidCardProduct);
    fnd::Value record = FileUtil::GetLastTransationConfig().value_or(fnd::Value::dictionary());
    ASSERT_TRUE(record.remove(key));
    ASSERT_TRUE(FileUtil::saveLastTransationConfig(record));
    payment.setReceiptCheck([](const std::string&, const std::string&) { return false; });
}

const Delivery kDeliveries[] = {
    {"RecordUnreadableForAMoment",
     [](lab::PaymentServiceFake&) { commerce_test::pendingStorePurchase(kPaidCardPhone, kPaidCardProduct); },
     [] {
         const test_support::ReadsOutOfDescriptors unreadable(FileUtil::GetLastTransationPath());
         buy();
         EXPECT_GT(unreadable.failed(), 0);
     },
     {}, true, true},
    {"NoPurchaseInProgress", [](lab::PaymentServiceFake&) {}, buy, {"未获取您的手机号码，购买失败"}, false, false},
    {"PurchaseInProgressWithoutOrder",
     [](lab::PaymentServiceFake&) {
         ASSERT_TRUE(FileUtil::saveLastTransationConfig(fnd::Value::dictionary({{"lastPhoneNum", kPaidCardPhone}})));
     },
     buy, {"交易未建立，购买失败"}, false, false},
    // The order named, but not all its values: the card refused, the receipt is kept with those
    // there are.
    {"PurchaseInProgressWithoutItsProductWhoseCardIsRefused",
     [](lab::PaymentServiceFake& payment) { pendingStorePurchaseWithout("lastProductId", payment); }, buy,
     {"购买失败(410)"}, false, false},
    {"PurchaseInProgressWithoutItsCardTypeWhoseCardIsRefused",
     [](lab::PaymentServiceFake& payment) { pendingStorePurchaseWithout("lastcardType", payment); }, buy,
     {"购买失败(410)"}, false, false},
    // The store's queue takes the payment, then cannot record the finish.
    {"FinishNotRecordedByTheStore",
     [](lab::PaymentServiceFake&) { commerce_test::pendingStorePurchase(kPaidCardPhone, kPaidCardProduct); },
     [] {
         int queueWrites = 0;
         const test_support::FlushWatch failing({}, [&](fnd::DiskFlush::Kind kind, const std::string& path) {
             const std::string name = std::filesystem::path(test_support::storeWritten(path)).filename().string();
             if (kind != fnd::DiskFlush::Kind::FileData || name != "storekit-transactions.plist") return 0;
             return ++queueWrites > 1 ? EIO : 0;
         });
         buy();
     },
     {kCardShown}, true, false},
};

class StoreDeliveryTest : public commerce_test::PaidCardBooksTest, public ::testing::WithParamInterface<Delivery> {};

TEST_P(StoreDeliveryTest, LosesNothingAndTellsNoFailureThatDidNotHappen) {
    const Delivery& c = GetParam();
    c.prepare(payment);
    commerce_test::launchTheStore();
    drainMain();
    const std::size_t cardsBefore = payment.cardsIssued().size();
    {
        const test_support::NotWrittenAnnouncements notWritten;
        c.buy();
        drainMain();
        payment.setReceiptCheck({});
        EXPECT_EQ(notWritten.seen(), c.toldUnread ? std::vector<std::string>{FileUtil::GetLastTransationPath()}
                                                  : std::vector<std::string>{});
    }

    const std::vector<std::string> told = alertMessages();
    ASSERT_EQ(told.size(), c.toldStarts.size()) << ::testing::PrintToString(told);
    for (std::size_t i = 0; i < told.size(); ++i) EXPECT_EQ(told[i].rfind(c.toldStarts[i], 0), 0u) << told[i];
    EXPECT_EQ(store::PaymentQueue::defaultQueue().transactions().size(), c.staysWithTheStore ? 1u : 0u);
    closeAlerts();
    expectNothingLostNorDoubled(commerce_test::PaidCardRoad{c.name, nullptr, nullptr, false}, cardsBefore, true);
}

INSTANTIATE_TEST_SUITE_P(Deliveries, StoreDeliveryTest, ::testing::ValuesIn(kDeliveries),
                         [](const ::testing::TestParamInfo<Delivery>& info) { return std::string(info.param.name); });

}  // namespace
