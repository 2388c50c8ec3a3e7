#include "Reachability.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "LoopSpin.h"
#include "RunLoop.h"
#include "Settings.h"

namespace {

using Status = net::Reachability::Status;

// A started watcher that records what it is told and on which thread.
struct Watcher {
    std::unique_ptr<net::Reachability> reachability;
    std::vector<Status> told;
    bool offMain = false;

    explicit Watcher(std::unique_ptr<net::Reachability> r) : reachability(std::move(r)) {
        std::string error;
        EXPECT_TRUE(reachability->startNotifier(
            [this](Status status) {
                offMain = offMain || !fnd::RunLoop::isMainThread();
                told.push_back(status);
            },
            error))
            << error;
    }
};

class ReachabilityTest : public ::testing::Test {
protected:
    void SetUp() override {
        fnd::RunLoop::main();
        // No such interface: the real Wi-Fi link is down.
        fnd::Settings::loadText(R"({"network": {"wifiInterface": "nowifi9"}})");
        net::Reachability::setStatusOverride(Status::NotReachable);
    }
    void TearDown() override { net::Reachability::setStatusOverride(std::nullopt); }
};

TEST_F(ReachabilityTest, WiFiIsTheConfiguredInterfaceUpWithAnAddress) {
    net::Reachability::setStatusOverride(std::nullopt);
    EXPECT_EQ(net::Reachability::forLocalWiFi()->currentStatus(), Status::NotReachable);

    // Loopback is always up with 127.0.0.1: named as the wireless interface it makes Wi-Fi.
    fnd::Settings::loadText(R"({"network": {"wifiInterface": "lo"}})");
    EXPECT_EQ(net::Reachability::forLocalWiFi()->currentStatus(), Status::ViaWiFi);
    EXPECT_EQ(net::Reachability::forInternet("www.example.com")->currentStatus(), Status::ViaWiFi);
}

TEST_F(ReachabilityTest, OverrideDecidesBothKinds) {
    auto local = net::Reachability::forLocalWiFi();
    auto internet = net::Reachability::forInternet("www.example.com");
    net::Reachability::setStatusOverride(Status::ViaWiFi);
    EXPECT_EQ(local->currentStatus(), Status::ViaWiFi);
    EXPECT_EQ(internet->currentStatus(), Status::ViaWiFi);
    net::Reachability::setStatusOverride(Status::ViaWWAN);
    EXPECT_EQ(local->currentStatus(), Status::NotReachable);
    EXPECT_EQ(internet->currentStatus(), Status::ViaWWAN);
}

TEST_F(ReachabilityTest, ChangesAreToldOnTheMainLoopNeverInsideTheCall) {
    Watcher local(net::Reachability::forLocalWiFi());
    Watcher internet(net::Reachability::forInternet("www.example.com"));

    net::Reachability::setStatusOverride(Status::ViaWiFi);
    EXPECT_TRUE(local.told.empty());
    ASSERT_TRUE(test_support::spinUntil([&] { return local.told.size() == 1 && internet.told.size() == 1; }));
    EXPECT_EQ(local.told.back(), Status::ViaWiFi);
    EXPECT_EQ(internet.told.back(), Status::ViaWiFi);

    net::Reachability::setStatusOverride(Status::ViaWWAN);
    ASSERT_TRUE(test_support::spinUntil([&] { return local.told.size() == 2 && internet.told.size() == 2; }));
    EXPECT_EQ(local.told.back(), Status::NotReachable);
    EXPECT_EQ(internet.told.back(), Status::ViaWWAN);
    EXPECT_FALSE(local.offMain || internet.offMain);
}

TEST_F(ReachabilityTest, OnlyChangesAreTold) {
    Watcher local(net::Reachability::forLocalWiFi());
    Watcher internet(net::Reachability::forInternet("www.example.com"));
    // The local Wi-Fi stays down; the internet goes from none to mobile.
    net::Reachability::setStatusOverride(Status::NotReachable);
    net::Reachability::setStatusOverride(Status::ViaWWAN);
    ASSERT_TRUE(test_support::spinUntil([&] { return internet.told.size() == 1; }));
    test_support::serveReady();
    EXPECT_TRUE(local.told.empty());
    EXPECT_EQ(internet.told, std::vector<Status>{Status::ViaWWAN});
}

TEST_F(ReachabilityTest, OverrideSetOnAnotherThreadIsToldOnMain) {
    Watcher internet(net::Reachability::forInternet("www.example.com"));
    std::thread([] { net::Reachability::setStatusOverride(Status::ViaWiFi); }).join();
    ASSERT_TRUE(test_support::spinUntil([&] { return internet.told.size() == 1; }));
    EXPECT_FALSE(internet.offMain);
}

TEST_F(ReachabilityTest, NothingIsToldAfterStopNotifier) {
    Watcher internet(net::Reachability::forInternet("www.example.com"));
    Watcher other(net::Reachability::forInternet("www.example.com"));
    net::Reachability::setStatusOverride(Status::ViaWiFi);
    // The change is already queued for both; only the stopped one must stay silent.
    internet.reachability->stopNotifier();
    ASSERT_TRUE(test_support::spinUntil([&] { return other.told.size() == 1; }));
    test_support::serveReady();
    EXPECT_TRUE(internet.told.empty());
}

}  // namespace
