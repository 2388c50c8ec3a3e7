#include "HotspotTest.h"

#include "AccountConfigUtil.h"
#include "Application.h"
#include "CaptiveNetwork.h"
#include "Clock.h"
#include "FileUtil.h"
#include "InterfaceReads.h"
#include "KeyedArchive.h"
#include "Keychain.h"
#include "KitStarts.h"
#include "NotificationCenter.h"
#include "PercentEncoding.h"
#include "PropertyList.h"
#include "UserDefaults.h"

#include "HotspotGatewayPages.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

namespace {

using hotspot_test::HotspotTest;
using Pages = lab::HotspotGatewayPages;
using Entry = lab::HotspotGateway::PortalEntry;

constexpr const char* kFound = "text:正在查找网络认证入口...";

std::string timeoutText(const std::string& code) {
    return "连接超时或热点维护中,请稍后重试" + code;
}

// The login road against the lab gateway, with the device on the hotspot and a mobile account.
class LoginRoadTest : public HotspotTest {
protected:
    void SetUp() override {
        HotspotTest::SetUp();
        gateway.addAccount(kMobileLogin, kPassword);
        setAccount(kMobile, "bj", kPassword);
        start();
        recorder.clear();
    }

    std::string expectedBody() const {
        return std::string("button=Login&UserName=13301234567%40cdma.bj.corvanta.example&Password=Pw9%21x%26%3Dy") +
               "&FNAME=0&OriginatingServer=" + fnd::PercentEncoding::encode(gateway.originatingServer());
    }

    std::vector<lab::RecordedRequest> logins() const {
        std::vector<lab::RecordedRequest> found;
        for (const auto& request : gateway.server().requests()) {
            if (request.path == lab::HotspotGateway::kLoginPath) found.push_back(request);
        }
        return found;
    }

