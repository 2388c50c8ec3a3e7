#include "HotspotTest.h"

#include "Application.h"
#include "Clock.h"
#include "Keychain.h"
#include "KeyedArchive.h"
#include "PropertyList.h"
#include "Reachability.h"
#include "UserDefaults.h"

#include "HotspotGatewayPages.h"

#include <gtest/gtest.h>

namespace {

using hotspot_test::HotspotTest;
using Pages = lab::HotspotGatewayPages;

constexpr const char* kLeaving = "text:正在断开网络，请稍候...";
constexpr const char* kLeft = "text:您已成功断开网络";
constexpr const char* kLogoffFailed = "text:断开网络失败,可尝试手动关闭WiFi";
constexpr const char* kNoLogoffAlert = "alert:客户端登出失败，请到“设置”中将WiFi关闭来尝试断开网络，以免给您造成损失。";
constexpr const char* kUnconfirmedAlert =
    "proceed:网络异常，无法正常断开网络。请到“设置”中将WiFi关闭来尝试断开网络，以免给您造成损失。";

// A login is up on the lab gateway (reports of the login already sent).
class LogoffTest : public HotspotTest {
protected:
    void SetUp() override {
        HotspotTest::SetUp();
        gateway.addAccount(kMobileLogin, kPassword);
        setAccount(kMobile, "bj", kPassword);
        start();
        login();
        ASSERT_TRUE(wifi->connected());
        fnd::Clock::advance(1);
        ASSERT_TRUE(spinUntil([&] { return statistics.client().requestCount() == 1; }));
        recorder.clear();
    }

    std::size_t logoffRequests() const {
        std::size_t count = 0;
        for (const auto& request : gateway.server().requests()) count += request.path == lab::HotspotGateway::kLogoffPath;
        return count;
    }

    void enqueueLogoff(lab::Answer answer) {
        gateway.server().enqueue("GET", lab::HotspotGateway::kLogoffPath, std::move(answer));
    }

