#include "PaidCardBooks.h"
#include "PendingStorePurchase.h"
#include "StoreKillChild.h"

#include "TimeCardForFreeManager.h"

#include "AccountConfigUtil.h"
#include "FileUtil.h"

#include "DiskFlush.h"

#include "PaymentQueue.h"

#include "PaymentServiceFake.h"

#include <gtest/gtest.h>

#include "FlushWatch.h"
#include "KillAtStoreWrite.h"

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <filesystem>
#include <ostream>
#include <set>
#include <string>
#include <vector>

// A paid purchase kept for recovery is the only trace of its payment: a later purchase whose card
// does not come either never takes its place. The later one stays where the next launch finds it
// (an App Store transaction unfinished with the store, a payment-client order awaited in the
// purchase in progress), the person is told, and the next launch, on a disk that works, stores the
// cards of both, each once, as the lab's books hold them.
namespace {

constexpr const char* kHotline = "400-820-0000";
constexpr const char* kAccountList = "MultipleAccount.data";

// A later purchase that finds an earlier one kept waits for it: the disk works, and the person is
// told no write failed.
std::string purchaseWaitsText() {
    return std::string("您已付款的购买暂未取得时长卡：您的上一笔购买尚待处理，请重新启动客户端，客户端将再次为您获取时长卡，"
                       "如有问题可联系客服") +
           kHotline;
}

std::string cardNotKeptText() {
    return std::string("您的时长卡未能保存在本机（本机存储无法写入），请记下帐号和初始密码。请检查存储空间后"
                       "重新启动客户端，客户端将再次为您保存此卡，如有问题可联系客服") +
           kHotline;
}

// An App Store purchase paid in the store's sheet.
void buyAStoreCard(lab::PaymentServiceFake&) {
    commerce_test::pendingStorePurchase(commerce_test::kPaidCardPhone, commerce_test::kPaidCardProduct);
    commerce_test::buyInTheStore(commerce_test::kPaidCardProduct);
}

// The same, the lab refusing its receipt.
void buyAStoreCardTheLabRefuses(lab::PaymentServiceFake& payment) {
    payment.setReceiptCheck([](const std::string&, const std::string&) { return false; });
    buyAStoreCard(payment);
    payment.setReceiptCheck({});
}

// A payment-client order the payment client reported paid, whose card is fetched; the service gives
// no token for the fetch unless `tokens`.
void payAClientOrder(lab::PaymentServiceFake& payment, bool tokens) {
    const std::string order =
        commerce_test::pendingStorePurchase(commerce_test::kPaidCardPhone, commerce_test::kPaidCardProduct);
    TimeCardForFreeManager::setAlipayOrderAwaited(true);
    payment.markPaid(order);
    if (!tokens)
        for (int i = 0; i < TimeCardForFreeManager::kTokenTries; ++i) payment.answerNext("AuthenService", R"({"result": 500})");
    TimeCardForFreeManager& manager = TimeCardForFreeManager::sharedManager();
    manager.setDelegate(nullptr);
    manager.setGetNum(0);
    manager.getCardByAlipay(order);
}

void payAClientOrder(lab::PaymentServiceFake& payment) { payAClientOrder(payment, true); }

void payAClientOrderWithoutToken(lab::PaymentServiceFake& payment) { payAClientOrder(payment, false); }

void keepAReceiptAndAnOrder(lab::PaymentServiceFake& payment) {
    commerce_test::keepAStoreReceipt(payment);
    commerce_test::keepAPaidClientOrder(payment);
}

struct LaterPurchase {
    const char* name;
    // The purchases kept for recovery before, each paid for.
    void (*keepEarlier)(lab::PaymentServiceFake& payment);
    std::size_t earlierPayments;
    // The later purchase, to its end.
    void (*buy)(lab::PaymentServiceFake& payment);
    // The store whose writes fail meanwhile (EIO); nullptr: none.
    const char* failingStore;
    // Whether the later purchase is an App Store one (else a payment-client order).
    bool inTheStore;
    // What the person is told of it: the start of the first alert, then the second.
    const char* firstToldStart;
    std::string (*secondTold)();
};

void PrintTo(const LaterPurchase& c, std::ostream* os) { *os << c.name; }

class KeptPurchaseTest : public commerce_test::PaidCardBooksTest, public ::testing::WithParamInterface<LaterPurchase> {
protected:
    void SetUp() override {
        PaidCardBooksTest::SetUp();
        useSettings({&payment}, [](lab::DeploymentSettings& settings) { settings.set("/service/hotline", kHotline); });
    }

    static fnd::Value renewRecord() { return FileUtil::GetRenewTransationConfig().value_or(fnd::Value()); }
    static fnd::Value lastRecord() { return FileUtil::GetLastTransationConfig().value_or(fnd::Value()); }