    // Plays a refusal with `code` and returns the texts and the account prompts it caused.
    void refuse(int code) {
        gateway.server().enqueue("POST", lab::HotspotGateway::kLoginPath,
                                 lab::Answer::make(200, Pages::authenticationReply(code, {}), "text/html"));
        login();
    }
};

TEST_F(LoginRoadTest, WholeRoadFromProbeToLogoff) {
    login();

    // The callbacks in the order of the road; the screen answers login state 1 with its own text.
    EXPECT_EQ(recorder.events,
              (std::vector<std::string>{kFound, "look:22", "dial:off", "text:正在连接...", "look:22", "login:1",
                                        "face:disconnect", "dial:on"}));
    const auto requests = gateway.server().requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].method + " " + requests[0].path, "GET /ppp.png");
    EXPECT_EQ(requests[0].header("User-Agent"), "CDMA+WLAN");
    EXPECT_EQ(requests[1].method + " " + requests[1].path, "POST /wispr/login");
    EXPECT_EQ(requests[1].body, expectedBody());
    EXPECT_EQ(requests[1].header("Content-Type"), "application/x-www-form-urlencoded");
    EXPECT_EQ(requests[1].header("Content-Length"), std::to_string(expectedBody().size()));
    EXPECT_TRUE(gateway.loginProblems().empty());
    EXPECT_EQ(net::CaptiveNetwork::shared().portalsMarkedOnline().back(), "en0");

    // Logged in: time, logoff address, account, stored state, defaults, keychain, trust list.
    const std::string logoffUrl = gateway.logoffUrl() + "?session=1";
    EXPECT_TRUE(wifi->connected());
    EXPECT_EQ(wifi->connectTime(), 0);
    EXPECT_EQ(wifi->logoffUrl(), logoffUrl);
    EXPECT_EQ(wifi->username(), kMobile);
    EXPECT_EQ(wifi->password(), kPassword);
    EXPECT_EQ(wifi->getLoginPasswordString(), kPassword);
    EXPECT_EQ(fnd::PropertyList::readFile(statePath()),
              fnd::Value::dictionary({{"OffURL", logoffUrl},
                                      {"UserName", kMobile},
                                      {"LastDate", static_cast<std::int64_t>(kStart)},
                                      {"InBytes", 0},
                                      {"OutBytes", 0}}));
    auto& defaults = fnd::UserDefaults::standardUserDefaults();
    EXPECT_EQ(defaults.stringForKey("lastLogoffURL"), logoffUrl);
    EXPECT_FALSE(defaults.hasKey("lastPassword"));
    const auto item = sec::Keychain().copy({"com.tivoro.url", "com.tivoro.url", "", "", ""});
    ASSERT_EQ(item.status, sec::KeychainStatus::success);
    EXPECT_EQ(fnd::KeyedArchive::unarchiveObject(std::string(item.data.begin(), item.data.end())),
              fnd::Value::dictionary({{"com.tivoro.skarventwifi.defaultloginurl", logoffUrl}}));
    EXPECT_EQ(FileUtil::getTrustConfig(), fnd::Value::array({kMobile}));

    // The kits start at once, the reminder is scheduled, the reports follow one second later.
    EXPECT_EQ(kits::KitStarts::entries(),
              (std::vector<kits::KitStarts::Entry>{{"offerwall", {"0123456789abcdef", "fedcba9876543210"}},
                                                   {"adsession", {"20140306-5a1f-4c2e-9b7d-0e3c8f6a2d41"}}}));
    const auto reminders = ui::Application::sharedApplication().scheduledLocalNotifications();
    ASSERT_EQ(reminders.size(), 1u);
    EXPECT_EQ(reminders[0].fireDate(), kStart + 1800);
    EXPECT_EQ(reminders[0].alertBody(), "SkarventWiFi客户端提醒您，您距上次成功登录已有30分钟");
    EXPECT_EQ(reminders[0].alertAction(), "打开");
    EXPECT_EQ(reminders[0].applicationIconBadgeNumber(), 1);
    drainMain();
    EXPECT_EQ(statistics.client().requestCount(), 0u);
    fnd::Clock::advance(1);
    ASSERT_TRUE(spinUntil([&] {
        return statistics.client().requestCount() == 1 && statistics.operatorService().requestCount() == 1;
    }));
    EXPECT_NE(statistics.client().requests()[0].query.find("op=login&account=13301234567%40cdma.bj.corvanta.example"),
              std::string::npos);
    EXPECT_EQ(defaults.stringForKey("lastAccount"), kMobile);
    EXPECT_EQ(defaults.stringForKey("lastLogintime"), std::to_string(static_cast<long>(kStart)));

    // Logoff.
    int accountChanges = 0;
    const auto token = fnd::NotificationCenter::defaultCenter().addObserver(
        this, "accountConfig", nullptr, [&](const fnd::Notification&) { ++accountChanges; });
    fnd::Clock::advance(60);
    recorder.clear();
    logoff();
    fnd::NotificationCenter::defaultCenter().removeObserver(token);

    EXPECT_EQ(recorder.events,
              (std::vector<std::string>{"dial:off", "text:正在断开网络，请稍候...", "look:22", "text:您已成功断开网络",
                                        "look:24", "face:connect", "dial:on"}));
    EXPECT_EQ(gateway.server().requests().back().target, "/wispr/logoff?session=1");
    EXPECT_FALSE(gateway.internetOpen());
    EXPECT_FALSE(wifi->connected());
    EXPECT_EQ(wifi->username(), std::nullopt);
    EXPECT_EQ(wifi->logoffUrl(), std::nullopt);
    EXPECT_EQ(wifi->getLoginPasswordString(), std::nullopt);
    EXPECT_EQ(fnd::PropertyList::readFile(statePath()), fnd::Value::dictionary());
    EXPECT_TRUE(ui::Application::sharedApplication().scheduledLocalNotifications().empty());
    EXPECT_EQ(accountChanges, 1);
    for (const char* removed : {"lastAccount", "lastDuration", "lastLogintime", "lastFlux"}) {
        EXPECT_FALSE(defaults.hasKey(removed)) << removed;
    }
    EXPECT_EQ(defaults.stringForKey("timeBase"), "0");
    EXPECT_EQ(defaults.stringForKey("lastLogoffURL"), logoffUrl);
    ASSERT_TRUE(spinUntil([&] {
        return statistics.client().requestCount() == 2 && statistics.operatorService().requestCount() == 2;
    }));
    EXPECT_NE(statistics.client().requests()[1].query.find("op=logout"), std::string::npos);
    EXPECT_TRUE(recorder.allOnMainThread);
}

