#include "HotspotTest.h"

#include "DescriptorsUsedUp.h"
#include "NotWrittenAnnouncements.h"

#include "AlertView.h"
#include "Application.h"
#include "Clock.h"
#include "DiskFlush.h"
#include "FileManager.h"
#include "FlushGroup.h"
#include "FlushWatch.h"
#include "HostileLists.h"
#include "InstanceObject.h"
#include "Json.h"
#include "KitStarts.h"
#include "NamedPipes.h"
#include "PercentEncoding.h"
#include "PropertyList.h"
#include "Regex.h"
#include "Thread.h"
#include "UserDefaults.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <thread>

namespace {

using hotspot_test::HotspotTest;

using Pairs = std::vector<std::pair<std::string, std::string>>;

// The key and value pairs of a client-statistics query after "method=info".
Pairs clientReport(const lab::RecordedRequest& request) {
    Pairs pairs;
    std::string query = request.query;
    std::size_t at = 0;
    while (at <= query.size()) {
        const std::size_t end = std::min(query.find('&', at), query.size());
        const std::string pair = query.substr(at, end - at);
        const std::size_t equals = pair.find('=');
        pairs.emplace_back(fnd::PercentEncoding::decode(pair.substr(0, equals)).value_or("?"),
                           equals == std::string::npos ? "" : fnd::PercentEncoding::decode(pair.substr(equals + 1)).value_or("?"));
        at = end + 1;
    }
    return pairs;
}

std::vector<std::string> keysOf(const Pairs& pairs) {
    std::vector<std::string> keys;
    for (const auto& [key, value] : pairs) keys.push_back(key);
    return keys;
}

std::string valueOf(const Pairs& pairs, const std::string& key) {
    for (const auto& [k, v] : pairs) {
        if (k == key) return v;
    }
    return "<missing>";
}

// The one statistics object of an operator report.
fnd::Value operatorReport(const lab::RecordedRequest& request) {
    const auto body = fnd::Json::parse(request.body);
    return body ? body->get("statistics").at(0) : fnd::Value();
}

class StateTest : public HotspotTest {
protected:
    void SetUp() override {
        HotspotTest::SetUp();
        gateway.addAccount(kMobileLogin, kPassword);
        setAccount(kMobile, "bj", kPassword);
    }

    void writeState(const fnd::Value& state) { ASSERT_TRUE(fnd::PropertyList::writeFile(statePath(), state)); }

