#include "HotspotTest.h"

#include "Clock.h"
#include "UserDefaults.h"

#include "TimeCardBalanceService.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

using hotspot_test::HotspotTest;

// Logged in on the hotspot with a time card.
class BalanceTest : public HotspotTest {
protected:
    void SetUp() override {
        HotspotTest::SetUp();
        gateway.addAccount(kTimeCardLogin, "Card#2468");
        setAccount(kTimeCard, "", "Card#2468");
        start();
        login();
        ASSERT_TRUE(wifi->connected());
    }

    std::size_t asked() const { return balance.server().requestCount(); }

    // Waits for `expected` requests, then ends every exchange still in flight (by its answer or its
    // 45-second time-out) and checks that no further request follows.
    void settle(std::size_t expected) {
        ASSERT_TRUE(spinUntil([&] { return asked() == expected; }));
        fnd::Clock::advance(45);
        drainMain();
        EXPECT_FALSE(balance.server().waitForRequests(expected + 1, std::chrono::milliseconds(200)));
        EXPECT_EQ(asked(), expected);
    }
};

TEST_F(BalanceTest, TimeLeftCountsDownFromTheFirstAskAndTheReplyInHoursTimesMinus3600) {
    balance.setBalance(kTimeCard, "-2.5");
    EXPECT_EQ(wifi->timeLeft(), 0);
    EXPECT_EQ(fnd::UserDefaults::standardUserDefaults().stringForKey("timeBase"),
              std::to_string(static_cast<long>(kStart)));
    ASSERT_TRUE(spinUntil([&] { return wifi->timeLeft() == 9000; }));

    const auto request = balance.server().requests().at(0);
    EXPECT_EQ(request.header("Content-Type"), "text/html; charset=utf-8");
    EXPECT_EQ(request.header("SOAPAction"), "\"\"");
    EXPECT_EQ(request.header("Content-Length"), std::to_string(request.body.size()));
    EXPECT_NE(request.body.find("<userAccount xsi:type=\"xsd:string\">CH123456789</userAccount>"), std::string::npos);
    // 22:13:20 on the 12-hour clock (the tests run in UTC).
    EXPECT_NE(request.body.find("<timeStamp xsi:type=\"xsd:string\">20231114101320</timeStamp>"), std::string::npos);
    EXPECT_TRUE(balance.problems().empty());

    fnd::Clock::advance(100);
    EXPECT_EQ(wifi->timeLeft(), 8900);
    EXPECT_EQ(wifi->getTimeLeftString(), "02 : 28 : 20");
    fnd::Clock::advance(8900);
    EXPECT_EQ(wifi->timeLeft(), -2);
    EXPECT_EQ(wifi->getTimeLeftString(), std::nullopt);
    EXPECT_EQ(asked(), 1u);
}

TEST_F(BalanceTest, NonTimeCardsAreNeverAsked) {
    EXPECT_EQ(wifi->fetchTimeCardInfo(kMobile), -1);
    EXPECT_EQ(wifi->fetchTimeCardInfo(""), -1);
    EXPECT_EQ(wifi->fetchTimeCardInfo(kTimeCard), -1);
    EXPECT_TRUE(spinUntil([&] { return asked() == 1; }));
}

TEST_F(BalanceTest, FailuresAreRetriedAtOnceFiveTimesAfterAFirstRequest) {
    for (int i = 0; i < 10; ++i)
        balance.server().enqueue("POST", lab::TimeCardBalanceService::kServicePath, lab::Answer::make(503, "busy"));
    wifi->fetchTimeCardInfo(kTimeCard);
    settle(6);
}

// The balance never arrived: the card has no time known to be left, nor none (0, not -2).
TEST_F(BalanceTest, ARequestFromTimeLeftCountsItself) {
    for (int i = 0; i < 10; ++i)
        balance.server().enqueue("POST", lab::TimeCardBalanceService::kServicePath, lab::Answer::reset());
    wifi->timeLeft();
    settle(5);
    EXPECT_EQ(wifi->timeLeft(), 0);
}

// Only a balance that arrived, or the count-down from it, tells that nothing is left (-2); until one
// arrives, however long that takes, the time left is not known (0).
TEST_F(BalanceTest, NothingIsLeftOnlyOnceABalanceSaysSo) {
    const struct {
        const char* name;
        // The balance the service sends; none: it cannot be reached.
        std::optional<std::string> sent;
        int afterAnHour;
    } cases[] = {
        {"out of reach", std::nullopt, 0},
        {"no time left", "0", -2},
        {"a positive balance", "1.5", -2},
        {"an hour and a minute", lab::TimeCardBalanceService::balanceOf(3660), 60},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        logoff();
        login();
        ASSERT_TRUE(wifi->connected());
        const std::size_t before = asked();
        if (c.sent) {
            balance.setBalance(kTimeCard, *c.sent);
        } else {
            // The request of the first call and its four retries.
            for (int i = 0; i < 5; ++i)
                balance.server().enqueue("POST", lab::TimeCardBalanceService::kServicePath, lab::Answer::reset());
        }
        const double firstAsked = fnd::Clock::now();
        EXPECT_EQ(wifi->timeLeft(), 0);
        if (c.sent) {
            ASSERT_TRUE(spinUntil([&] { return wifi->timeLeft() != 0; }));
        } else {
            settle(before + 5);
        }
        fnd::Clock::advance(firstAsked + 3600 - fnd::Clock::now());
        EXPECT_EQ(wifi->timeLeft(), c.afterAnHour);
    }
}

TEST_F(BalanceTest, AReplyForAReplacedAccountAsksForTheCurrentOne) {
    balance.setBalance(kTimeCard, "-1");
    balance.setBalance("CH987654321", "-3");
    wifi->fetchTimeCardInfo("CH987654321");
    ASSERT_TRUE(spinUntil([&] { return balance.accountsAsked().size() == 2; }));
    EXPECT_EQ(balance.accountsAsked(), (std::vector<std::string>{"CH987654321", kTimeCard}));
    wifi->timeLeft();
    ASSERT_TRUE(spinUntil([&] { return wifi->timeLeft() == 3600; }));
}

TEST_F(BalanceTest, NotLoggedInTimeLeftIsMinusOne) {
    logoff();
    EXPECT_EQ(wifi->timeLeft(), -1);
    EXPECT_EQ(wifi->getTimeLeftString(), std::nullopt);
    EXPECT_EQ(wifi->connectTime(), -1);
}

}  // namespace