// The login's reading of the interface serves its saves and its reports a second later; a reset
// of the login before then leaves no reading behind.
TEST_F(LoginRoadTest, ALoginResetBeforeItsReportsLeavesTheInterfaceToBeReadAfresh) {
    login();
    ASSERT_TRUE(wifi->connected());
    test_support::InterfaceReads reads;
    VelantraWifi::getWifiDeviceStatus(VelantraWifi::kStatusCounters);
    EXPECT_EQ(reads.lists(), 0);

    wifi->resetVelantraWifiState();
    VelantraWifi::getWifiDeviceStatus(VelantraWifi::kStatusCounters);
    VelantraWifi::getWifiDeviceStatus(VelantraWifi::kStatusCounters);
    EXPECT_EQ(reads.lists(), 2);
}

// What the login keeps under the container (the state file with the phone number and logoff
// address, the account store, the keychain, the defaults) is for the owner only, folders included.
TEST_F(LoginRoadTest, EveryFileUnderTheHomeAfterALoginIsOwnerOnly) {
    login();
    ASSERT_TRUE(wifi->connected());
    ASSERT_TRUE(std::filesystem::exists(statePath()));
    std::vector<std::string> notOwnerOnly;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(home.root())) {
        const auto mode = static_cast<unsigned>(entry.symlink_status().permissions() & std::filesystem::perms::all);
        const unsigned expected = entry.is_directory() ? 0700 : 0600;
        if (mode != expected) {
            char octal[8];
            std::snprintf(octal, sizeof octal, "%03o", mode);
            notOwnerOnly.push_back(entry.path().string().substr(home.root().size()) + " " + octal);
        }
    }
    EXPECT_EQ(notOwnerOnly, std::vector<std::string>{});
}

TEST_F(LoginRoadTest, PortalFoundBehindEveryKindOfRedirect) {
    struct Case {
        Entry entry;
        lab::HotspotGatewayPages::Style style;
        std::vector<std::string> paths;
    };
    using Style = lab::HotspotGatewayPages::Style;
    for (const Case& c : {Case{Entry::HttpRedirect, Style::Usual, {"/ppp.png", "/portal", "/wispr/login"}},
                          Case{Entry::MetaRefresh, Style::LowerCase, {"/ppp.png", "/portal", "/wispr/login"}},
                          Case{Entry::ScriptRedirect, Style::UpperCase, {"/ppp.png", "/portal", "/wispr/login"}},
                          Case{Entry::Page, Style::CData, {"/ppp.png", "/wispr/login"}},
                          Case{Entry::Page, Style::Entities, {"/ppp.png", "/wispr/login"}}}) {
        SCOPED_TRACE(static_cast<int>(c.entry) * 10 + static_cast<int>(c.style));
        const std::size_t before = gateway.server().requestCount();
        gateway.setPortalEntry(c.entry);
        gateway.setPortalStyle(c.style);
        login();
        ASSERT_TRUE(wifi->connected());
        std::vector<std::string> paths;
        const auto requests = gateway.server().requests();
        for (std::size_t i = before; i < requests.size(); ++i) paths.push_back(requests[i].path);
        EXPECT_EQ(paths, c.paths);
        EXPECT_EQ(requests.back().body, expectedBody());
        logoff();
        ASSERT_FALSE(wifi->connected());
    }
}

