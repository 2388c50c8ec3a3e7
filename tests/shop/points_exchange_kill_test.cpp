#include "PointsExchangeTest.h"

#include "AccountConfigUtil.h"
#include "IdentifierAddition.h"
#include "LoginAccountUtil.h"
#include "PointsExchangeOutcome.h"

#include "Paths.h"
#include "UserDefaults.h"

#include "ChildTest.h"
#include "KillAtStoreWrite.h"

#include <sys/wait.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

// A process that ends in the middle of a points exchange: the test binary runs itself as the child
// (the child side below, chosen by a gtest filter and the variables naming the shared home and the
// store write to end at), the child exchanges 100 of its 300 points for the shop's first card and
// is ended with SIGKILL just before the rename of one of the exchange's store writes, or by the
// parent while the lab holds the exchange; the parent then launches again on the same home and
// holds what the person finds against the lab's books.
namespace shop_test {
namespace {

constexpr const char* kHomeVariable = "TIVORO_EXCHANGE_KILL_HOME";
constexpr const char* kWriteVariable = "TIVORO_EXCHANGE_KILL_AT_WRITE";
constexpr const char* kChildTest = "PointsExchangeKillChild.ExchangesUntilItEnds";
// Begins each line of the child's output that names a store the exchange wrote.
constexpr const char* kWrittenMark = "exchange wrote: ";

// The child side: on the parent's home and lab, exchanges points for the first card and goes on
// until the exchange is over, unless it is ended first; then lists the stores it wrote.
class PointsExchangeKillChild : public PointsExchangeTest {
protected:
    void SetUp() override {
        const char* shared = std::getenv(kHomeVariable);
        if (shared == nullptr) GTEST_SKIP() << "runs only as the child of the kill test";
        PointsExchangeTest::SetUp();
        fnd::Settings::overlay(std::string(shared) + "/lab-settings.json");
        fnd::Paths::setHome(shared);
        fnd::UserDefaults::resetStandard();
        AccountConfigUtil::resetCache();
        LoginAccountUtil::resetCache();
    }
};

TEST_F(PointsExchangeKillChild, ExchangesUntilItEnds) {
    open(300);
    const char* write = std::getenv(kWriteVariable);
    test_support::KillAtStoreWrite kill(write != nullptr ? std::atoi(write) : 0);
    exchangeAndWait(0);
    for (const std::string& store : kill.writes())
        std::cout << kWrittenMark << std::filesystem::path(store).filename().string() << std::endl;
}

// Where the child ends: at the store write of that number (0: at none), or while the lab holds the
// exchange, having spent the points or before it took the request up.
enum class Held { No, AfterSpending, BeforeSpending };
// What the next launch tells the person.
enum class Told { Nothing, Unanswered, Stored };

struct KillMoment {
    const char* name;
    int write;
    Held held;
    // The lab's books: the points taken and a card issued.
    bool spent;
    // The card is in the account list after the next launch.
    bool listed;
    Told told;
};

// Printed as words in test listings and failures (never as a byte dump).
void PrintTo(const KillMoment& c, std::ostream* os) { *os << c.name; }

// The exchange's store writes, in order (see TheExchangeWritesItsRecordTheCardTheAccountsAndTheBalance).
// The card's password write keeps the service's whole answer: a kill before it is published leaves
// nothing of the answer, a kill at any write after it leaves the card to the next launch.
constexpr int kRecordWrite = 1;
constexpr int kPasswordWrite = 2;
constexpr int kCardWrite = 3;
constexpr int kListWrite = 4;
constexpr int kCurrentAccountWrite = 5;
constexpr int kPasswordRemoval = 6;
constexpr int kBalanceWrite = 7;

class PointsExchangeKillTest : public PointsExchangeTest, public ::testing::WithParamInterface<KillMoment> {
protected:
    void SetUp() override {
        PointsExchangeTest::SetUp();
        shop.setBalance(300);
        // Made before the child starts, which then writes no store of its own before the exchange.
        device = IdentifierAddition::uniqueDeviceIdentifier().value_or("");
        ASSERT_FALSE(device.empty());
    }
    void TearDown() override {
        ownService.http().release();
        while (alert() != nullptr) driver.pressAlertButton(0);
        PointsExchangeTest::TearDown();
    }

    std::unique_ptr<test_support::ChildTest> startChild(int write) {
        return std::make_unique<test_support::ChildTest>(
            kChildTest, std::vector<std::pair<std::string, std::string>>{{kHomeVariable, home.root()}, {kWriteVariable, std::to_string(write)}},
            home.path("child.log"));
    }
    // A new process on the same home, as far as the exchange goes.
    void relaunch() {
        fnd::UserDefaults::resetStandard();
        AccountConfigUtil::resetCache();
        LoginAccountUtil::resetCache();
        PointsExchangeOutcome::resume();
        settle();
    }
    std::int64_t balance() const { return books.points->balance(device, ""); }

