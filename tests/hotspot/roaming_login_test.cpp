// Roaming logins and logoffs from the connection screen abroad, by path: the roaming library, the
// engine, and the library first with the engine after a library failure.

#include "DescriptorsUsedUp.h"
#include "FreeWorkers.h"
#include "HeldFileRead.h"
#include "NotWrittenAnnouncements.h"
#include "roaming_fixture.h"

#include "BRQPhoneBookSsidCache.h"
#include "Clock.h"
#include "FileAccesses.h"
#include "FileManager.h"
#include "Paths.h"
#include "PropertyList.h"
#include "ProvinceMapper.h"
#include "RoamingManager.h"
#include "TimeCardBalanceService.h"
#include "UserDefaults.h"
#include "VelantraWifi.h"
#include "ZentravoViewController.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <optional>

namespace screen_test {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;

constexpr const char* kConnectFace = "wlan_connect.png";
constexpr const char* kDisconnectFace = "wlan_disconnect.png";
// The manager's "您已成功连接国际漫游热点" is followed at once by the screen's own online text.
constexpr const char* kOnlineText = "您已成功连接网络";
constexpr const char* kOfflineText = "您已成功断开网络";
constexpr const char* kFailedText = "国际漫游热点连接失败";

RoamingManager& manager() { return RoamingManager::shardInstance(); }

class RoamingLoginTest : public RoamingTest {
protected:
    void SetUp() override {
        RoamingTest::SetUp();
        writeRoamingDatabases();
    }

    // The engine's outcome arrives on the main loop.
    void waitForEngine(bool online) {
        ASSERT_TRUE(spinUntil([&] { return manager().connected() == online; }));
        settle();
    }

    // What the partner's gateway was asked, oldest first.
    std::vector<std::string> partnerPaths() {
        std::vector<std::string> paths;
        for (const auto& request : partner.server().requests()) paths.push_back(request.path);
        return paths;
    }
    bool statusShowsFailure() const {
        const auto image = screen_->statusImage()->image();
        return image && image->name() == "shibai.png";
    }