// Transport failures are played by a gateway that stays silent until the exchange's 45-second
// time-out: a reset connection that libcurl had kept alive would just be tried again.
TEST_F(LoginRoadTest, EveryFailureOfTheRoadEndsWithItsText) {
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, lab::Answer>> answers;
        std::string text;
        // Requests after which the gateway stays silent; 0 when it answers every one.
        std::size_t silentAfter = 0;
    };
    const std::string portal = gateway.portalUrl();
    const std::vector<Case> cases = {
        {"probe page empty", {{"/ppp.png", lab::Answer::make(200, "")}}, timeoutText("(-2)")},
        {"probe page without block or redirect",
         {{"/ppp.png", lab::Answer::make(200, Pages::plain("welcome"))}},
         timeoutText("(-3)")},
        {"redirect page without block or redirect",
         {{"/ppp.png", lab::Answer::make(200, Pages::metaRefresh(portal))},
          {"/portal", lab::Answer::make(200, Pages::plain("nothing"))}},
         timeoutText("(-4)")},
        {"redirect fetch silent",
         {{"/ppp.png", lab::Answer::make(200, Pages::scriptRedirect(portal))}, {"/portal", lab::Answer::hang()}},
         timeoutText("(-5)"),
         2},
        {"redirect target answered 404 without block",
         {{"/ppp.png", lab::Answer::make(200, Pages::metaRefresh(portal))},
          {"/portal", lab::Answer::make(404, Pages::plain("gone"))}},
         timeoutText("(-4)")},
        {"login request silent", {{"/wispr/login", lab::Answer::hang()}}, "连接失败,远程服务器无响应", 2},
        {"login reply without block",
         {{"/wispr/login", lab::Answer::make(200, Pages::plain("thanks"))}},
         "连接失败,远程服务器无响应(31000)"},
        {"login reply of another message type",
         {{"/wispr/login", lab::Answer::make(200, Pages::logoffReply(150))}},
         "连接失败,远程服务器无响应(31000)"},
        {"login refused with a server error", {{"/wispr/login", lab::Answer::make(500, "")}},
         "连接失败,远程服务器无响应(31000)"},
        // Pages without end fail once they pass the replies' maximum length.
        {"probe page without end", {{"/ppp.png", lab::Answer::endless(Pages::plain("again"))}}, timeoutText("(21010)")},
        {"portal page without end",
         {{"/ppp.png", lab::Answer::make(200, Pages::metaRefresh(portal))},
          {"/portal", lab::Answer::endless(Pages::plain("again"))}},
         timeoutText("(-5)")},
        {"login reply without end", {{"/wispr/login", lab::Answer::endless(Pages::plain("again"))}},
         "连接失败,远程服务器无响应"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const auto& [path, answer] : c.answers)
            gateway.server().enqueue(path == "/wispr/login" ? "POST" : "GET", path, answer);
        recorder.clear();
        const std::size_t before = gateway.server().requestCount();
        wifi->loginAsyn("", "");
        if (c.silentAfter) {
            ASSERT_TRUE(spinUntil([&] { return gateway.server().requestCount() == before + c.silentAfter; }));
            fnd::Clock::advance(45);
        }
        ASSERT_TRUE(spinUntil([&] { return !wifi->isActived(); }));
        EXPECT_FALSE(wifi->connected());
        ASSERT_GE(recorder.events.size(), 4u);
        EXPECT_EQ(std::vector<std::string>(recorder.events.end() - 4, recorder.events.end()),
                  (std::vector<std::string>{"text:" + c.text, "look:25", "face:connect", "dial:on"}));
        EXPECT_EQ(recorder.count("account"), 0);
        EXPECT_TRUE(recorder.only("alert:").empty());
    }
    gateway.server().release();
    EXPECT_FALSE(fnd::PropertyList::readFile(statePath()));
    EXPECT_TRUE(kits::KitStarts::entries().empty());
}

