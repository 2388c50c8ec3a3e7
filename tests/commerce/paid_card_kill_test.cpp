#include "PaidCardBooks.h"
#include "StoreKillChild.h"

#include "AccountConfigUtil.h"
#include "LoginAccountUtil.h"

#include "Paths.h"
#include "UserDefaults.h"

#include "PaymentQueue.h"

#include <gtest/gtest.h>

#include "ChildTest.h"
#include "KillAtStoreWrite.h"

#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

// A paid card's road killed at each of its store writes: the test binary runs itself as the child
// (the child side below, chosen by a gtest filter and the variables naming the road, the home and
// the write to be killed at), which walks the road on the parent's lab until it is killed with
// SIGKILL just before the rename that publishes that write; the parent then launches twice more on
// the same home and holds what is stored against the lab's books.
namespace {

using commerce_test::kPaidCardRoads;
using commerce_test::PaidCardRoad;

constexpr const char* kRoadVariable = "TIVORO_PAID_CARD_ROAD";
constexpr const char* kHomeVariable = "TIVORO_PAID_CARD_HOME";
constexpr const char* kKillVariable = "TIVORO_PAID_CARD_KILL_AT";
constexpr const char* kChildTest = "PaidCardKillChild.WalksTheRoadUntilKilled";
// Written by a child that walked its road to the end: the stores it wrote, one a line.
constexpr const char* kStoresWritten = "stores-written";

// The child side: on the home the parent names, walks the road the parent names and is killed at
// the write the parent names (0: at none; the stores written are then listed in the home).
class PaidCardKillChild : public commerce_test::StoreKillChild {
protected:
    PaidCardKillChild() : StoreKillChild(kHomeVariable) {}
};

TEST_F(PaidCardKillChild, WalksTheRoadUntilKilled) {
    const std::string road = std::getenv(kRoadVariable);
    const auto walked = std::find_if(std::begin(kPaidCardRoads), std::end(kPaidCardRoads),
                                     [&](const PaidCardRoad& known) { return road == known.name; });
    ASSERT_NE(walked, std::end(kPaidCardRoads)) << road;
    test_support::KillAtStoreWrite kill(std::atoi(std::getenv(kKillVariable)));
    walked->walk();
    std::ofstream listed(fnd::Paths::home() + "/" + kStoresWritten);
    for (const std::string& store : kill.writes())
        listed << std::filesystem::relative(store, fnd::Paths::home()).string() << "\n";
}

class PaidCardKillTest : public commerce_test::PaidCardBooksTest, public ::testing::WithParamInterface<PaidCardRoad> {
protected:
    void SetUp() override {
        PaidCardBooksTest::SetUp();
        useSettings({&payment}, [this](lab::DeploymentSettings& settings) {
            std::ofstream(home.path(commerce_test::kLabSettingsFile)) << settings.text();
        });
    }
    void TearDown() override {
        PaidCardBooksTest::TearDown();
        fnd::Paths::setHome(home.root());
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

    void expectNothingLostNorDoubled(std::size_t cardsBefore) {
        PaidCardBooksTest::expectNothingLostNorDoubled(GetParam(), cardsBefore, leftAPayment(GetParam(), cardsBefore));
    }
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

INSTANTIATE_TEST_SUITE_P(Roads, PaidCardKillTest, ::testing::ValuesIn(kPaidCardRoads),
                         [](const ::testing::TestParamInfo<PaidCardRoad>& info) { return std::string(info.param.name); });

}  // namespace