    // Waits for the reports of one login or logoff and returns the two requests.
    std::pair<lab::RecordedRequest, lab::RecordedRequest> reports(std::size_t count) {
        EXPECT_TRUE(spinUntil([&] {
            return statistics.client().requestCount() == count && statistics.operatorService().requestCount() == count;
        }));
        return {statistics.client().requests().at(count - 1), statistics.operatorService().requests().at(count - 1)};
    }
};

TEST_F(StateTest, ARestartRestoresTheLoginOnlyOnTheHotspot) {
    const fnd::Value saved = fnd::Value::dictionary({{"OffURL", gateway.logoffUrl() + "?session=9"},
                                                     {"UserName", kMobile},
                                                     {"LastDate", static_cast<std::int64_t>(kStart) - 300},
                                                     {"InBytes", 11},
                                                     {"OutBytes", 22}});
    struct Case {
        std::optional<std::string> ssid;
        bool loggedIn;
        std::vector<std::string> events;
    };
    for (const Case& c : {Case{"Velantra", true, {"wifi:11", "login:1"}}, Case{"velantra", false, {"login:2"}},
                          Case{"CoffeeShop", false, {"login:2"}}, Case{std::nullopt, false, {"login:2"}}}) {
        SCOPED_TRACE(c.ssid.value_or("no Wi-Fi"));
        writeState(saved);
        setSSID(c.ssid);
        recorder.clear();
        start();
        EXPECT_EQ(recorder.events, c.events);
        EXPECT_EQ(wifi->connected(), c.loggedIn);
        EXPECT_EQ(wifi->connectTime(), c.loggedIn ? 300 : -1);
        EXPECT_EQ(wifi->username(), kMobile);
        EXPECT_EQ(wifi->logoffUrl(), gateway.logoffUrl() + "?session=9");
        wifi->saveState();
        // The byte figures are carried over only with the login.
        const auto rewritten = fnd::PropertyList::readFile(statePath());
        EXPECT_EQ(rewritten->contains("InBytes"), c.loggedIn);
        if (c.loggedIn) {
            EXPECT_EQ(*rewritten, saved);
        }
        wifi.reset();
    }
}

// The watch's first stage check after a restart finds the hotspot with the login restored: the dial
// button is usable (it logs off), and the strip is not asked to invite a logon.
TEST_F(StateTest, TheFirstStageCheckOfARestoredLoginInvitesNoLogon) {
    writeState(fnd::Value::dictionary({{"OffURL", gateway.logoffUrl() + "?session=9"},
                                       {"UserName", kMobile},
                                       {"LastDate", static_cast<std::int64_t>(kStart) - 300}}));
    setSSID("Velantra");
    start();
    ASSERT_TRUE(wifi->connected());
    recorder.clear();
    wifi->refreshWifiState();
    EXPECT_EQ(recorder.events, std::vector<std::string>{"wifi:11"});
    EXPECT_EQ(wifi->checkWifiReady(4), -1) << "the stage is ready";
}

// A state file that cannot be read (damaged, nested past what readers take, or standing for far
// more than it holds) restores nothing, as a missing one; it is set aside whole
// before the next save writes a new one (a named pipe without being waited on), and since the login
// it held may still be open at the gateway, the person is told where it went.
TEST_F(StateTest, AnUnreadableStateFileRestoresNothingAndIsSetAsideAndToldOf) {
    const struct {
        const char* name;
        std::function<void(test_support::NamedPipes&)> put;
    } cases[] = {
        {"no property list", [&](auto&) { std::ofstream(statePath()) << "not a property list"; }},
        {"a list instead of a dictionary", [&](auto&) { writeState(fnd::Value::array({"UserName", kMobile})); }},
        {"a binary list 90,000 levels deep",
         [&](auto&) { ASSERT_TRUE(fnd::FileManager::writeAtomically(statePath(), test_support::hostile::nestedBinaryList(90'000))); }},
        {"an XML list 180,000 levels deep",
         [&](auto&) { ASSERT_TRUE(fnd::FileManager::writeAtomically(statePath(), test_support::hostile::nestedXmlList(180'000))); }},
        {"3 MB: a 64-byte text in 3 million places",
         [&](auto&) {
             ASSERT_TRUE(fnd::FileManager::writeAtomically(statePath(), test_support::hostile::sharedTextList(3'000'000, 64)));
         }},
        {"a named pipe", [&](test_support::NamedPipes& pipes) { pipes.put(statePath()); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test_support::NamedPipes pipes;
        c.put(pipes);
        const std::optional<std::string> unreadable = fnd::FileManager::readFile(statePath());
        start();
        EXPECT_FALSE(pipes.waited());
        EXPECT_FALSE(wifi->connected());
        EXPECT_EQ(wifi->username(), std::nullopt);
        EXPECT_EQ(wifi->logoffUrl(), std::nullopt);
        drainMain();
        const auto* alert = dynamic_cast<const ui::AlertView*>(ui::Application::sharedApplication().topPopup());
        ASSERT_NE(alert, nullptr);
        EXPECT_EQ(alert->message(), "热点登录状态无法读取，原文件 state.plist 已另存为 state.plist.unreadable");
        ui::Application::sharedApplication().reset();

        wifi->saveState();
        EXPECT_TRUE(fnd::PropertyList::readFile(statePath()));
        if (unreadable) {
            EXPECT_EQ(fnd::FileManager::readFile(statePath() + ".unreadable"), unreadable);
        }
        EXPECT_TRUE(std::filesystem::exists(statePath() + ".unreadable"));
        wifi.reset();
        std::filesystem::remove(statePath());
        std::filesystem::remove(statePath() + ".unreadable");
    }
}

// A state file the load could not read for now (out of descriptors) is read again before it is
// written: while it still cannot be, nothing is written over it and that is announced; once it
// can be, a login of this run is written over it.
TEST_F(StateTest, AStateFileThatCouldNotBeReadForNowIsReadAgainBeforeItIsWritten) {
    start();
    const fnd::Value saved = fnd::Value::dictionary({{"OffURL", gateway.logoffUrl() + "?session=9"},
                                                     {"UserName", "13912345678"},
                                                     {"LastDate", static_cast<std::int64_t>(kStart) - 300}});
    writeState(saved);
    test_support::NotWrittenAnnouncements notWritten;
    {
        const test_support::DescriptorsUsedUp noneLeft;
        wifi->loadState();
    }
    {
        const test_support::DescriptorsUsedUp noneLeft;
        EXPECT_FALSE(wifi->saveState());
    }
    EXPECT_EQ(fnd::PropertyList::readFile(statePath()), saved);
    EXPECT_EQ(notWritten.seen(), std::vector<std::string>{statePath()});

    login();
    const auto rewritten = fnd::PropertyList::readFile(statePath());
    ASSERT_TRUE(rewritten);
    EXPECT_EQ(rewritten->get("UserName"), fnd::Value(kMobile));
    EXPECT_NE(rewritten->get("LastDate").integerValue(), static_cast<std::int64_t>(kStart) - 300);
    EXPECT_EQ(wifi->connectTime(), 0);
    EXPECT_EQ(notWritten.seen().size(), 1u);
}

// Logged off, a state file read again after the load could not read it for now keeps the user name
// and logoff address it holds, which the next start restores on the hotspot or not; once a logoff
// of this run has ended the login, the file forgets them as that logoff's save does.
TEST_F(StateTest, AStateFileReadAgainWhileLoggedOffKeepsItsLoginUnlessALogoffEndedIt) {
    const std::string offURL = gateway.logoffUrl() + "?session=9";
    const fnd::Value saved = fnd::Value::dictionary({{"OffURL", offURL},
                                                     {"UserName", "13912345678"},
                                                     {"LastDate", static_cast<std::int64_t>(kStart) - 300}});
    const struct {
        const char* name;
        bool logoff;
    } cases[] = {{"a save while logged off", false}, {"the save of a logoff", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        start();
        writeState(saved);
        {
            const test_support::DescriptorsUsedUp noneLeft;
            wifi->loadState();
        }
        if (c.logoff) {
            fnd::UserDefaults::standardUserDefaults().setObject("lastLogoffURL", gateway.logoffUrl());
            logoff();
            ASSERT_EQ(recorder.only("text:").back(), "您已成功断开网络");
        } else {
            EXPECT_TRUE(wifi->saveState());
        }
        const auto rewritten = fnd::PropertyList::readFile(statePath());
        ASSERT_TRUE(rewritten);
        EXPECT_FALSE(rewritten->contains("LastDate"));
        if (c.logoff) {
            EXPECT_EQ(*rewritten, fnd::Value::dictionary());
        } else {
            EXPECT_EQ(rewritten->get("UserName"), fnd::Value("13912345678"));
            EXPECT_EQ(rewritten->get("OffURL"), fnd::Value(offURL));
        }
        wifi.reset();
        std::filesystem::remove(statePath());
    }
}

TEST_F(StateTest, SavingWhileLoggedInRecordsDurationFluxAndTimeBase) {
    start();
    login();
    fnd::Clock::advance(125);
    wifi->saveState();
    auto& defaults = fnd::UserDefaults::standardUserDefaults();
    EXPECT_EQ(defaults.stringForKey("lastDuration"), "125");
    EXPECT_TRUE(fnd::Regex(R"(^-?\d+\.\d\d[KMGT]?B$)").matchesWhole(defaults.stringForKey("lastFlux").value_or("")));
    EXPECT_EQ(defaults.stringForKey("timeBase"), "0");
    wifi->timeLeft();
    wifi->saveState();
    EXPECT_EQ(defaults.stringForKey("timeBase"), std::to_string(static_cast<long>(kStart) + 125));
}

TEST_F(StateTest, SavingBeforeTheStateWasLoadedKeepsWhatIsStored) {
    start();
    login();
    wifi->saveState();
    const auto stored = fnd::PropertyList::readFile(statePath());
    ASSERT_TRUE(stored && stored->contains("UserName"));
    auto& defaults = fnd::UserDefaults::standardUserDefaults();
    defaults.setObject("timeBase", "1700000125");
    defaults.synchronize();

    // A quit before the connection screen set the login up.
    VelantraWifi().saveState();
    EXPECT_EQ(fnd::PropertyList::readFile(statePath()), stored);
    EXPECT_EQ(defaults.stringForKey("timeBase"), "1700000125");
}

TEST_F(StateTest, AStateTheFileHoldsIsNotWrittenAgain) {
    auto inode = [&] {
        struct stat status {};
        EXPECT_EQ(::stat(statePath().c_str(), &status), 0);
        return status.st_ino;
    };
    start();
    login();
    const ino_t afterLogin = inode();
    wifi->saveState();
    EXPECT_EQ(inode(), afterLogin);
    logoff();
    const ino_t afterLogoff = inode();
    EXPECT_NE(afterLogoff, afterLogin);
    EXPECT_FALSE(fnd::PropertyList::readFile(statePath())->contains("UserName"));
    wifi->resetVelantraWifiState();
    EXPECT_EQ(inode(), afterLogoff);
}

TEST_F(StateTest, TheFirstLoginReportsNoPreviousSession) {
    start();
    login();
    fnd::Clock::advance(1);
    const auto [client, op] = reports(1);

    const Pairs report = clientReport(client);
    EXPECT_EQ(keysOf(report), (std::vector<std::string>{"method", "op", "account", "logintime", "timestamp", "mac", "ssid",
                                                        "v", "location"}));
    EXPECT_EQ(valueOf(report, "op"), "login");
    EXPECT_EQ(valueOf(report, "account"), kMobileLogin);
    EXPECT_EQ(valueOf(report, "logintime"), std::to_string(static_cast<long>(kStart)));
    EXPECT_EQ(valueOf(report, "timestamp"), std::to_string(static_cast<long>(kStart) + 1));
    EXPECT_EQ(valueOf(report, "mac"), "00:00:00:00:00:00");
    EXPECT_EQ(valueOf(report, "ssid"), "Velantra");
    EXPECT_EQ(valueOf(report, "v"), "1.1");
    EXPECT_EQ(valueOf(report, "location"), "0.000000@0.000000");

    const fnd::Value statistics = operatorReport(op);
    EXPECT_EQ(statistics["account"].stringValue(), kMobileLogin);
    EXPECT_EQ(statistics["ts"].stringValue(), "1");
    EXPECT_EQ(statistics["logintime"].stringValue(), std::to_string(static_cast<long>(kStart)));
    const auto outer = fnd::Json::parse(op.body);
    EXPECT_EQ((*outer)["lastaccount"].stringValue(), "null");
    EXPECT_EQ((*outer)["lastduration"].stringValue(), "0");
    EXPECT_EQ((*outer)["laststattime"].stringValue(), "0");
    EXPECT_EQ((*outer)["stattype"].stringValue(), "0");
    EXPECT_EQ((*outer)["dialuptype"].stringValue(), "21");
    EXPECT_EQ((*outer)["duration"].stringValue(), "0");
}

TEST_F(StateTest, ASecondLoginReportsThePreviousSession) {
    start();
    login();
    fnd::Clock::advance(1);
    reports(1);
    // A new login without logoff (the gateway closed its session meanwhile). Its own saveState
    // while logged in rewrites the duration (0 at that moment) and the flux since the last report.
    fnd::Clock::advance(99);
    wifi->resetVelantraWifiState();
    gateway.setInternetOpen(false);
    login();
    fnd::Clock::advance(1);
    const auto [client, op] = reports(2);
    const Pairs report = clientReport(client);
    EXPECT_EQ(valueOf(report, "lastAccount"), kMobile);
    EXPECT_EQ(valueOf(report, "lastDuration"), "0");
    EXPECT_EQ(valueOf(report, "lastLogintime"), std::to_string(static_cast<long>(kStart)));
    EXPECT_TRUE(fnd::Regex(R"(^\d+\.\d\d[KMGT]?B$)").matchesWhole(valueOf(report, "lastFlux")));
    EXPECT_EQ(valueOf(report, "province"), "<missing>");
    const fnd::Value statistics = fnd::Json::parse(op.body).value();
    EXPECT_EQ(statistics["lastaccount"].stringValue(), kMobile);
    EXPECT_EQ(statistics["lastduration"].stringValue(), "0");
    EXPECT_EQ(fnd::UserDefaults::standardUserDefaults().stringForKey("lastLogintime"),
              std::to_string(static_cast<long>(kStart) + 100));
}

// Every file a login, the screen's first look at the time left, the login's reports and the logoff
// write has its data flushed from its temporary, before the rename that puts it in place, and none
// of them has the program's thread wait for a folder to be flushed: the flusher does that. The
// second login and logoff are watched, past what only the first one writes (the trust list, the
// device's identifier).
TEST_F(StateTest, TheLoginRoadFlushesEachFileBeforeItsRenameAndNoFolderOnTheProgramsThread) {
    start();
    const auto loginAndLogoff = [&](std::size_t reportsSoFar) {
        login();
        EXPECT_EQ(wifi->timeLeft(), 0);
        fnd::Clock::advance(1);
        reports(reportsSoFar + 1);
        logoff();
        reports(reportsSoFar + 2);
    };
    loginAndLogoff(0);
    const test_support::FlushWatch watch;
    loginAndLogoff(2);
    std::string error;
    EXPECT_TRUE(fnd::FlushGroup::waitForFlushes(&error)) << error;

    std::vector<std::string> written;
    for (const auto& flush : watch.flushes(fnd::DiskFlush::Kind::FileData)) {
        const std::string name = std::filesystem::path(flush.path).filename().string();
        EXPECT_NE(name.find(".tmp-"), std::string::npos) << flush.path << " flushed after its rename";
        written.push_back(name.substr(1, name.find(".tmp-") - 1));
    }
    const auto folders = watch.flushes(fnd::DiskFlush::Kind::Folder);
    EXPECT_FALSE(folders.empty());
    for (const auto& flush : folders)
        EXPECT_NE(flush.thread, std::this_thread::get_id()) << "the folder " << flush.path << " flushed on the program's thread";
    // The keychain, the state file and the defaults at the login and the logoff, and the defaults
    // at the first look at the time left and at the login's report.
    std::sort(written.begin(), written.end());
    EXPECT_EQ(written, (std::vector<std::string>{"com.tivoro.skarventwifi.plist", "com.tivoro.skarventwifi.plist",
                                                 "com.tivoro.skarventwifi.plist", "com.tivoro.skarventwifi.plist",
                                                 "keychain.json", "keychain.json", "state.plist", "state.plist"}));
}

TEST_F(StateTest, TheLogoffReportsCarryDurationAndFlux) {
    start();
    login();
    fnd::Clock::advance(1);
    reports(1);
    fnd::Clock::advance(41);
    logoff();
    const auto [client, op] = reports(2);
    const Pairs report = clientReport(client);
    EXPECT_EQ(keysOf(report), (std::vector<std::string>{"method", "op", "account", "duration", "logintime", "v", "mac",
                                                        "flux", "ssid", "location"}));
    EXPECT_EQ(valueOf(report, "op"), "logout");
    EXPECT_EQ(valueOf(report, "account"), kMobileLogin);
    EXPECT_EQ(valueOf(report, "duration"), "42");
    const fnd::Value outer = fnd::Json::parse(op.body).value();
    EXPECT_EQ(outer["stattype"].stringValue(), "1");
    EXPECT_EQ(outer["duration"].stringValue(), "42");
    EXPECT_EQ(outer["lastaccount"].stringValue(), kMobile);
    EXPECT_EQ(operatorReport(op)["account"].stringValue(), kMobileLogin);
}

TEST_F(StateTest, StartupWorkMakesTheReportNameOnceAndAwayFromTheHotspotReportsAndStartsTheKits) {
    writeState(fnd::Value::dictionary({{"UserName", kMobile}}));
    setSSID("CoffeeShop");
    start();
    fnd::Clock::advance(8);
    const auto name = fnd::UserDefaults::standardUserDefaults().stringForKey("fakeUsername");
    ASSERT_TRUE(name);
    EXPECT_TRUE(fnd::Regex("^161[0-9]{8}$").matchesWhole(*name)) << *name;
    const auto [client, op] = reports(1);
    EXPECT_EQ(valueOf(clientReport(client), "account"), kMobileLogin);
    EXPECT_EQ(kits::KitStarts::entries().size(), 2u);
    ASSERT_TRUE(spinUntil([&] { return ownService.envelopes().size() == 1; }));
    EXPECT_EQ(ownService.envelopes().at(0).operation, "message.push");

    // A later start leaves the name alone; on the hotspot it neither reports nor starts the kits.
    wifi.reset();
    kits::KitStarts::clear();
    setSSID("Velantra");
    start();
    fnd::Clock::advance(8);
    EXPECT_EQ(fnd::UserDefaults::standardUserDefaults().stringForKey("fakeUsername"), name);
    ASSERT_TRUE(spinUntil([&] { return ownService.http().requestCount() == 2; }));
    EXPECT_EQ(statistics.client().requestCount(), 1u);
    EXPECT_TRUE(kits::KitStarts::entries().empty());
}

TEST_F(StateTest, StartupWorkAwayWithoutUserNameStartsTheKitsWithoutReports) {
    setSSID("velantra");
    start();
    fnd::Clock::advance(8);
    EXPECT_EQ(kits::KitStarts::entries().size(), 2u);
    ASSERT_TRUE(spinUntil([&] { return ownService.http().requestCount() == 1; }));
    EXPECT_EQ(statistics.client().requestCount(), 0u);
}

TEST_F(StateTest, TheLoginAccountAndPasswordOutliveTheObject) {
    start();
    login();
    fnd::Clock::advance(1);
    reports(1);
    wifi.reset();
    writeState(fnd::Value::dictionary());
    start();
    EXPECT_EQ(wifi->username(), std::nullopt);
    EXPECT_EQ(wifi->getLoginAccountString(), kMobile);
    EXPECT_EQ(wifi->getLoginPasswordString(), kPassword);
    // The password is kept in the keychain store, not in the user defaults file.
    std::ifstream defaultsFile(fnd::UserDefaults::standardUserDefaults().path(), std::ios::binary);
    const std::string defaultsBytes((std::istreambuf_iterator<char>(defaultsFile)), std::istreambuf_iterator<char>());
    EXPECT_EQ(defaultsBytes.find(kPassword), std::string::npos);
}

TEST_F(StateTest, ReportingNamesCarryTheRealmOfTheirProvince) {
    start();
    struct Case {
        std::string name;
        std::optional<std::string> reported;
    };
    for (const Case& c : {Case{kMobile, kMobileLogin}, Case{kTimeCard, kTimeCardLogin},
                          Case{"01012345678", "01012345678@phs.bj.corvanta.example"},
                          Case{"13800000000", "13800000000@cdma.corvanta.example"}, Case{"guest", "guest"},
                          Case{"", std::nullopt}}) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(wifi->getUsernameWithDomain(c.name), c.reported);
    }
}

// The Wi-Fi stage checks the connection screen's watch runs every second.
class StageTest : public StateTest {
protected:
    void SetUp() override {
        StateTest::SetUp();
        start();
        recorder.clear();
    }
    void TearDown() override {
        InstanceObject::setRoamingDisableInt(-1);
        StateTest::TearDown();
    }
};

TEST_F(StageTest, FindingTheHotspotMakesTheStageReady) {
    struct Case {
        std::optional<std::string> ssid;
        std::vector<std::string> events;
        int stage;
    };
    const std::string noWifi = "text:请在“设置－WiFi”中打开并连接Velantra热点";
    // Without Wi-Fi and with no login up the dial dims and the stage is not ready, also once the
    // hotspot was found: the network joined next is announced.
    for (const Case& c : {Case{std::nullopt, {noWifi, "login:2", "look:25", "dial:off"}, 4},
                          Case{"Velantra", {"wifi:11", "text:已连接Velantra热点，请“点击上网”。", "look:22"}, -1},
                          Case{"VELANTRA", {"wifi:11", "text:已连接Velantra热点，请“点击上网”。", "look:22"}, -1},
                          Case{"CoffeeShop", {"wifi:12", "text:当前已连接到CoffeeShop网络"}, 4},
                          Case{std::nullopt, {noWifi, "login:2", "look:25", "dial:off"}, 4}}) {
        SCOPED_TRACE(c.ssid.value_or("no Wi-Fi"));
        setSSID(c.ssid);
        recorder.clear();
        EXPECT_EQ(wifi->checkWifiReady(4), c.stage);
        EXPECT_EQ(recorder.events, c.events);
    }
}

TEST_F(StageTest, TheReadyStageFallsBackWhenAnotherNetworkComes) {
    wifi->refreshWifiState();
    recorder.clear();
    wifi->refreshWifiState();
    EXPECT_TRUE(recorder.events.empty());
    setSSID("CoffeeShop");
    EXPECT_EQ(wifi->checkWifiReady(-1), 4);
    EXPECT_EQ(recorder.events, (std::vector<std::string>{"wifi:12", "text:当前已连接到CoffeeShop网络"}));
}

TEST_F(StageTest, LoggedInAwayFromTheHotspotEachCheckAlerts) {
    login();
    recorder.clear();
    setSSID("CoffeeShop");
    for (const int roaming : {0, -1}) {
        SCOPED_TRACE(roaming);
        InstanceObject::setRoamingDisableInt(roaming);
        EXPECT_EQ(wifi->checkWifiReady(-1), -1);
        EXPECT_EQ(wifi->checkWifiReady(-1), -1);
        EXPECT_EQ(recorder.only("alert:"), std::vector<std::string>(2, "当前Velantra热点未连接或信号不够稳定"));
        recorder.clear();
    }
}

// A login up keeps the stored stage and the dial through a moment without Wi-Fi: the screen hears
// "offline" and ends the login first.
TEST_F(StageTest, WithoutWiFiALoginUpKeepsTheStageAndTheDial) {
    login();
    wifi->refreshWifiState();
    recorder.clear();
    setSSID(std::nullopt);
    EXPECT_EQ(wifi->checkWifiReady(-1), -1);
    EXPECT_EQ(recorder.events,
              (std::vector<std::string>{"text:请在“设置－WiFi”中打开并连接Velantra热点", "login:2", "look:25"}));
}

TEST_F(StageTest, ABusyLoginKeepsTheStageWithoutAWord) {
    gateway.server().enqueue("GET", "/ppp.png", lab::Answer::hang().heldUntilRelease());
    wifi->loginAsyn("", "");
    ASSERT_TRUE(spinUntil([&] { return gateway.server().requestCount() == 1; }));
    recorder.clear();
    setSSID("CoffeeShop");
    EXPECT_EQ(wifi->checkWifiReady(4), 4);
    EXPECT_TRUE(recorder.events.empty());
    gateway.server().release();
    ASSERT_TRUE(spinUntil([&] { return !wifi->isActived(); }));
}

TEST_F(StageTest, ARefreshOnAnotherThreadTellsTheScreenOnTheMainThread) {
    bool done = false;
    std::jthread other([&] {
        wifi->refreshWifiState();
        fnd::Thread::performOnMain([&] { done = true; }, false);
    });
    ASSERT_TRUE(spinUntil([&] { return done; }));
    EXPECT_EQ(recorder.events, (std::vector<std::string>{"wifi:11", "text:已连接Velantra热点，请“点击上网”。", "look:22"}));
    EXPECT_TRUE(recorder.allOnMainThread);
}

}  // namespace