// A gateway that trickles its pages, a byte at a time, never lets an exchange go idle; each exchange
// of the road still ends within its 45 seconds, and the road with the exchange's failure text.
TEST_F(LoginRoadTest, ATricklingGatewayEndsTheLoginWithinEachExchangesLimit) {
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, lab::Answer>> answers;
        std::string text;
    };
    const std::string portal = gateway.portalUrl();
    const lab::Answer trickle = lab::Answer::trickle(Pages::plain("wait"), std::chrono::milliseconds(1));
    const std::vector<Case> cases = {
        {"probe page", {{"/ppp.png", trickle}}, timeoutText("(21010)")},
        {"redirect target",
         {{"/ppp.png", lab::Answer::make(200, Pages::metaRefresh(portal))}, {"/portal", trickle}},
         timeoutText("(-5)")},
        {"login reply", {{"/wispr/login", trickle}}, "连接失败,远程服务器无响应"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const auto& [path, answer] : c.answers)
            gateway.server().enqueue(path == "/wispr/login" ? "POST" : "GET", path, answer);
        recorder.clear();
        wifi->loginAsyn("", "");
        const std::size_t before = gateway.server().trickledBytes();
        ASSERT_TRUE(spinUntil([&] { return gateway.server().trickledBytes() > before; }));
        int elapsed = 0;
        while (wifi->isActived() && elapsed < 600) {
            // Bytes arrive between two steps of the clock, each far shorter than an idle limit.
            const std::size_t sent = gateway.server().trickledBytes();
            ASSERT_TRUE(spinUntil([&] { return gateway.server().trickledBytes() >= sent + 2; }));
            fnd::Clock::advance(5);
            elapsed += 5;
        }
        EXPECT_EQ(elapsed, 45);
        ASSERT_GE(recorder.events.size(), 4u);
        EXPECT_EQ(std::vector<std::string>(recorder.events.end() - 4, recorder.events.end()),
                  (std::vector<std::string>{"text:" + c.text, "look:25", "face:connect", "dial:on"}));
    }
}

TEST_F(LoginRoadTest, AGatewayThatKeepsRedirectingIsFollowedTenPages) {
    for (int i = 0; i < 20; ++i)
        gateway.server().enqueue("GET", "/portal", lab::Answer::make(200, Pages::metaRefresh(gateway.portalUrl())));
    gateway.setPortalEntry(Entry::MetaRefresh);
    login();
    EXPECT_EQ(recorder.only("text:").back(), timeoutText("(-4)"));
    EXPECT_EQ(gateway.server().requestCount(), 11u);
}

TEST_F(LoginRoadTest, ProbeFailuresAlertOnTheSecondInARow) {
    const std::string alert = "alert:连接失败，请尝试在“设置-WiFi”中重启WiFi，重新连接Velantra热点！";
    const std::vector<std::string> failed = {kFound,    "look:22",      "dial:off", "text:" + timeoutText("(21010)"),
                                             "look:25", "face:connect", "dial:on"};
    const auto failProbe = [&] {
        recorder.clear();
        gateway.server().enqueue("GET", "/ppp.png", lab::Answer::hang());
        const std::size_t before = gateway.server().requestCount();
        wifi->loginAsyn("", "");
        ASSERT_TRUE(spinUntil([&] { return gateway.server().requestCount() == before + 1; }));
        fnd::Clock::advance(45);
        ASSERT_TRUE(spinUntil([&] { return !wifi->isActived(); }));
    };
    std::vector<std::string> withAlert = failed;
    withAlert.insert(withAlert.begin() + 5, alert);

    failProbe();
    EXPECT_EQ(recorder.events, failed);
    failProbe();
    EXPECT_EQ(recorder.events, withAlert);
    // The counter started over; a probe answered with a page other than 404 starts it over too.
    failProbe();
    EXPECT_EQ(recorder.events, failed);
    gateway.server().enqueue("GET", "/ppp.png", lab::Answer::make(200, ""));
    login();
    failProbe();
    EXPECT_EQ(recorder.events, failed);
    failProbe();
    EXPECT_EQ(recorder.events, withAlert);
    gateway.server().release();
}