    // The client statistics reports ("op" values) sent so far.
    std::vector<std::string> clientReports() {
        std::vector<std::string> ops;
        for (const lab::RecordedRequest& request : statistics.client().requests()) {
            const std::size_t at = request.query.find("op=");
            if (at != std::string::npos) ops.push_back(request.query.substr(at + 3, request.query.find('&', at) - at - 3));
        }
        return ops;
    }
};

// A launch on a partner's SSID: the first screen is up and served while the phone book's SSID
// patterns are still read; once they arrive the screen offers the partner's network, without
// waiting for a tick of its watch.
TEST_F(RoamingLoginTest, ALaunchOnAPartnerSSIDOffersItsNetworkOnceThePatternsArrive) {
    HeldFileRead held(BRQPhoneBookSsidCache().path());
    setSSID(kLibrarySSID);
    open();
    EXPECT_TRUE(manager().supportedSSIDsPending());
    EXPECT_FALSE(screen().dialButton()->isEnabled());
    EXPECT_EQ(screen().statusLabel()->text(), "当前已连接到Harbour-WiFi网络");

    held.release();
    waitForPatterns(manager());
    EXPECT_TRUE(screen().dialButton()->isEnabled());
    EXPECT_EQ(screen().statusLabel()->text(), "您已连接到合作伙伴Harbour-WiFi的WiFi，请点击上网!");
    EXPECT_EQ(manager().state(), RoamingManager::PathLibrary);
}

TEST_F(RoamingLoginTest, LibraryPathLogsOnAndOffAtThePartnerGateway) {
    openOn(kLibrarySSID);
    ASSERT_EQ(manager().state(), RoamingManager::PathLibrary);

    dial();
    ASSERT_TRUE(manager().connected());
    EXPECT_TRUE(partner.loggedIn());
    EXPECT_EQ(partner.lastLoginForm()->at("UserName"), std::string(kPartnerPrefix) + kMobileLogin);
    EXPECT_EQ(manager().username(), kMobile);
    EXPECT_EQ(screen().statusLabel()->text(), kOnlineText);
    EXPECT_EQ(face(), kDisconnectFace);
    EXPECT_THAT(alerts(), ElementsAre());
    // Not a time card: the watch shows the time online.
    tick();
    EXPECT_EQ(screen().locationLabel()->text(), "00 : 00 : 01");

    tick();
    dial();
    EXPECT_FALSE(manager().connected());
    EXPECT_FALSE(partner.loggedIn());
    EXPECT_EQ(screen().statusLabel()->text(), kOfflineText);
    EXPECT_EQ(face(), kConnectFace);
    // The logout reports carry the login that ended.
    ASSERT_TRUE(spinUntil([&] { return clientReports().size() == 2; }));
    EXPECT_THAT(clientReports(), ElementsAre("login", "logout"));
    const std::string logout = statistics.client().requests().back().query;
    EXPECT_NE(logout.find("duration=2"), std::string::npos) << logout;
    EXPECT_NE(logout.find("logintime=" + std::to_string(static_cast<long>(kStart))), std::string::npos) << logout;
}

// While the roaming login is up the fields are locked on the login's account and the watch shows
// the time online. The reload that follows the first account stored (the dial stored it) shows that
// account's home area until the watch's next tick, and its dynamic-password button, as with no login
// up; a home-area lookup's late answer changes nothing.
TEST_F(RoamingLoginTest, WhileLoggedOnTheFieldsAreLockedAndTheWatchShowsTheTimeOnline) {
    openOn(kLibrarySSID);
    dial();
    ASSERT_TRUE(manager().connected());
    EXPECT_TRUE(screen().passwordBtn()->isHidden());

    fnd::Clock::advance(0.5);
    screen().NameChangedOnMainThread(std::nullopt);
    settle();
    EXPECT_EQ(screen().locationLabel()->text(), "北京");
    EXPECT_FALSE(screen().passwordBtn()->isHidden());
    EXPECT_TRUE(screen().passwordBtn()->isEnabled());
    EXPECT_EQ(screen().accountTextField()->text(), kMobile);
    EXPECT_EQ(screen().passwordTextField()->text(), kPassword);
    EXPECT_FALSE(screen().passwordTextField()->isEnabled());
    fnd::Clock::advance(0.5);
    EXPECT_EQ(screen().locationLabel()->text(), "00 : 00 : 01");
}

TEST_F(RoamingLoginTest, EnginePathIsOnlineOnlyOnceTheEngineReportsItsLogin) {
    openOn(kEngineSSID);
    ASSERT_EQ(manager().state(), RoamingManager::PathEngine);

    // The gateway holds its login answer: the engine has sent the login and waits for the answer.
    wispr.holdAnswers(lab::WisprGateway::kLoginPath);
    driver.tap("#dial");
    ASSERT_TRUE(spinUntil([&] {
        const std::vector<lab::WisprGatewayRequest> requests = wispr.requests();
        return !requests.empty() && requests.back().request.path == lab::WisprGateway::kLoginPath;
    }));
    settle();
    EXPECT_FALSE(manager().connected());
    wispr.releaseHeldAnswers();
    waitForEngine(true);
    EXPECT_TRUE(wispr.loggedIn());
    EXPECT_EQ(wispr.loggedInUser(), std::string("NH/") + kMobileLogin + "@nordhavn");
    EXPECT_EQ(screen().statusLabel()->text(), kOnlineText);
    EXPECT_EQ(face(), kDisconnectFace);
    EXPECT_THAT(alerts(), ElementsAre("Login / You are online"));
    closeAlerts();

    dial();
    waitForEngine(false);
    EXPECT_FALSE(wispr.loggedIn());
    EXPECT_EQ(screen().statusLabel()->text(), kOfflineText);
    EXPECT_EQ(face(), kConnectFace);
    EXPECT_THAT(alerts(), ElementsAre("Logoff / Logoff scusessfully"));
}

TEST_F(RoamingLoginTest, BothPathsTryTheEngineWhenTheLibraryIsRefused) {
    partner.setCredentials("somebody else", kPassword);
    openOn(kBothSSID);
    ASSERT_EQ(manager().state(), RoamingManager::PathBoth);

    dial();
    EXPECT_FALSE(partner.loggedIn());
    waitForEngine(true);
    EXPECT_EQ(wispr.loggedInUser(), std::string("SKV/") + kMobileLogin + "@skarvent.roam");
    EXPECT_EQ(screen().statusLabel()->text(), kOnlineText);
    closeAlerts();

    // The library has no session to end: the engine logs off.
    dial();
    waitForEngine(false);
    EXPECT_FALSE(wispr.loggedIn());
    EXPECT_EQ(face(), kConnectFace);
}

TEST_F(RoamingLoginTest, BothPathsStopAtTheLibraryWhenItLogsOn) {
    openOn(kBothSSID);
    dial();
    ASSERT_TRUE(manager().connected());
    EXPECT_TRUE(partner.loggedIn());
    EXPECT_EQ(wispr.requestCount(), 0u);

    dial();
    EXPECT_FALSE(manager().connected());
    EXPECT_FALSE(partner.loggedIn());
    EXPECT_EQ(wispr.requestCount(), 0u);
}

TEST_F(RoamingLoginTest, ARefusedLibraryLoginShowsItsFailure) {
    partner.setCredentials("somebody else", kPassword);
    openOn(kLibrarySSID);

    dial();
    EXPECT_FALSE(manager().connected());
    EXPECT_THAT(alerts(), ElementsAre("Login fails / Login failes brisca", "提示 / 登录失败"));
    EXPECT_EQ(screen().statusLabel()->text(), kFailedText);
    EXPECT_EQ(face(), kConnectFace);
}

// The manager's failure text came beside the success icon a login before had left in the strip.
TEST_F(RoamingLoginTest, ARefusedLoginAfterAnEndedOneShowsTheFailureLook) {
    openOn(kLibrarySSID);
    dial();
    dial();
    ASSERT_FALSE(manager().connected());
    ASSERT_FALSE(statusShowsFailure());

    partner.setCredentials("somebody else", kPassword);
    dial();
    EXPECT_EQ(screen().statusLabel()->text(), kFailedText);
    EXPECT_TRUE(statusShowsFailure());
}

TEST_F(RoamingLoginTest, AnEngineErrorDuringTheLoginLeavesTheScreenOffline) {
    wispr.addAccount("someone", "else");
    openOn(kEngineSSID);

    dial();
    ASSERT_TRUE(spinUntil([&] { return !alerts().empty() && screen().statusLabel()->text() == kFailedText; }));
    settle();
    EXPECT_FALSE(manager().connected());
    EXPECT_EQ(face(), kConnectFace);
    EXPECT_TRUE(screen().dialButton()->isEnabled());
    EXPECT_THAT(alerts(), Contains("Login fails / Login failes pelorus"));
    EXPECT_FALSE(fnd::PropertyList::readFile(fnd::Paths::documentPath(RoamingManager::kStateFileName))
                     .value_or(fnd::Value::dictionary())
                     .contains("LastDate"));
}

TEST_F(RoamingLoginTest, ThreeTicksAwayFromTheRoamingSSIDResetTheLogin) {
    openOn(kLibrarySSID);
    dial();
    ASSERT_TRUE(manager().connected());

    setSSID("Elsewhere");
    tick(2);
    EXPECT_TRUE(manager().connected());
    tick();
    settle();
    EXPECT_FALSE(manager().connected());
    EXPECT_EQ(face(), kConnectFace);
    // The gateway was not told: only the login state is forgotten.
    EXPECT_TRUE(partner.loggedIn());
}

// The Wi-Fi link drops: the screen forgets the login, the gateway still holds it. Back on the
// partner's network the probe finds the internet open, and the login is taken up again from its
// start, as a login at the operator's hotspot is; the next tap ends it. Nothing was said on the
// way back, and a tap logged off (with the logoff's success text) beside a failed login's alert.
TEST_F(RoamingLoginTest, AfterAWiFiDropTheLoginStillHeldByTheGatewayIsTakenUpOnReturn) {
    openOn(kLibrarySSID);
    dial();
    ASSERT_TRUE(manager().connected());

    dropWiFi();
    ASSERT_FALSE(manager().connected());
    EXPECT_EQ(face(), kConnectFace);
    ASSERT_TRUE(partner.loggedIn());
    tick(6);

    // The probe's web server lets the device through while the partner holds its session.
    gateway.setInternetOpen(true);
    join(kLibrarySSID);
    ASSERT_TRUE(spinUntil([] { return manager().connected(); }));
    settle();
    EXPECT_EQ(manager().connectTime(), 6);
    EXPECT_EQ(face(), kDisconnectFace);
    EXPECT_FALSE(screen().accountTextField()->isEnabled());
    EXPECT_EQ(screen().statusLabel()->text(), kOnlineText);
    EXPECT_EQ(screen().locationLabel()->text(), "00 : 00 : 06");
    EXPECT_THAT(alerts(), ElementsAre());
    const std::vector<std::string> asked = partnerPaths();
    EXPECT_EQ(std::count(asked.begin(), asked.end(), std::string(lab::PartnerGateway::kLogoffPath)), 0);

    dial();
    EXPECT_FALSE(manager().connected());
    EXPECT_FALSE(partner.loggedIn());
    // The watch's next looks at the Wi-Fi leave the logoff's text.
    tick(2);
    EXPECT_EQ(screen().statusLabel()->text(), kOfflineText);
    EXPECT_THAT(alerts(), ElementsAre());
}

// A tap before anything found the login still up (or after the device was away for good) logs on
// with one tap: the session the gateway still held is ended without a word first.
TEST_F(RoamingLoginTest, AfterAWiFiDropOneTapLogsOnAgain) {
    openOn(kLibrarySSID);
    dial();
    ASSERT_TRUE(manager().connected());
    dropWiFi();
    ASSERT_FALSE(manager().connected());
    join(kLibrarySSID);
    // Off Wi-Fi the dial dimmed; the watch's next look at the Wi-Fi offers the partner's network.
    tick();
    ASSERT_FALSE(manager().connected());
    const std::size_t before = partnerPaths().size();

    dial();
    EXPECT_TRUE(manager().connected());
    EXPECT_TRUE(partner.loggedIn());
    EXPECT_EQ(partnerPaths().at(before), lab::PartnerGateway::kLogoffPath);
    EXPECT_EQ(screen().statusLabel()->text(), kOnlineText);
    EXPECT_EQ(face(), kDisconnectFace);
    EXPECT_FALSE(statusShowsFailure());
    EXPECT_THAT(alerts(), ElementsAre());
}

// A connectivity probe sent before a roaming login or logoff answers for the network as it was:
// its late answer is dropped. A portal page (the internet closed before the login) ended the login
// just made; an open internet (before the logoff) called the device online after the logoff.
TEST_F(RoamingLoginTest, AProbeAnsweredAfterARoamingLoginOrLogoffIsDropped) {
    openOn(kLibrarySSID);
    VelantraWifi& wifi = VelantraWifi::shareWifiManager();
    const auto probeHeldAcross = [&](lab::Answer answer) {
        gateway.server().enqueue("GET", lab::HotspotGateway::kProbePath, answer.heldUntilRelease());
        const std::size_t asked = gateway.server().requestCount();
        wifi.setCheckNetFailesTimes(2);
        wifi.checkNetworkConnected();
        ASSERT_TRUE(spinUntil([&] { return gateway.server().requestCount() > asked; }));
        dial();
        gateway.server().release();
        ASSERT_TRUE(awaitExchanges());
        settle();
    };

    probeHeldAcross(lab::Answer::make(200, "<html><body>portal</body></html>", "text/html"));
    EXPECT_TRUE(manager().connected());
    EXPECT_EQ(face(), kDisconnectFace);
    EXPECT_EQ(screen().statusLabel()->text(), kOnlineText);

    probeHeldAcross(lab::Answer::make(404));
    EXPECT_FALSE(manager().connected());
    EXPECT_EQ(screen().statusLabel()->text(), kOfflineText);
}

TEST_F(RoamingLoginTest, ASavedLoginIsRestoredAfterARestartOnTheSameSSID) {
    openOn(kLibrarySSID);
    dial();
    ASSERT_TRUE(manager().connected());
    tick(5);
    const fnd::Value saved =
        fnd::PropertyList::readFile(fnd::Paths::documentPath(RoamingManager::kStateFileName)).value_or(fnd::Value());
    ASSERT_TRUE(saved.isDictionary());
    EXPECT_EQ(saved.get("LastDate").integerValue(), static_cast<std::int64_t>(kStart));
    EXPECT_EQ(saved.get("UserName").string(), kMobile);

    // A new process: a manager made afresh restores the user name at once and the login once its
    // set-up knows the SSID again.
    manager().releaseObject();
    RoamingManager restarted;
    EXPECT_FALSE(restarted.connected());
    EXPECT_EQ(restarted.username(), kMobile);
    restarted.initialObjects();
    EXPECT_FALSE(restarted.connected());
    waitForPatterns(restarted);
    EXPECT_TRUE(restarted.connected());
    EXPECT_EQ(restarted.connectTime(), 5);

    // The restored login is ended with the library's saved session.
    restarted.logoff();
    EXPECT_FALSE(restarted.connected());
    EXPECT_FALSE(partner.loggedIn());
}

// A start that ends before its set-up has taken up the saved login (a quit during the splash, say)
// leaves the saved login for the next start: before any set-up, and while the patterns are read.
TEST_F(RoamingLoginTest, AQuitBeforeTheSetUpTookUpTheSavedLoginKeepsItForTheNextStart) {
    openOn(kLibrarySSID);
    dial();
    ASSERT_TRUE(manager().connected());
    tick(5);
    manager().releaseObject();
    const std::string stateFile = fnd::Paths::documentPath(RoamingManager::kStateFileName);
    const fnd::Value saved = fnd::PropertyList::readFile(stateFile).value_or(fnd::Value());
    ASSERT_TRUE(saved.contains("LastDate"));

    for (const bool setUpStarted : {false, true}) {
        SCOPED_TRACE(setUpStarted ? "the patterns still read" : "no set-up yet");
        {
            // The patterns' read waits at the SSID cache until the manager is gone.
            const std::string cache = BRQPhoneBookSsidCache().path();
            if (fnd::FileManager::exists(cache)) {
                ASSERT_TRUE(fnd::FileManager::remove(cache));
            }
            HeldFileRead held(cache);
            RoamingManager quitting;
            if (setUpStarted) {
                quitting.initialObjects();
                ASSERT_TRUE(quitting.supportedSSIDsPending());
            }
            EXPECT_TRUE(quitting.saveState());
        }
        // The release left the read under way on its worker (reading the book, writing the cache):
        // it ends before the next start reads them.
        ASSERT_TRUE(test_support::everyWorkerFree());
        EXPECT_EQ(fnd::PropertyList::readFile(stateFile).value_or(fnd::Value()), saved);
    }

    RoamingManager restarted;
    restarted.initialObjects();
    waitForPatterns(restarted);
    EXPECT_TRUE(restarted.connected());
    EXPECT_EQ(restarted.connectTime(), 5);
    restarted.logoff();
    EXPECT_FALSE(partner.loggedIn());
}

// A login of this run supersedes the saved one: once it has ended, before the patterns arrived, the
// file says so and their arrival takes up no login.
TEST_F(RoamingLoginTest, ALoginEndedBeforeThePatternsArriveStaysEnded) {
    std::optional<HeldFileRead> held(std::in_place, BRQPhoneBookSsidCache().path());
    setSSID(kEngineSSID);
    open();
    ASSERT_TRUE(manager().supportedSSIDsPending());
    ASSERT_EQ(manager().state(), RoamingManager::PathEngine);
    enterAccount(kMobile, kPassword);
    dial();
    waitForEngine(true);
    closeAlerts();
    dial();
    waitForEngine(false);
    closeAlerts();
    ASSERT_TRUE(manager().supportedSSIDsPending());

    held.reset();
    waitForPatterns(manager());
    EXPECT_FALSE(manager().connected());
    EXPECT_FALSE(wispr.loggedIn());
    EXPECT_EQ(fnd::PropertyList::readFile(fnd::Paths::documentPath(RoamingManager::kStateFileName)).value_or(fnd::Value()),
              fnd::Value::dictionary());
}

// Without a saved login there is nothing to keep: the quit writes its state as at any other time.
TEST_F(RoamingLoginTest, AQuitBeforeTheSetUpWritesTheStateWhenNoLoginWasSaved) {
    const std::string stateFile = fnd::Paths::documentPath(RoamingManager::kStateFileName);
    if (fnd::FileManager::exists(stateFile)) {
        ASSERT_TRUE(fnd::FileManager::remove(stateFile));
    }
    RoamingManager quitting;
    EXPECT_TRUE(quitting.saveState());
    EXPECT_EQ(fnd::PropertyList::readFile(stateFile).value_or(fnd::Value()), fnd::Value::dictionary());
}

TEST_F(RoamingLoginTest, ARestoredEngineLoginIsEndedAtItsSavedLogoffAddress) {
    openOn(kEngineSSID);
    driver.tap("#dial");
    waitForEngine(true);
    closeAlerts();
    ASSERT_TRUE(wispr.loggedIn());
    const fnd::Value saved =
        fnd::PropertyList::readFile(fnd::Paths::documentPath(RoamingManager::kStateFileName)).value_or(fnd::Value());
    ASSERT_TRUE(saved.get("OffURL").isString());

    // A new process: its engine ran no login, the saved address still ends this one.
    manager().releaseObject();
    RoamingManager restarted;
    setUpAndWait(restarted);
    ASSERT_TRUE(restarted.connected());
    restarted.logoff();
    ASSERT_TRUE(spinUntil([&] { return !restarted.connected(); }));
    EXPECT_FALSE(wispr.loggedIn());
}

TEST_F(RoamingLoginTest, ASavedLoginIsNotRestoredAwayFromRoaming) {
    openOn(kLibrarySSID);
    dial();
    ASSERT_TRUE(manager().connected());
    manager().saveState();
    manager().releaseObject();

    setSSID("Elsewhere");
    RoamingManager restarted;
    setUpAndWait(restarted);
    EXPECT_FALSE(restarted.connected());
    EXPECT_EQ(restarted.username(), kMobile);
}

// A restart with a saved roaming login: the new screen hears "offline" from the hotspot login as it
// registers with it, before the roaming login is restored. The restored login goes on from its
// real start time and the next tap ends it, where the stale "offline" ended it in the manager only
// and the screen showed "00 : 00 : 0-1" and then failed to log on again.
TEST_F(RoamingLoginTest, ARestartResumesTheSavedLoginFromItsStartAndTheNextTapEndsIt) {
    openOn(kLibrarySSID);
    dial();
    ASSERT_TRUE(manager().connected());
    tick(5);

    restartWithSavedLogin();
    ASSERT_TRUE(manager().connected());
    EXPECT_EQ(manager().connectTime(), 5);
    EXPECT_EQ(screen().locationLabel()->text(), "00 : 00 : 05");
    EXPECT_EQ(face(), kDisconnectFace);
    tick();
    EXPECT_EQ(screen().locationLabel()->text(), "00 : 00 : 06");

    dial();
    EXPECT_FALSE(manager().connected());
    EXPECT_FALSE(partner.loggedIn());
    EXPECT_EQ(screen().statusLabel()->text(), kOfflineText);
    EXPECT_THAT(alerts(), ElementsAre());
}

// A start away from Wi-Fi keeps the saved login (a quit meanwhile too) until the device joins the
// partner's network: then it is taken up, once, as at a start there, and a logoff ends it at the
// gateway. It was dropped at the set-up, and a login then failed at a gateway that still held the
// session.
TEST_F(RoamingLoginTest, ASavedLoginIsTakenUpWhenThePartnersNetworkIsJoinedLate) {
    openOn(kLibrarySSID);
    dial();
    ASSERT_TRUE(manager().connected());
    tick(5);
    const std::string stateFile = fnd::Paths::documentPath(RoamingManager::kStateFileName);
    const fnd::Value saved = fnd::PropertyList::readFile(stateFile).value_or(fnd::Value());
    ASSERT_TRUE(saved.contains("LastDate"));

    // A new process, off Wi-Fi: the last one's manager knows nothing of the login any more.
    manager().resetVelantraRoamingState();
    manager().releaseObject();
    ASSERT_TRUE(fnd::PropertyList::writeFile(stateFile, saved));
    dropWiFi();
    RoamingManager restarted;
    setUpAndWait(restarted);
    fnd::Clock::advance(20);
    EXPECT_FALSE(restarted.connected());
    // A quit here (the application saves the roaming state) keeps the login for later.
    EXPECT_TRUE(restarted.saveState());
    EXPECT_EQ(fnd::PropertyList::readFile(stateFile).value_or(fnd::Value()), saved);

    join(kLibrarySSID);
    ASSERT_TRUE(restarted.connected());
    EXPECT_EQ(restarted.connectTime(), 25);
    EXPECT_EQ(restarted.username(), kMobile);

    restarted.logoff();
    EXPECT_FALSE(restarted.connected());
    EXPECT_FALSE(partner.loggedIn());
    // Taken up once: the next join finds nothing saved.
    dropWiFi();
    join(kLibrarySSID);
    EXPECT_FALSE(restarted.connected());
}

// A start on another network, then the partner's: the end of the saved login taken up there leaves
// its logoff's text on the strip, as within one run. The watch's next look at the Wi-Fi replaced it
// with the invitation to log on at the partner's network.
TEST_F(RoamingLoginTest, TheLogoffOfALoginTakenUpOnALateJoinKeepsItsText) {
    openOn(kLibrarySSID);
    dial();
    ASSERT_TRUE(manager().connected());
    tick(5);

    restartOn("Elsewhere");
    tick(3);
    ASSERT_FALSE(manager().connected());
    // The probe sent on the other network has answered before the device moves on; on the
    // partner's network its web server lets the device through, the partner holding the session.
    ASSERT_TRUE(awaitExchanges());
    gateway.setInternetOpen(true);
    join(kLibrarySSID);
    ASSERT_TRUE(manager().connected());
    tick(8);
    EXPECT_EQ(face(), kDisconnectFace);

    dial();
    ASSERT_FALSE(manager().connected());
    EXPECT_FALSE(partner.loggedIn());
    tick(2);
    EXPECT_EQ(screen().statusLabel()->text(), kOfflineText);
    EXPECT_EQ(face(), kConnectFace);
    EXPECT_THAT(alerts(), ElementsAre());
}

// The restored login belongs to the account that made it, whatever the current account is now; the
// fields, which only a login at the operator's hotspot keeps, show the current account, disabled
// while the login is up.
TEST_F(RoamingLoginTest, ARestoredLoginStaysItsAccountsWhileTheFieldsShowTheCurrentOne) {
    openOn(kLibrarySSID);
    dial();
    ASSERT_TRUE(manager().connected());
    setAccount(kTimeCard, "qg", "card77x");

    restartWithSavedLogin();
    ASSERT_TRUE(manager().connected());
    EXPECT_EQ(manager().username(), kMobile);
    EXPECT_EQ(screen().accountTextField()->text(), kTimeCard);
    EXPECT_EQ(screen().passwordTextField()->text(), "card77x");
    EXPECT_FALSE(screen().accountTextField()->isEnabled());
}

// A start reads the state file once: the saved login is taken up from the manager's first reading
// once set-up can classify the SSID.
TEST_F(RoamingLoginTest, AStartReadsTheSavedLoginOnceAndTakesItUpOnceSetUp) {
    const std::string stateFile = fnd::Paths::documentPath(RoamingManager::kStateFileName);
    ASSERT_TRUE(fnd::PropertyList::writeFile(
        stateFile, fnd::Value::dictionary({{"UserName", kMobile}, {"LastDate", static_cast<std::int64_t>(kStart) - 5}})));
    setSSID(kLibrarySSID);
    test_support::FileAccesses accesses;
    RoamingManager restarted;
    EXPECT_EQ(restarted.username(), kMobile);
    setUpAndWait(restarted);
    EXPECT_TRUE(restarted.connected());
    EXPECT_EQ(restarted.connectTime(), 5);
    EXPECT_EQ(accesses.readsOf(stateFile), 1);
}

// A saved login the start could not read for now (out of descriptors) is neither written over nor
// forgotten: a save while it still cannot be read writes nothing and is announced; once it can be,
// a save of this run, logged on nowhere, leaves the login in the file, and the set-up on the
// partner's network takes it up.
TEST_F(RoamingLoginTest, ASavedLoginThatCouldNotBeReadForNowIsKeptUntilItIsTakenUp) {
    const std::string stateFile = fnd::Paths::documentPath(RoamingManager::kStateFileName);
    const fnd::Value saved =
        fnd::Value::dictionary({{"UserName", kMobile}, {"LastDate", static_cast<std::int64_t>(kStart) - 5}});
    ASSERT_TRUE(fnd::PropertyList::writeFile(stateFile, saved));
    const std::optional<std::string> bytes = fnd::FileManager::readFile(stateFile);
    setSSID(kLibrarySSID);
    test_support::NotWrittenAnnouncements notWritten;
    std::optional<RoamingManager> restarted;
    {
        const test_support::DescriptorsUsedUp noneLeft;
        restarted.emplace();
    }
    EXPECT_FALSE(restarted->username());
    {
        const test_support::DescriptorsUsedUp noneLeft;
        EXPECT_FALSE(restarted->saveState());
    }
    EXPECT_EQ(fnd::FileManager::readFile(stateFile), bytes);
    EXPECT_EQ(notWritten.seen(), std::vector<std::string>{stateFile});

    EXPECT_TRUE(restarted->saveState());
    EXPECT_EQ(fnd::FileManager::readFile(stateFile), bytes);
    setUpAndWait(*restarted);
    EXPECT_TRUE(restarted->connected());
    EXPECT_EQ(restarted->connectTime(), 5);
    EXPECT_EQ(notWritten.seen().size(), 1u);
}

TEST_F(RoamingLoginTest, ASavedLoginTimeThatIsNoPastMomentIsNotRestored) {
    const std::string stateFile = fnd::Paths::documentPath(RoamingManager::kStateFileName);
    for (const std::int64_t lastDate : {std::int64_t{0}, static_cast<std::int64_t>(kStart) + 60}) {
        SCOPED_TRACE(lastDate);
        ASSERT_TRUE(fnd::PropertyList::writeFile(
            stateFile, fnd::Value::dictionary({{"UserName", kMobile}, {"LastDate", lastDate}})));
        setSSID(kLibrarySSID);
        RoamingManager restarted;
        setUpAndWait(restarted);
        EXPECT_FALSE(restarted.connected());
        EXPECT_EQ(restarted.getLoginTimeString(), "00 : 00 : 00");
    }
}

TEST_F(RoamingLoginTest, TheTimeLeftComesFromTheBalanceReplyAndCountsDown) {
    balance.setBalance(kTimeCard, "-2");
    openOn(kLibrarySSID, kTimeCard);
    partner.setCredentials(std::string(kPartnerPrefix) + kTimeCard + "@card.corvanta.example", kPassword);

    dial();
    ASSERT_TRUE(manager().connected());
    tick();
    EXPECT_EQ(balance.accountsAsked(), std::vector<std::string>{kTimeCard});
    EXPECT_EQ(screen().locationLabel()->text(), "01 : 59 : 59");
    tick();
    EXPECT_EQ(screen().locationLabel()->text(), "01 : 59 : 58");
    EXPECT_EQ(balance.accountsAsked().size(), 1u);
}

TEST_F(RoamingLoginTest, APositiveBalanceLeavesNoTimeAndTheTimeOnlineShows) {
    balance.setBalance(kTimeCard, "3");
    openOn(kLibrarySSID, kTimeCard);
    partner.setCredentials(std::string(kPartnerPrefix) + kTimeCard + "@card.corvanta.example", kPassword);

    dial();
    ASSERT_TRUE(manager().connected());
    tick();
    EXPECT_EQ(manager().timeLeft(), 0);
    EXPECT_EQ(screen().locationLabel()->text(), "00 : 00 : 01");
}

}  // namespace
}  // namespace screen_test