    std::size_t cardRequests() const {
        std::size_t count = 0;
        for (const auto& request : payment.requests())
            count += request.service == "GetCardForIOSClientService" || request.service == "GetCardForClientService";
        return count;
    }
};

TEST_P(KeptPurchaseTest, IsNeverReplacedAndTheNextLaunchStoresBothCards) {
    const LaterPurchase& c = GetParam();
    c.keepEarlier(payment);
    const fnd::Value kept = renewRecord();
    commerce_test::launchTheStore();
    drainMain();
    const std::size_t cardsBefore = payment.cardsIssued().size();
    {
        const test_support::FlushWatch failing({}, [&](fnd::DiskFlush::Kind kind, const std::string& path) {
            const std::string name = std::filesystem::path(test_support::storeWritten(path)).filename().string();
            return kind == fnd::DiskFlush::Kind::FileData && c.failingStore != nullptr && name == c.failingStore ? EIO : 0;
        });
        c.buy(payment);
        drainMain();
    }

    const std::vector<std::string> told = alertMessages();
    ASSERT_EQ(told.size(), 2u) << ::testing::PrintToString(told);
    EXPECT_EQ(told[0].rfind(c.firstToldStart, 0), 0u) << told[0];
    EXPECT_EQ(told[1], c.secondTold());
    closeAlerts();
    EXPECT_EQ(renewRecord(), kept) << "the purchase kept before stays as it was";
    if (c.inTheStore) {
        EXPECT_EQ(store::PaymentQueue::defaultQueue().transactions().size(), 1u) << "the later transaction stays with the store";
    } else {
        EXPECT_TRUE(lastRecord()[TimeCardForFreeManager::kAlipayAwaitedKey].boolValue()) << "the later order stays awaited";
    }

    // The next launch: the store delivers the later transaction again, the card shop asks about the
    // kept order and then the order left awaited, and recovers the kept receipt.
    const std::vector<std::string> recovered = launchTheCardShop();
    const std::size_t payments = c.earlierPayments + 1;
    std::vector<std::string> issued = payment.cardsIssued();
    issued.erase(issued.begin(), issued.begin() + static_cast<long>(cardsBefore));
    ASSERT_EQ(issued.size(), payments) << "one card per payment";
    const fnd::Value::Array accounts = AccountConfigUtil::GetAccountList().value_or(fnd::Value::Array{});
    std::set<std::string> stored;
    for (const fnd::Value& account : accounts) stored.insert(account["CFG_UserName"].stringValue());
    EXPECT_EQ(accounts.size(), payments);
    EXPECT_EQ(stored, std::set<std::string>(issued.begin(), issued.end())) << "each card is stored, once";
    for (const std::string& card : issued) {
        EXPECT_TRUE(std::any_of(recovered.begin(), recovered.end(),
                                [&](const std::string& message) { return message.find("已购买成功\n帐号：" + card) != std::string::npos; }))
            << "the person hears of card " << card << ": " << ::testing::PrintToString(recovered);
    }
    EXPECT_EQ(renewRecord(), fnd::Value::dictionary()) << "nothing left to recover";
    EXPECT_TRUE(store::PaymentQueue::defaultQueue().transactions().empty()) << "no paid transaction left open";
    EXPECT_FALSE(lastRecord().contains("lastOrderId"));

    const std::size_t requestsAfterFirst = cardRequests();
    EXPECT_EQ(launchTheCardShop(), std::vector<std::string>{}) << "the second launch has nothing left to do";
    EXPECT_EQ(cardRequests(), requestsAfterFirst);
}

INSTANTIATE_TEST_SUITE_P(
    Purchases, KeptPurchaseTest,
    ::testing::Values(
        LaterPurchase{"StoreCardRefusedWhileAReceiptWaits", commerce_test::keepAStoreReceipt, 1, buyAStoreCardTheLabRefuses,
                      nullptr, true, "购买失败(410)", purchaseWaitsText},
        LaterPurchase{"StoreCardNotStoredWhileAReceiptWaits", commerce_test::keepAStoreReceipt, 1, buyAStoreCard, kAccountList,
                      true, "您的SkarventWiFi时长卡已购买成功\n帐号：", cardNotKeptText},
        LaterPurchase{"ClientOrderWithoutTokenWhileAnOrderWaits", commerce_test::keepAPaidClientOrder, 1,
                      payAClientOrderWithoutToken, nullptr, false, "当前服务异常，无法完成此次购买", purchaseWaitsText},
        LaterPurchase{"ClientCardNotStoredWhileAnOrderWaits", commerce_test::keepAPaidClientOrder, 1, payAClientOrder,
                      kAccountList, false, "您的SkarventWiFi时长卡已购买成功\n帐号：", cardNotKeptText},
        LaterPurchase{"StoreCardRefusedWhileAReceiptAndAnOrderWait", keepAReceiptAndAnOrder, 2, buyAStoreCardTheLabRefuses,
                      nullptr, true, "购买失败(410)", purchaseWaitsText},
        LaterPurchase{"ClientOrderWithoutTokenWhileAReceiptAndAnOrderWait", keepAReceiptAndAnOrder, 2,
                      payAClientOrderWithoutToken, nullptr, false, "当前服务异常，无法完成此次购买", purchaseWaitsText}),
    [](const ::testing::TestParamInfo<LaterPurchase>& info) { return std::string(info.param.name); });

}  // namespace