    // Starts a logoff whose first `silent` attempts the gateway leaves unanswered, ends each of them
    // with the 30-second time-out and waits until the logoff has ended. Virtual time moves only once
    // the `reports` reports sent so far have arrived, so that no time-out ends them on their way.
    void logoffThroughTimeouts(std::size_t silent, std::size_t reports) {
        for (std::size_t i = 0; i < silent; ++i) enqueueLogoff(lab::Answer::hang());
        wifi->doLogoutAsyn();
        ASSERT_TRUE(spinUntil([&] {
            return statistics.client().requestCount() == reports && statistics.operatorService().requestCount() == reports;
        }));
        for (std::size_t attempt = 1; attempt <= silent; ++attempt) {
            ASSERT_TRUE(spinUntil([&] { return logoffRequests() == attempt; }));
            fnd::Clock::advance(30);
        }
        ASSERT_TRUE(spinUntil([&] { return !wifi->isActived(); }));
    }
};

TEST_F(LogoffTest, RetriesTwiceOnTransportFailuresAndReportsOnce) {
    logoffThroughTimeouts(2, 2);
    EXPECT_EQ(logoffRequests(), 3u);
    EXPECT_EQ(recorder.count(kLeaving), 3);
    EXPECT_EQ(recorder.only("text:").back(), "您已成功断开网络");
    EXPECT_FALSE(wifi->connected());
    ASSERT_TRUE(spinUntil([&] { return statistics.client().requestCount() == 2; }));
    drainMain();
    EXPECT_EQ(statistics.client().requestCount(), 2u);
    EXPECT_EQ(statistics.operatorService().requestCount(), 2u);
    gateway.server().release();
}

TEST_F(LogoffTest, ThirdTransportFailureShowsTheProceedAlertAndKeepsTheLogin) {
    logoffThroughTimeouts(3, 2);
    EXPECT_EQ(logoffRequests(), 3u);
    EXPECT_EQ(std::vector<std::string>(recorder.events.end() - 3, recorder.events.end()),
              (std::vector<std::string>{kUnconfirmedAlert, "dial:on", kLogoffFailed}));
    EXPECT_TRUE(wifi->connected());
    EXPECT_TRUE(fnd::PropertyList::readFile(statePath())->contains("LastDate"));
    EXPECT_EQ(ui::Application::sharedApplication().scheduledLocalNotifications().size(), 1u);

    // The counter started over: the next logoff reports again and succeeds.
    gateway.server().release();
    logoff();
    EXPECT_FALSE(wifi->connected());
    ASSERT_TRUE(spinUntil([&] { return statistics.client().requestCount() == 3; }));
}

TEST_F(LogoffTest, RepliesDecideByTheirWisprBlock) {
    struct Case {
        const char* name;
        lab::Answer answer;
        bool loggedOff;
        std::vector<std::string> tail;
    };
    const std::vector<Case> cases = {
        {"logoff reply 150", lab::Answer::make(200, Pages::logoffReply(150)), true, {kLeft, "look:24", "face:connect", "dial:on"}},
        {"logoff reply 151", lab::Answer::make(200, Pages::logoffReply(151)), false, {kUnconfirmedAlert, "dial:on", kLogoffFailed}},
        {"authentication reply 50", lab::Answer::make(200, Pages::authenticationReply(50, {})), true,
         {kLeft, "look:24", "face:connect", "dial:on"}},
        {"authentication reply 100", lab::Answer::make(200, Pages::authenticationReply(100, {})), false,
         {kUnconfirmedAlert, "dial:on", kLogoffFailed}},
        {"redirect message 100", lab::Answer::make(200, Pages::redirect(gateway.loginUrl())), true,
         {kLeft, "look:24", "face:connect", "dial:on"}},
        {"page without block", lab::Answer::make(200, Pages::plain("bye")), false,
         {kUnconfirmedAlert, "dial:on", kLogoffFailed}},
        {"server error", lab::Answer::make(500, Pages::logoffReply(150)), false,
         {kNoLogoffAlert, "dial:on", kLogoffFailed}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (!wifi->connected()) {
            login();
            ASSERT_TRUE(wifi->connected());
        }
        enqueueLogoff(c.answer);
        recorder.clear();
        logoff();
        EXPECT_EQ(wifi->connected(), !c.loggedOff);
        ASSERT_GE(recorder.events.size(), c.tail.size());
        EXPECT_EQ(std::vector<std::string>(recorder.events.end() - c.tail.size(), recorder.events.end()), c.tail);
    }
}

TEST_F(LogoffTest, FollowsTheReplyPageRedirectsToTheConfirmation) {
    enqueueLogoff(lab::Answer::make(200, Pages::metaRefresh(gateway.logoffReplyUrl())));
    logoff();
    EXPECT_FALSE(wifi->connected());
    EXPECT_EQ(gateway.server().requests().back().path, lab::HotspotGateway::kLogoffReplyPath);
    EXPECT_EQ(gateway.server().requests().back().header("User-Agent"), "CDMA+WLAN");

    login();
    enqueueLogoff(lab::Answer::make(200, Pages::scriptRedirect(gateway.logoffReplyUrl())));
    logoff();
    EXPECT_FALSE(wifi->connected());
}

TEST_F(LogoffTest, ARedirectLoopEndsAsAReplyWithoutBlock) {
    // Every page the gateway serves sends the client back to the logoff reply address.
    enqueueLogoff(lab::Answer::make(200, Pages::metaRefresh(gateway.logoffReplyUrl())));
    for (int i = 0; i < 200; ++i)
        gateway.server().enqueue("GET", lab::HotspotGateway::kLogoffReplyPath,
                                 lab::Answer::make(200, Pages::metaRefresh(gateway.logoffReplyUrl())));
    logoff();
    EXPECT_TRUE(wifi->connected());
    EXPECT_EQ(std::vector<std::string>(recorder.events.end() - 3, recorder.events.end()),
              (std::vector<std::string>{kUnconfirmedAlert, "dial:on", kLogoffFailed}));
    EXPECT_LE(gateway.server().requestCount(), 2u + 1u + 10u * 11u);
}

TEST_F(LogoffTest, FindsTheAddressInTheDefaultsThenTheKeychain) {
    for (const bool inDefaults : {true, false}) {
        SCOPED_TRACE(inDefaults ? "defaults" : "keychain");
        if (!wifi->connected()) login();
        const std::string target = "/wispr/logoff?session=" + std::to_string(gateway.sessions());
        wifi->setLogoffUrl(std::nullopt);
        if (!inDefaults) fnd::UserDefaults::standardUserDefaults().removeObjectForKey("lastLogoffURL");
        logoff();
        EXPECT_FALSE(wifi->connected());
        EXPECT_EQ(gateway.server().requests().back().target, target);
    }
}

TEST_F(LogoffTest, WithoutAnyAddressItAlertsAndLetsOneProbeDecide) {
    wifi->setLogoffUrl(std::nullopt);
    fnd::UserDefaults::standardUserDefaults().removeObjectForKey("lastLogoffURL");
    ASSERT_EQ(sec::Keychain().deleteItem({"com.tivoro.url", "com.tivoro.url", "", "", ""}), sec::KeychainStatus::success);
    const std::size_t before = gateway.server().requestCount();
    // The gateway shows its portal page again: the single probe ends the login.
    gateway.setInternetOpen(false);
    wifi->doLogoutAsyn();
    EXPECT_EQ(recorder.events, (std::vector<std::string>{"dial:off", kNoLogoffAlert, "dial:on"}));
    EXPECT_FALSE(wifi->isActived());
    ASSERT_TRUE(spinUntil([&] { return gateway.server().requestCount() == before + 1; }));
    EXPECT_EQ(gateway.server().requests().back().path, "/ppp.png");
    ASSERT_TRUE(spinUntil([&] { return recorder.count("login:2") == 1; }));
    EXPECT_EQ(statistics.client().requestCount(), 1u);
}

// The connectivity watch on the hotspot, logged in.
class WatchTest : public LogoffTest {};

TEST_F(WatchTest, OpenInternetConfirmsTheLogin) {
    wifi->setCheckNetFailesTimes(1);
    wifi->checkNetworkConnected();
    ASSERT_TRUE(spinUntil([&] { return recorder.count("banner") == 1; }));
    EXPECT_EQ(recorder.events, (std::vector<std::string>{"banner", "wifi:11", "login:1"}));
    EXPECT_EQ(wifi->checkNetFailesTimes(), 0);
}

TEST_F(WatchTest, ThirdFailureInARowEndsTheLogin) {
    wifi->setCheckNetFailesTimes(0);
    for (int i = 0; i < 2; ++i) {
        gateway.server().enqueue("GET", "/ppp.png", lab::Answer::make(503, "busy"));
        const std::size_t before = gateway.server().requestCount();
        wifi->checkNetworkConnected();
        ASSERT_TRUE(spinUntil([&] { return gateway.server().requestCount() == before + 1; }));
        ASSERT_TRUE(spinUntil([&] { return wifi->checkNetFailesTimes() == i + 1; }));
    }
    EXPECT_TRUE(recorder.events.empty());
    gateway.server().enqueue("GET", "/ppp.png", lab::Answer::make(302, ""));
    wifi->checkNetworkConnected();
    ASSERT_TRUE(spinUntil([&] { return recorder.count("login:2") == 1; }));
    EXPECT_EQ(recorder.events, (std::vector<std::string>{"login:2"}));
    EXPECT_EQ(wifi->checkNetFailesTimes(), 0);
}

TEST_F(WatchTest, APortalPageEndsTheLoginUnlessTwoFailuresCameBefore) {
    gateway.setInternetOpen(false);
    wifi->setCheckNetFailesTimes(0);
    wifi->checkNetworkConnected();
    ASSERT_TRUE(spinUntil([&] { return !wifi->connected(); }));
    drainMain();
    EXPECT_EQ(recorder.only("text:").back(), "当前网络较差,网络已断开,请重新连接");
    EXPECT_EQ(recorder.events.front(), "wifi:11");
    EXPECT_EQ(recorder.events.back(), "look:25");
    EXPECT_EQ(recorder.count("face:connect"), 1);
    EXPECT_FALSE(fnd::PropertyList::readFile(statePath())->contains("LastDate"));
    EXPECT_TRUE(ui::Application::sharedApplication().scheduledLocalNotifications().empty());

    // Not logged in, the portal page only says the hotspot is ready.
    recorder.clear();
    wifi->setCheckNetFailesTimes(0);
    wifi->checkNetworkConnected();
    ASSERT_TRUE(spinUntil([&] { return recorder.count("look:22") == 1; }));
    EXPECT_EQ(recorder.events,
              (std::vector<std::string>{"wifi:11", "text:已连接Velantra热点，请“点击上网”。", "look:22"}));
}

TEST_F(WatchTest, WithTheCounterAtTwoTheFirstFailureDecides) {
    wifi->setCheckNetFailesTimes(2);
    gateway.server().enqueue("GET", "/ppp.png", lab::Answer::make(200, Pages::redirect(gateway.loginUrl())));
    wifi->checkNetworkConnected();
    ASSERT_TRUE(spinUntil([&] { return recorder.count("login:2") == 1; }));
    EXPECT_EQ(recorder.events, (std::vector<std::string>{"login:2"}));
    // The login state report goes to the screen, which resets the login itself.
    EXPECT_TRUE(wifi->connected());
}

TEST_F(WatchTest, TransportFailuresAreRetriedAtOnceAndTheThirdEndsTheLogin) {
    wifi->setCheckNetFailesTimes(0);
    for (int i = 0; i < 3; ++i) gateway.server().enqueue("GET", "/ppp.png", lab::Answer::hang());
    const std::size_t before = gateway.server().requestCount();
    wifi->checkNetworkConnected();
    for (std::size_t attempt = 1; attempt <= 3; ++attempt) {
        // Each retry goes out at once, without waiting for a tick.
        ASSERT_TRUE(spinUntil([&] { return gateway.server().requestCount() == before + attempt; }));
        EXPECT_TRUE(recorder.events.empty());
        fnd::Clock::advance(15);
    }
    ASSERT_TRUE(spinUntil([&] { return recorder.count("login:2") == 1; }));
    EXPECT_EQ(recorder.events, (std::vector<std::string>{"login:2"}));
    EXPECT_EQ(wifi->checkNetFailesTimes(), 0);

    // With the counter at 2 the first time-out decides.
    recorder.clear();
    wifi->setCheckNetFailesTimes(2);
    gateway.server().enqueue("GET", "/ppp.png", lab::Answer::hang());
    wifi->checkNetworkConnected();
    ASSERT_TRUE(spinUntil([&] { return gateway.server().requestCount() == before + 4; }));
    fnd::Clock::advance(15);
    ASSERT_TRUE(spinUntil([&] { return recorder.count("login:2") == 1; }));
    gateway.server().release();
}

TEST_F(WatchTest, ProbesOnlyWithInternetThroughTheWifiAndHearsTheLinkGo) {
    using Status = net::Reachability::Status;
    const std::size_t before = gateway.server().requestCount();
    // Only the mobile network: the link change says nothing on the hotspot, and no probe goes out.
    net::Reachability::setStatusOverride(Status::ViaWWAN);
    drainMain();
    wifi->checkNetworkConnected();
    drainMain();
    EXPECT_EQ(gateway.server().requestCount(), before);
    EXPECT_TRUE(recorder.events.empty());

    // The Wi-Fi link goes: logged out at once.
    net::Reachability::setStatusOverride(Status::ViaWiFi);
    drainMain();
    net::Reachability::setStatusOverride(Status::NotReachable);
    drainMain();
    EXPECT_EQ(recorder.events, (std::vector<std::string>{"text:请在“设置－WiFi”中打开并连接Velantra热点", "login:2",
                                                         "look:25"}));
    EXPECT_EQ(gateway.server().requestCount(), before);

    // Back on Wi-Fi away from the hotspot, one probe decides.
    recorder.clear();
    setSSID("CoffeeShop");
    net::Reachability::setStatusOverride(Status::ViaWiFi);
    ASSERT_TRUE(spinUntil([&] { return recorder.count("look:24") == 1; }));
    EXPECT_GT(gateway.server().requestCount(), before);
    EXPECT_EQ(std::vector<std::string>(recorder.events.begin(), recorder.events.begin() + 3),
              (std::vector<std::string>{"banner", "login:2", "look:24"}));
}

TEST_F(WatchTest, AProbeRunningWhenALogoffStartsIsIgnored) {
    gateway.server().enqueue("GET", "/ppp.png", lab::Answer::make(200, Pages::redirect(gateway.loginUrl())).heldUntilRelease());
    wifi->setCheckNetFailesTimes(0);
    wifi->checkNetworkConnected();
    ASSERT_TRUE(spinUntil([&] { return gateway.server().requests().back().path == "/ppp.png"; }));
    logoff();
    ASSERT_FALSE(wifi->connected());
    recorder.clear();
    gateway.server().release();
    // Once the held answer has been handled a new probe may start; it is left unanswered.
    gateway.server().enqueue("GET", "/ppp.png", lab::Answer::hang());
    const std::size_t before = gateway.server().requestCount();
    ASSERT_TRUE(spinUntil([&] {
        wifi->checkNetworkConnected();
        return gateway.server().requestCount() > before;
    }));
    EXPECT_TRUE(recorder.events.empty());
    gateway.server().release();
}

TEST_F(WatchTest, OffTheHotspotAnOpenInternetMeansAnotherNetwork) {
    setSSID("CoffeeShop");
    wifi->checkNetworkConnected();
    ASSERT_TRUE(spinUntil([&] { return recorder.count("look:24") == 1; }));
    EXPECT_EQ(recorder.events, (std::vector<std::string>{"banner", "login:2", "look:24"}));

    recorder.clear();
    gateway.server().enqueue("GET", "/ppp.png", lab::Answer::make(500, ""));
    wifi->checkNetworkConnected();
    ASSERT_TRUE(spinUntil([&] { return recorder.count("look:25") == 1; }));
    EXPECT_EQ(recorder.events, (std::vector<std::string>{"login:2", "look:25"}));
}

TEST_F(WatchTest, AProbeOnTheHotspotRestoresALoginThatWasForgotten) {
    wifi->resetVelantraWifiState();
    ASSERT_FALSE(wifi->connected());
    fnd::UserDefaults::standardUserDefaults().removeObjectForKey("lastLogintime");
    wifi->checkNetworkConnected();
    ASSERT_TRUE(spinUntil([&] { return wifi->connected(); }));
    EXPECT_EQ(recorder.events, (std::vector<std::string>{"banner", "text:您已成功连接网络", "look:24", "login:1",
                                                         "face:disconnect", "dial:on"}));
    EXPECT_EQ(wifi->connectTime(), 0);
    drainMain();
    EXPECT_TRUE(balance.accountsAsked().empty());
}

}  // namespace