    std::string device;
};

TEST_F(PointsExchangeKillTest, TheExchangeWritesItsRecordTheCardTheAccountsAndTheBalance) {
    const auto child = startChild(0);
    ASSERT_TRUE(child->started());
    ASSERT_TRUE(spinUntil([&] { return child->ended(); }, 60));
    ASSERT_TRUE(WIFEXITED(child->status()) && WEXITSTATUS(child->status()) == 0) << child->log();
    std::vector<std::string> written;
    std::istringstream lines(child->log());
    for (std::string line; std::getline(lines, line);)
        if (line.rfind(kWrittenMark, 0) == 0) written.push_back(line.substr(std::string(kWrittenMark).size()));
    const std::string defaults = std::filesystem::path(fnd::UserDefaults::standardUserDefaults().path()).filename().string();
    std::vector<std::string> expected(kBalanceWrite);
    const std::string keychain = std::filesystem::path(sec::Keychain().storePath()).filename().string();
    expected[kRecordWrite - 1] = "pointsExchange.data";
    expected[kPasswordWrite - 1] = keychain;
    expected[kCardWrite - 1] = "pointsExchange.data";
    expected[kPasswordRemoval - 1] = keychain;
    expected[kListWrite - 1] = "MultipleAccount.data";
    expected[kCurrentAccountWrite - 1] = "Config.data";
    expected[kBalanceWrite - 1] = defaults;
    EXPECT_EQ(written, expected);

    relaunch();
    EXPECT_EQ(alert(), nullptr);
    ASSERT_EQ(shop.issued().size(), 1u);
    EXPECT_EQ(accountList(), (std::vector<fnd::Value>{fnd::Value::dictionary(
                                 {{"CFG_UserName", shop.issued()[0].first}, {"CFG_Password", shop.issued()[0].second}})}));
    EXPECT_EQ(balance(), 200);
    EXPECT_FALSE(cardPasswordKept());
}

// However the child ended, the next launch finds the card the lab issued in the account list, or
// tells the person what the exchange may have spent and whom to ask, until they have seen it.
TEST_P(PointsExchangeKillTest, TheNextLaunchStoresTheCardOrTellsWhatWasSpent) {
    const KillMoment& moment = GetParam();
    if (moment.held == Held::AfterSpending) ownService.holdNext("point.pay");
    if (moment.held == Held::BeforeSpending) ownService.hangNext("point.pay");
    const auto child = startChild(moment.write);
    ASSERT_TRUE(child->started());
    if (moment.held == Held::No) {
        ASSERT_TRUE(spinUntil([&] { return child->ended(); }, 60));
        ASSERT_TRUE(WIFSIGNALED(child->status()) && WTERMSIG(child->status()) == SIGKILL) << child->log();
    } else {
        const auto held = [&] { return moment.held == Held::AfterSpending ? !shop.issued().empty() : exchangesSent() > 0; };
        ASSERT_TRUE(spinUntil([&] { return child->ended() || held(); }, 60));
        ASSERT_FALSE(child->ended()) << "the child did not reach the held exchange:\n" << child->log();
        ASSERT_TRUE(child->kill());
    }
    EXPECT_EQ(balance(), moment.spent ? 200 : 300);
    ASSERT_EQ(shop.issued().size(), moment.spent ? 1u : 0u);

    relaunch();
    const std::vector<fnd::Value> listed =
        moment.listed ? std::vector<fnd::Value>{fnd::Value::dictionary(
                            {{"CFG_UserName", shop.issued()[0].first}, {"CFG_Password", shop.issued()[0].second}})}
                      : std::vector<fnd::Value>{};
    EXPECT_EQ(accountList(), listed);
    switch (moment.told) {
    case Told::Nothing:
        EXPECT_EQ(alert(), nullptr);
        break;
    case Told::Unanswered:
        ASSERT_NE(alert(), nullptr);
        EXPECT_EQ(alert()->message(), unansweredNotice());
        driver.pressAlertButton("确定");
        break;
    case Told::Stored:
        ASSERT_NE(alert(), nullptr);
        EXPECT_EQ(alert()->message(), storedNotice());
        driver.pressAlertButton("保存帐号");
        break;
    }

    // Once seen, nothing is told again.
    relaunch();
    EXPECT_EQ(alert(), nullptr);
    EXPECT_EQ(accountList(), listed);
    EXPECT_FALSE(exchangeRecorded());
    EXPECT_FALSE(cardPasswordKept());
}

INSTANTIATE_TEST_SUITE_P(
    Moments, PointsExchangeKillTest,
    ::testing::Values(KillMoment{"AtTheRecord", kRecordWrite, Held::No, false, false, Told::Nothing},
                      KillMoment{"WhileTheServiceHoldsItsAnswer", 0, Held::AfterSpending, true, false, Told::Unanswered},
                      KillMoment{"BeforeTheServiceTookItUp", 0, Held::BeforeSpending, false, false, Told::Unanswered},
                      KillMoment{"AtTheCardsPassword", kPasswordWrite, Held::No, true, false, Told::Unanswered},
                      KillMoment{"AtTheCardsRecord", kCardWrite, Held::No, true, true, Told::Stored},
                      KillMoment{"AtTheAccountList", kListWrite, Held::No, true, true, Told::Stored},
                      KillMoment{"AtTheCurrentAccount", kCurrentAccountWrite, Held::No, true, true, Told::Stored},
                      KillMoment{"AtThePasswordsRemoval", kPasswordRemoval, Held::No, true, true, Told::Nothing},
                      KillMoment{"AtTheBalance", kBalanceWrite, Held::No, true, true, Told::Nothing}),
    [](const ::testing::TestParamInfo<KillMoment>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace shop_test
