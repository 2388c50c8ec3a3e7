#include "PaidCardBooks.h"

#include "CardListViewController.h"

#include "AccountConfigUtil.h"
#include "FileUtil.h"

#include "DiskFlush.h"
#include "UserDefaults.h"

#include "PaymentServiceFake.h"

#include <gtest/gtest.h>

#include "FlushWatch.h"
#include "KillAtStoreWrite.h"

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

// The card shop offers a kept receipt for recovery a few times (CardListViewController::
// kRecoverAttempts) before it drops it. A recovery whose card the service gave but the disk would
// not store is no failed attempt: on a disk that refuses the account list launch after launch, the
// receipt is offered with all its attempts each time, and the first launch on a disk that works
// stores the one card the lab issued for it.
namespace {

constexpr const char* kHotline = "400-820-0000";
constexpr const char* kAccountList = "MultipleAccount.data";

class RecoveryAttemptsTest : public commerce_test::PaidCardBooksTest {
protected:
    void SetUp() override {
        PaidCardBooksTest::SetUp();
        useSettings({&payment}, [](lab::DeploymentSettings& settings) { settings.set("/service/hotline", kHotline); });
    }
};

TEST_F(RecoveryAttemptsTest, ACardTheDiskRefusesUsesNoAttempt) {
    commerce_test::keepAStoreReceipt(payment);
    const std::string prompt = std::string(commerce_test::kRecoveryPrompt) + " 恢复(" +
                               std::to_string(CardListViewController::kRecoverAttempts) + ")";
    const std::string notKept = std::string("您的时长卡未能保存在本机（本机存储无法写入），请记下帐号和初始密码。请检查存储空间后"
                                            "重新启动客户端，客户端将再次为您保存此卡，如有问题可联系客服") +
                                kHotline;
    for (int launch = 1; launch <= CardListViewController::kRecoverAttempts + 1; ++launch) {
        SCOPED_TRACE("launch " + std::to_string(launch) + " on a disk that refuses the account list");
        std::vector<std::string> told;
        {
            const test_support::FlushWatch failing({}, [](fnd::DiskFlush::Kind kind, const std::string& path) {
                const std::string name = std::filesystem::path(test_support::storeWritten(path)).filename().string();
                return kind == fnd::DiskFlush::Kind::FileData && name == kAccountList ? EIO : 0;
            });
            told = launchTheCardShop();
            // Whatever else the process writes of its defaults before it ends.
            ASSERT_TRUE(fnd::UserDefaults::standardUserDefaults().synchronize());
        }
        ASSERT_EQ(payment.cardsIssued().size(), 1u) << "the same receipt gives the same card";
        ASSERT_EQ(told.size(), 3u) << ::testing::PrintToString(told);
        EXPECT_EQ(told[0], prompt);
        EXPECT_EQ(told[1], notKept);
        EXPECT_EQ(told[2].rfind("您的SkarventWiFi时长卡已购买成功\n帐号：" + payment.cardsIssued()[0], 0), 0u) << told[2];
        EXPECT_FALSE(AccountConfigUtil::GetAccountList().has_value());
    }

    const std::vector<std::string> told = launchTheCardShop();
    ASSERT_EQ(told.size(), 2u) << ::testing::PrintToString(told);
    EXPECT_EQ(told[0], prompt);
    ASSERT_EQ(payment.cardsIssued().size(), 1u);
    const fnd::Value::Array accounts = AccountConfigUtil::GetAccountList().value_or(fnd::Value::Array{});
    ASSERT_EQ(accounts.size(), 1u);
    EXPECT_EQ(accounts[0]["CFG_UserName"], fnd::Value(payment.cardsIssued()[0]));
    EXPECT_EQ(FileUtil::GetRenewTransationConfig().value_or(fnd::Value()), fnd::Value::dictionary());
    EXPECT_FALSE(fnd::UserDefaults::standardUserDefaults().hasKey("recoverNum"));
}

}  // namespace
