#include "HotspotTest.h"

#include "AccountConfigUtil.h"
#include "Clock.h"
#include "LoginAccountUtil.h"
#include "Paths.h"
#include "Settings.h"
#include "UserDefaults.h"

#include "DeploymentSettings.h"

#include "ChildTest.h"
#include "KillAtStoreWrite.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

// A process killed (SIGKILL) just before each store write of a first login, and of a logoff, is
// published, then started again on the same home, and its next start held against the lab's
// gateway: is the session still open there, can the program end it, and what does it tell the
// person? The test binary runs itself as the children (the child sides below, chosen by a gtest
// filter and the variables naming the shared home and the write to die at); the lab lives in the
// parent. The gateway tells devices apart by the home their program runs on, so both children of
// one home are one device.
namespace {

using hotspot_test::HotspotTest;

constexpr const char* kHomeVariable = "TIVORO_LOGIN_KILL_HOME";
constexpr const char* kKillVariable = "TIVORO_LOGIN_KILL_AT";
constexpr const char* kSettingsFile = "lab-settings.json";
// What a road's child that was not killed lists: the stores it wrote, in order.
constexpr const char* kWritesFile = "writes.txt";
// What the next start saw and did, for the parent to look at.
constexpr const char* kRestartFile = "restart.txt";
constexpr const char* kFirstLoginChild = "LoginKillChild.LogsOnForTheFirstTime";
constexpr const char* kLogoffChild = "LoginKillChild.LogsOnAndOff";
constexpr const char* kRestartChild = "LoginKillChild.StartsAgain";
constexpr const char* kOnlineText = "text:您已成功连接网络";
constexpr const char* kNoLogoffAlert = "alert:客户端登出失败，请到“设置”中将WiFi关闭来尝试断开网络，以免给您造成损失。";

std::string readText(const std::string& path) {
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

bool holds(const std::vector<std::string>& events, const std::string& event) {
    return std::find(events.begin(), events.end(), event) != events.end();
}

// The child sides: on the parent's home and lab, the device on the hotspot.
class LoginKillChild : public HotspotTest {
protected:
    void SetUp() override {
        const char* shared = std::getenv(kHomeVariable);
        if (shared == nullptr) GTEST_SKIP() << "runs only as a child of the kill tests";
        HotspotTest::SetUp();
        shared_ = shared;
        fnd::Settings::overlay(shared_ + "/" + kSettingsFile);
        fnd::Paths::setHome(shared_);
        fnd::UserDefaults::resetStandard();
        AccountConfigUtil::resetCache();
        LoginAccountUtil::resetCache();
    }

    // Runs `road` with the process killed at the store write the parent chose (none for 0); a
    // child that lives through it lists the stores the road wrote.
    void runKilled(const std::function<void()>& road) {
        const char* at = std::getenv(kKillVariable);
        ASSERT_NE(at, nullptr);
        const test_support::KillAtStoreWrite kill(std::atoi(at));
        road();
        std::ofstream listed(shared_ + "/" + kWritesFile);
        for (const std::string& store : kill.writes()) listed << store << "\n";
    }

    // A login, with its reports a second later.
    void logOn() {
        login();
        ASSERT_TRUE(wifi->connected());
        fnd::Clock::advance(1);
        drainMain();
    }

    std::string shared_;
};

TEST_F(LoginKillChild, LogsOnForTheFirstTime) {
    setAccount(kMobile, "bj", kPassword);
    start();
    runKilled([&] { logOn(); });
}

TEST_F(LoginKillChild, LogsOnAndOff) {
    setAccount(kMobile, "bj", kPassword);
    start();
    logOn();
    runKilled([&] {
        logoff();
        ASSERT_FALSE(wifi->connected());
    });
}

// The next start: the connection screen's set-up, the probe of an application becoming active (as
// its root controller starts it), then a tap on the dial while a login is up.
TEST_F(LoginKillChild, StartsAgain) {
    start();
    const std::size_t setUp = recorder.events.size();
    wifi->setCheckNetFailesTimes(wifi->isApConnected() && wifi->connected() ? 0 : 2);
    wifi->checkNetworkConnected();
    ASSERT_TRUE(spinUntil([&] { return recorder.events.size() > setUp; })) << "the probe was not answered";
    drainMain();
    std::ofstream record(shared_ + "/" + kRestartFile);
    for (const std::string& event : recorder.events) record << event << "\n";
    record << (wifi->connected() ? "connected" : "logged off") << "\n";
    recorder.clear();
    if (wifi->connected()) {
        logoff();
        drainMain();
    }
    for (const std::string& event : recorder.events) record << event << "\n";
}

// The parent: the lab, and a home of its own for each run of a road.
class LoginKillTest : public HotspotTest {
protected:
    // What the next start told the person until it had looked at the network, whether a login was
    // up then, and what a tap on the dial told while it was.
    struct Restart {
        std::vector<std::string> started;
        bool connected = false;
        std::vector<std::string> dialled;
    };

    // A fresh home named `name` with the lab's settings in it.
    std::string makeHome(const std::string& name) {
        const std::string made = home.root() + "/" + name;
        std::filesystem::create_directories(made);
        lab::DeploymentSettings settings;
        for (const lab::Fake* fake : std::initializer_list<const lab::Fake*>{&gateway, &balance, &statistics, &ownService})
            fake->addSettings(settings);
        std::ofstream(made + "/" + kSettingsFile) << settings.text();
        return made;
    }

    // Runs the child test `test` on `childHome` to its end; its wait status, or -1 when it did not
    // end in time.
    int runChild(const std::string& test, const std::string& childHome, int killAt) {
        test_support::ChildTest child(test,
                                      {{kHomeVariable, childHome},
                                       {"TIVOROWIFI_HOME", childHome},
                                       {kKillVariable, std::to_string(killAt)}},
                                      childHome + "/" + test + ".log");
        EXPECT_TRUE(child.started());
        if (!spinUntil([&] { return child.ended(); })) return -1;
        log_ = child.log();
        return child.status();
    }

    // The stores `road` writes, in order, from a run that lives through it.
    std::vector<std::string> writesOf(const std::string& road) {
        const std::string counted = makeHome("counted");
        const int status = runChild(road, counted, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << log_;
        gateway.setInternetOpen(false);
        return linesOf(readText(counted + "/" + kWritesFile));
    }

    // Runs `road` on a fresh home, killed at its `write`th store write; the home.
    std::string killAt(const std::string& road, int write) {
        const std::string killed = makeHome("killed-at-" + std::to_string(write));
        const int status = runChild(road, killed, write);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the child was not killed:\n" << log_;
        return killed;
    }

    Restart startAgain(const std::string& killed) {
        const int status = runChild(kRestartChild, killed, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << log_;
        Restart restart;
        std::vector<std::string>* part = &restart.started;
        for (const std::string& line : linesOf(readText(killed + "/" + kRestartFile))) {
            if (line == "connected" || line == "logged off") {
                restart.connected = line == "connected";
                part = &restart.dialled;
            } else {
                part->push_back(line);
            }
        }
        return restart;
    }

    std::string log_;
};

// The gateway holds the session from its answer on. Killed before the first write, the next start
// finds the internet open with nothing stored: the login shows as up, and the tap on the dial, with
// no logoff address to go to, tells the person to leave the Wi-Fi; once a write of the login was
// published, the next start has what a logoff needs and ends the session at the tap on the dial.
TEST_F(LoginKillTest, AFirstLoginKilledAtAnyWriteIsEndedByTheNextStartOrItsLogoffSendsThePersonToTheWifiSettings) {
    const std::vector<std::string> writes = writesOf(kFirstLoginChild);
    ASSERT_FALSE(writes.empty());
    for (int write = 1; write <= static_cast<int>(writes.size()); ++write) {
        SCOPED_TRACE("killed at write " + std::to_string(write) + ", of " + writes[write - 1]);
        const std::string killed = killAt(kFirstLoginChild, write);
        ASSERT_TRUE(gateway.internetOpen()) << "the gateway took no login";

        const Restart restart = startAgain(killed);
        EXPECT_TRUE(restart.connected);
        if (gateway.internetOpen()) {
            EXPECT_TRUE(holds(restart.started, kOnlineText));
            EXPECT_TRUE(holds(restart.dialled, kNoLogoffAlert)) << "a session the program cannot end, not told";
        } else {
            EXPECT_TRUE(holds(restart.dialled, "text:您已成功断开网络"));
        }
        if (write > 1) {
            EXPECT_FALSE(gateway.internetOpen()) << "a published login the next start could not end";
        }
        gateway.setInternetOpen(false);
    }
}

// The gateway ended the session before the first write. Once a write of the logoff was published,
// the next start finds no login; killed before the first, it finds the stored login, whose first
// probe ends it. Either way it ends logged off, without a tap.
TEST_F(LoginKillTest, ALogoffKilledAtAnyWriteLeavesTheNextStartLoggedOff) {
    const std::vector<std::string> writes = writesOf(kLogoffChild);
    ASSERT_FALSE(writes.empty());
    for (int write = 1; write <= static_cast<int>(writes.size()); ++write) {
        SCOPED_TRACE("killed at write " + std::to_string(write) + ", of " + writes[write - 1]);
        const std::string killed = killAt(kLogoffChild, write);
        ASSERT_FALSE(gateway.internetOpen()) << "the gateway did not end the session";

        const Restart restart = startAgain(killed);
        EXPECT_FALSE(gateway.internetOpen());
        EXPECT_FALSE(restart.connected) << "a login the gateway ended up after the first probe";
        if (write > 1) {
            EXPECT_FALSE(holds(restart.started, "login:1")) << "a login the gateway ended shown as up";
            EXPECT_FALSE(holds(restart.started, kOnlineText));
        }
    }
}

}  // namespace