TEST_F(LoginRoadTest, RefusalsShowTheirCodesAndTheSecondCountedOnePromptsForTheAccount) {
    struct Case {
        int code;
        const char* text;
        bool counted;
    };
    for (const Case& c : {Case{100, "连接失败,用户名密码错误", true}, Case{255, "连接失败,用户名密码错误(30255)", true},
                          Case{102, "连接失败(30102)", false}, Case{7, "连接失败 (30007)", true},
                          Case{0, "连接失败 (30000)", true}}) {
        SCOPED_TRACE(c.code);
        recorder.clear();
        refuse(c.code);
        EXPECT_EQ(recorder.only("text:").back(), c.text);
        EXPECT_EQ(recorder.count("account"), 0);
        recorder.clear();
        refuse(c.code);
        EXPECT_EQ(recorder.only("text:").back(), c.text);
        EXPECT_EQ(recorder.count("account"), c.counted ? 1 : 0);
        std::vector<std::string> tail = {"text:" + std::string(c.text), "look:25", "face:connect", "dial:on"};
        if (c.counted) tail.insert(tail.begin() + 2, "account");
        EXPECT_EQ(std::vector<std::string>(recorder.events.end() - tail.size(), recorder.events.end()), tail);
        EXPECT_FALSE(wifi->connected());
    }
}

TEST_F(LoginRoadTest, CodeOneHundredTwoNeitherCountsNorBreaksACount) {
    refuse(100);
    refuse(102);
    refuse(102);
    EXPECT_EQ(recorder.count("account"), 0);
    refuse(100);
    EXPECT_EQ(recorder.count("account"), 1);
    // A success starts the count over.
    refuse(100);
    login();
    ASSERT_TRUE(wifi->connected());
    logoff();
    recorder.clear();
    refuse(255);
    EXPECT_EQ(recorder.count("account"), 0);
}

TEST_F(LoginRoadTest, TheGatewayRefusesAWrongPasswordOfItsOwnAccord) {
    setAccount(kMobile, "bj", "Wrong#123");
    login();
    EXPECT_EQ(recorder.only("text:").back(), "连接失败,用户名密码错误");
    EXPECT_NE(logins().back().body.find("&Password=Wrong%23123&"), std::string::npos);
    EXPECT_FALSE(gateway.internetOpen());
}

TEST_F(LoginRoadTest, SendsTheCurrentAccountReadWhenThePortalAnswers) {
    gateway.addAccount(kTimeCardLogin, "Card#2468");
    setAccount(kTimeCard, "", "Card#2468");
    wifi->loginAsyn(kMobileLogin, kPassword);
    ASSERT_TRUE(spinUntil([&] { return !wifi->isActived(); }));
    ASSERT_TRUE(wifi->connected());
    EXPECT_EQ(logins().back().body.substr(0, 57), "button=Login&UserName=CH123456789%40card.corvanta.example");
    EXPECT_EQ(wifi->username(), kTimeCard);
}

