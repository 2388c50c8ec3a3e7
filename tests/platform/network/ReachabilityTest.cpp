#include "Reachability.h"

#include <gtest/gtest.h>

#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <utility>
#include <vector>

#include "InterfaceStep.h"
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

// Moves the calling thread into a network namespace of its own, where loopback is down until
// brought up: as root, or else in a user namespace of its own (a process of one thread only).
bool enterOwnNetwork() {
    return ::unshare(CLONE_NEWNET) == 0 || ::unshare(CLONE_NEWUSER | CLONE_NEWNET) == 0;
}

// Whether this process may make one, tried in a child.
bool ownNetworkPossible() {
    const pid_t child = ::fork();
    if (child == 0) ::_exit(enterOwnNetwork() ? 0 : 1);
    int status = 0;
    return child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Brings loopback up, which the kernel tells route watchers (the link, then its address).
bool bringLoopbackUp() {
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    ifreq request{};
    std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
    bool up = ::ioctl(fd, SIOCGIFFLAGS, &request) == 0;
    request.ifr_flags = static_cast<short>(request.ifr_flags | IFF_UP);
    up = up && ::ioctl(fd, SIOCSIFFLAGS, &request) == 0;
    ::close(fd);
    return up;
}

// A step held over turns of the main loop (a login's) while the links change, in a network
// namespace of its own where loopback stands for the Wi-Fi link and is down until brought up: the
// exit status of the process that plays it, 0 when the handler, and everything asked under the
// step after it, hear the links as they are now.
int stepsHeldOpenHearTheChange() {
    if (!enterOwnNetwork()) return 2;
    net::Reachability::setStatusOverride(std::nullopt);
    fnd::Settings::loadText(R"({"network": {"wifiInterface": "lo"}})");
    const auto local = net::Reachability::forLocalWiFi();
    const net::InterfaceStep held;
    const Status before = local->currentStatus();
    std::vector<std::pair<Status, Status>> told;  // what the handler is told, and what it asks
    std::string error;
    if (!local->startNotifier([&](Status status) { told.emplace_back(status, local->currentStatus()); }, error))
        return 3;
    if (!bringLoopbackUp()) return 4;
    if (!test_support::spinUntil([&] { return !told.empty(); })) return 5;
    const Status after = local->currentStatus();
    local->stopNotifier();
    std::fprintf(stderr, "before %d, told %d, asked in the handler %d, after %d\n", static_cast<int>(before),
                 static_cast<int>(told.front().first), static_cast<int>(told.front().second), static_cast<int>(after));
    const bool heard = before == Status::NotReachable && told.front().first == Status::ViaWiFi &&
                       told.front().second == Status::ViaWiFi && after == Status::ViaWiFi;
    return heard ? 0 : 1;
}

TEST_F(ReachabilityTest, AChangeOfTheLinksReachesTheStepsHeldOpen) {
    if (!ownNetworkPossible()) GTEST_SKIP() << "this process may not have a network namespace of its own";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::exit(stepsHeldOpenHearTheChange()), ::testing::ExitedWithCode(0), "");
}

}  // namespace
