#include "InterfaceStep.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <thread>

#include "CaptiveNetwork.h"
#include "Console.h"
#include "InterfaceReads.h"
#include "Interfaces.h"
#include "Reachability.h"
#include "Settings.h"

namespace {

using test_support::InterfaceReads;
using Status = net::Reachability::Status;

// Loopback stands for the Wi-Fi interface: it is up with an address and counts its traffic.
class InterfaceStepTest : public ::testing::Test {
protected:
    void SetUp() override {
        fnd::Settings::loadText(R"({"network": {"wifiInterface": "lo"}})");
        net::CaptiveNetwork::shared().clearSSIDOverride();
    }
    void TearDown() override {
        net::CaptiveNetwork::shared().clearSSIDOverride();
        net::Reachability::setStatusOverride(std::nullopt);
        net::Interfaces::setFactsOverride(std::nullopt);
    }

    // Every kind of question a step asks, twice.
    static void askEverythingTwice() {
        for (int i = 0; i < 2; ++i) {
            EXPECT_EQ(net::Interfaces::facts("en0").ipv4, "127.0.0.1");
            EXPECT_EQ(net::Reachability::forLocalWiFi()->currentStatus(), Status::ViaWiFi);
            // Loopback is no wireless interface: no network.
            EXPECT_FALSE(net::CaptiveNetwork::shared().currentNetworkInfo("en0"));
        }
    }

    // Loopback's received-byte counter.
    static std::uint32_t received() { return net::Interfaces::facts("en0").receivedBytes; }

    // Sends a datagram through loopback, which counts it as received.
    static void sendThroughLoopback() {
        const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        ASSERT_GE(fd, 0);
        sockaddr_in discard{};
        discard.sin_family = AF_INET;
        discard.sin_port = htons(9);
        discard.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        const char bytes[512] = {};
        EXPECT_EQ(::sendto(fd, bytes, sizeof bytes, 0, reinterpret_cast<const sockaddr*>(&discard), sizeof discard),
                  static_cast<ssize_t>(sizeof bytes));
        ::close(fd);
    }
};

TEST_F(InterfaceStepTest, AStepReadsTheListAndTheAssociationOnceWhereEachQuestionReadsWithoutOne) {
    InterfaceReads reads;
    askEverythingTwice();
    EXPECT_EQ(reads.lists(), 4);
    EXPECT_EQ(reads.networks(), 2);

    reads.reset();
    {
        const net::InterfaceStep step;
        askEverythingTwice();
        EXPECT_EQ(reads.lists(), 1);
        EXPECT_EQ(reads.networks(), 1);
    }
    // Once the step is closed, questions read the system again.
    askEverythingTwice();
    EXPECT_EQ(reads.lists(), 5);
    EXPECT_EQ(reads.networks(), 3);
}

TEST_F(InterfaceStepTest, ANewStepReadsAfreshAndTheStepBeforeItAnswersAgainOnceItCloses) {
    const net::InterfaceStep launch;
    const std::uint32_t atLaunch = received();
    sendThroughLoopback();
    EXPECT_EQ(received(), atLaunch);

    InterfaceReads reads;
    std::optional<net::InterfaceStep> login(std::in_place);
    const std::uint32_t atLogin = received();
    EXPECT_NE(atLogin, atLaunch);
    EXPECT_EQ(reads.lists(), 1);

    login.reset();
    EXPECT_EQ(received(), atLaunch);
    EXPECT_EQ(reads.lists(), 1);
}

TEST_F(InterfaceStepTest, QuestionsOfOtherThreadsReadTheSystem) {
    const net::InterfaceStep step;
    askEverythingTwice();
    InterfaceReads reads;
    std::thread other([] { askEverythingTwice(); });
    other.join();
    EXPECT_EQ(reads.lists(), 4);
    EXPECT_EQ(reads.networks(), 2);
}

TEST_F(InterfaceStepTest, OverridesAnswerInsideAStepAtOnceAndReadNothing) {
    const net::InterfaceStep step;
    askEverythingTwice();
    InterfaceReads reads;

    net::CaptiveNetwork::shared().setSSIDOverride("Velantra");
    EXPECT_EQ(net::CaptiveNetwork::shared().currentNetworkInfo("en0")->ssid, "Velantra");
    net::Reachability::setStatusOverride(Status::NotReachable);
    EXPECT_EQ(net::Reachability::forLocalWiFi()->currentStatus(), Status::NotReachable);
    net::InterfaceFacts facts;
    facts.ipv4 = "10.1.2.3";
    net::Interfaces::setFactsOverride(facts);
    EXPECT_EQ(net::Interfaces::facts("en0").ipv4, "10.1.2.3");
    EXPECT_EQ(reads.lists() + reads.networks(), 0);

    // Lifted, the overrides give way to the step's reading.
    net::CaptiveNetwork::shared().clearSSIDOverride();
    net::Reachability::setStatusOverride(std::nullopt);
    net::Interfaces::setFactsOverride(std::nullopt);
    askEverythingTwice();
    EXPECT_EQ(reads.lists() + reads.networks(), 0);
}

// A step answers on the thread that opened it: closed on another, it would stay open there for ever.
// (The console shows on the terminal here, where the death test reads the reason.)
TEST_F(InterfaceStepTest, AStepClosedOnAnotherThreadIsAFault) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            fnd::Console::showOnTerminal(true);
            auto step = std::make_unique<net::InterfaceStep>();
            std::thread([&step] { step.reset(); }).join();
        },
        "closed on another thread");
}

// Steps open on any thread drop their readings at a change of the links; their next questions
// read afresh.
TEST_F(InterfaceStepTest, AChangeOfTheLinksDropsTheReadingOfEveryOpenStep) {
    const net::InterfaceStep outer;
    const std::uint32_t atOuter = received();
    std::optional<net::InterfaceStep> inner(std::in_place);
    const std::uint32_t atInner = received();
    InterfaceReads reads;
    sendThroughLoopback();
    std::thread([] { net::InterfaceStep::linksChanged(); }).join();
    EXPECT_NE(received(), atInner);
    EXPECT_EQ(reads.lists(), 1);
    EXPECT_NE(received(), atInner);
    EXPECT_EQ(reads.lists(), 1) << "read once after the change";
    inner.reset();
    EXPECT_NE(received(), atOuter) << "the step outside read afresh too";
    EXPECT_EQ(reads.lists(), 2);
}

}  // namespace