TEST_F(LoginRoadTest, AnAccountWithoutRealmOrPasswordIsNeverSent) {
    struct Case {
        const char* name;
        std::function<void()> arrange;
    };
    const std::vector<Case> cases = {
        {"unknown home area", [] { setAccount(kMobile, "zz", kPassword); }},
        {"no current account", [] { std::remove(AccountConfigUtil::GetDataFileName().c_str()); AccountConfigUtil::resetCache(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.arrange();
        recorder.clear();
        login();
        EXPECT_EQ(recorder.only("text:").back(), "连接失败,用户名密码错误");
        EXPECT_TRUE(logins().empty());
        EXPECT_FALSE(wifi->connected());
    }
}

TEST_F(LoginRoadTest, ASecondLoginWhileTheFirstRunsDoesNothing) {
    gateway.server().enqueue("GET", "/ppp.png", lab::Answer::hang().heldUntilRelease());
    wifi->loginAsyn("", "");
    ASSERT_TRUE(spinUntil([&] { return gateway.server().requestCount() == 1; }));
    const auto before = recorder.events;
    wifi->loginAsyn("", "");
    wifi->doLogoutAsyn();
    drainMain();
    EXPECT_EQ(recorder.events, before);
    EXPECT_TRUE(wifi->isActived());
    gateway.server().release();
    ASSERT_TRUE(spinUntil([&] { return !wifi->isActived(); }));
    EXPECT_EQ(gateway.server().requestCount(), 1u);
}

TEST_F(LoginRoadTest, AnOpenInternetOnTheHotspotRestoresTheLoginWithoutALoginRequest) {
    gateway.setInternetOpen(true);
    balance.setBalance(kTimeCard, "-1.5");

    // Without a stored login time the login time is now; with no logoff address anywhere the login
    // found up is told as any other.
    login();
    EXPECT_EQ(recorder.events,
              (std::vector<std::string>{kFound, "look:22", "dial:off", "text:您已成功连接网络", "look:24", "login:1",
                                        "face:disconnect", "dial:on"}));
    EXPECT_TRUE(wifi->connected());
    EXPECT_EQ(wifi->connectTime(), 0);
    EXPECT_TRUE(logins().empty());
    wifi->resetVelantraWifiState();

    // With one, the login time and the count-down base come from it and the balance is asked for.
    auto& defaults = fnd::UserDefaults::standardUserDefaults();
    defaults.setObject("lastLogintime", std::to_string(static_cast<long>(kStart) - 600));
    defaults.setObject("lastAccount", kTimeCard);
    defaults.setObject("lastLogoffURL", gateway.logoffUrl());
    recorder.clear();
    login();
    EXPECT_EQ(recorder.events,
              (std::vector<std::string>{kFound, "look:22", "dial:off", "text:您已成功连接网络", "look:24", "login:1",
                                        "face:disconnect", "dial:on"}));
    EXPECT_EQ(wifi->connectTime(), 600);
    ASSERT_TRUE(spinUntil([&] { return balance.accountsAsked().size() == 1; }));
    EXPECT_EQ(balance.accountsAsked()[0], kTimeCard);
    EXPECT_TRUE(logins().empty());
}

TEST_F(LoginRoadTest, AnOpenInternetOffTheHotspotEndsQuietly) {
    gateway.setInternetOpen(true);
    setSSID("CoffeeShop");
    login();
    EXPECT_EQ(recorder.events,
              (std::vector<std::string>{kFound, "look:22", "dial:off", "text:您已连接到其他网络"}));
    EXPECT_FALSE(wifi->connected());
}

TEST_F(LoginRoadTest, LoggingInTwiceWithTheSameLogoffAddressLeavesTheKeychainItemAlone) {
    login();
    // The item holds the same dictionary in the archive's XML form: a rewrite would make it binary.
    const sec::KeychainItem item{"com.tivoro.url", "com.tivoro.url", "", "", ""};
    const auto stored = sec::Keychain().copy(item);
    const auto archive = fnd::PropertyList::parse(std::string(stored.data.begin(), stored.data.end()));
    ASSERT_TRUE(archive);
    const auto xml = fnd::PropertyList::serialize(*archive, fnd::PropertyList::Format::Xml);
    ASSERT_TRUE(xml);
    const std::vector<std::uint8_t> xmlBytes(xml->begin(), xml->end());
    ASSERT_EQ(sec::Keychain().update(item, xmlBytes), sec::KeychainStatus::success);

    wifi->resetVelantraWifiState();
    gateway.setInternetOpen(false);
    gateway.server().enqueue("POST", "/wispr/login",
                             lab::Answer::make(200, Pages::authenticationReply(50, gateway.logoffUrl() + "?session=1")));
    login();
    ASSERT_TRUE(wifi->connected());
    EXPECT_EQ(gateway.server().requests().back().path, "/wispr/login");
    EXPECT_EQ(sec::Keychain().copy(item).data, xmlBytes);

    // Another address replaces it.
    wifi->resetVelantraWifiState();
    gateway.setInternetOpen(false);
    login();
    const auto replaced = sec::Keychain().copy(item);
    EXPECT_EQ(fnd::KeyedArchive::unarchiveObject(std::string(replaced.data.begin(), replaced.data.end())),
              fnd::Value::dictionary({{"com.tivoro.skarventwifi.defaultloginurl", gateway.logoffUrl() + "?session=2"}}));
}

}  // namespace
