/*
 * Exercises NSWISPrEngine end to end against a lab WISPr gateway. Each test writes a rules file
 * into a temporary home, builds an engine that probes the gateway, and serves the run loop until
 * the recording observer hears an outcome. Reports arrive as strings such as "login:0:1", so
 * expectations compare whole event vectors. Time is virtual, so poll delays pass only when a test
 * calls fnd::Clock::advance. Later tests check the host-facing loop calls Pelorus_RunUntil,
 * Pelorus_EventFd and Pelorus_Dispatch, and where the engine's log and console lines end up.
 */
#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Clock.h"
#include "DeploymentSettings.h"
#include "LabCA.h"
#include "Pelorus.h"
#include "RunLoop.h"
#include "Settings.h"
#include "SystemLogListener.h"
#include "WisprGateway.h"
#include "WisprGatewayPages.h"
#include "TemporaryHome.h"
#include "fixtures/WisprTestSupport.h"

namespace engine_test {
namespace {

using test_support::ignoreBrokenPipes;
using test_support::serveReady;
using test_support::spinUntil;

using Style = lab::WisprGateway::ProbeStyle;
using Pages = lab::WisprGatewayPages;

// The second dash-separated part, 1000, is compared with the rules file's ID attribute.
// TheProfileMustNameTheRulesFilesPhoneBook shows a middle part of 2000 refused as a mismatch and
// "01-1000" refused for its format.
const char* const kProfileId = "01-1000-000000000001-IOS-01";
// Forty characters is more than the 32 prefix characters that reach the gateway in
// TheUserNameGetsTheRulesPrefixAndSuffix.
const std::string kLongPrefix(40, 'P');

// Rules with the lab's SSIDs; the phone-book id is 1000.
const std::string kRules = R"(<?xml version="1.0" encoding="utf-8"?>
<rules version="2.4" ID="1000">
  <hotspot><ssid>Skarvent-Free</ssid><prefix>SKV/</prefix><suffix>@skarvent.roam</suffix></hotspot>
  <hotspot><ssid>Plain Lounge</ssid></hotspot>
  <hotspot><ssid>Long Prefix</ssid><prefix>)" + kLongPrefix + R"(</prefix><suffix>@s</suffix></hotspot>
</rules>)";

// Records the engine's reports as "login:<result>:<wispr>", "logoff:<code>", "error:<code>".
class EngineRecorder : public WISPrEngineObserver {
public:
    // Holds the reports in arrival order. Every engine in a test reports into this one observer,
    // so tests that run several cases clear it before each case.
    std::vector<std::string> events;
    // Called with each report as it is recorded (inside the engine's call).
    std::function<void(const std::string& event)> onEvent;

    // Connect and disconnect reports are recorded too. One arriving during a login would therefore
    // make the exact event comparisons fail.
    void OnConnect(int code) override { record("connect:" + std::to_string(code)); }
    void OnDisconnect() override { record("disconnect"); }
    void OnLogin(int result, int wispr) override
    {
        record("login:" + std::to_string(result) + ":" + std::to_string(wispr));
    }
    void OnLogoff(int code) override { record("logoff:" + std::to_string(code)); }
    void OnError(int code) override { record("error:" + std::to_string(code)); }

private:
    // The event is stored before the hook runs, so a hook that inspects events already sees the
    // report that triggered it.
    void record(const std::string& event)
    {
        events.push_back(event);
        if (onEvent) onEvent(event);
    }
};

class EngineLoginTest : public testing::Test {
protected:
    // Virtual time starts before the engine exists, so the delays it schedules are measured on the
    // clock the tests advance. The rules file is written before SetPhonebook reads it.
    void SetUp() override
    {
        fnd::RunLoop::main();
        ignoreBrokenPipes();
        fnd::Clock::useVirtualTime(1'700'000'000.0);
        loadLabCASettings(lab::LabCA::shared().caFile());

        rulesPath_ = home_.path("wisprrules.dat");
        writeRulesFile(rulesPath_, kRules);
        engine_ = std::make_unique<NSWISPrEngine>(&observer_, engineSettings(gateway_));
        engine_->SetPhonebook(rulesPath_, kProfileId);
    }
    // The engine is released first so nothing it has pending can report into a fixture being torn
    // down. serveReady then drains queued loop work before the gateway stops and real time
    // returns.
    void TearDown() override
    {
        engine_.reset();
        serveReady();
        gateway_.stop();
        fnd::Clock::useRealTime();
    }

    // What the host hands an engine: the test key table and the probe address of `gateway`.
    static WISPrEngineSettings engineSettings(const lab::WisprGateway& gateway)
    {
        // Pairs the test key table with the probe address, so each engine probes exactly the
        // gateway it was built for.
        return WISPrEngineSettings{testKeyHex(), gateway.probeUrl()};
    }

    // A second engine, probing `gateway`, reading the rules file.
    std::unique_ptr<NSWISPrEngine> engineFor(const lab::WisprGateway& gateway)
    {
        // Reports into the fixture's observer_, so engines built per case share one events vector.
        auto engine = std::make_unique<NSWISPrEngine>(&observer_, engineSettings(gateway));
        engine->SetPhonebook(rulesPath_, kProfileId);
        return engine;
    }

    // Starts a login and serves the run loop until the observer hears its outcome.
    void loginToEnd(const std::string& ssid = "Skarvent-Free", const std::string& user = "alice",
                    const std::string& password = "secret")
    {
        ASSERT_TRUE(engine_->Login(ssid, user, password));
        // Any first report ends the wait, not only a login report. Callers then check which report
        // it was.
        ASSERT_TRUE(spinUntil([&] { return !observer_.events.empty(); }));
    }

    // How many responses the engine has read to their end (each one is logged).
    static size_t completedResponses()
    {
        // Counts every "Request Completed:" line in the log so far. Each search starts one past
        // the last hit, so no line is counted twice. The total is cumulative since the test began:
        // it reaches 2 once the probe and the login POST are read.
        const std::string log = engineLog();
        size_t count = 0;
        for (size_t at = log.find("Request Completed:"); at != std::string::npos;
             at = log.find("Request Completed:", at + 1))
            ++count;
        return count;
    }

    // Method and path only, without the query, for comparing the order of requests.
    std::vector<std::string> paths() const
    {
        std::vector<std::string> result;
        for (const lab::WisprGatewayRequest& r : gateway_.requests()) result.push_back(r.request.method + " " + r.request.path);
        return result;
    }

    test_support::TemporaryHome home_;
    EngineLogInDocuments log_;
    lab::WisprGateway gateway_{lab::LabCA::shared()};
    std::string rulesPath_;
    // Declared before engine_, so the engine that keeps this observer's address is destroyed
    // first.
    EngineRecorder observer_;
    std::unique_ptr<NSWISPrEngine> engine_;
};

// However the gateway answers the probe, the login ends the same way. Only the request paths
// differ: every style except a WISPr page served straight from the probe adds a GET of /portal.
TEST_F(EngineLoginTest, LogsInWhateverWayTheProbeIsAnswered)
{
    const struct {
        const char* name;
        Style style;
        std::vector<std::string> paths;
    } cases[] = {
        {"WISPr page", Style::WisprPage, {"GET /", "POST /login"}},
        {"Location", Style::Location, {"GET /", "GET /portal", "POST /login"}},
        {"Refresh", Style::Refresh, {"GET /", "GET /portal", "POST /login"}},
        {"meta refresh", Style::MetaRefresh, {"GET /", "GET /portal", "POST /login"}},
        {"Proxy", Style::Proxy, {"GET /", "GET /portal", "POST /login"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh gateway per case, so its request list and logged-in user reflect this case
        // alone.
        lab::WisprGateway gateway(lab::LabCA::shared());
        gateway.setProbeStyle(c.style);
        std::unique_ptr<NSWISPrEngine> engine = engineFor(gateway);
        // Cleared because earlier cases reported into the same observer.
        observer_.events.clear();

        ASSERT_TRUE(engine->Login("Skarvent-Free", "alice", "secret"));
        // Login returns before any exchange completes. The engine is still running here and stops
        // only after its report.
        EXPECT_TRUE(engine->IsRunning());
        ASSERT_TRUE(spinUntil([&] { return !observer_.events.empty(); }));
        EXPECT_EQ((std::vector<std::string>{"login:0:1"}), observer_.events);
        // The rules file's prefix "SKV/" and suffix "@skarvent.roam" wrap the user name "alice".
        EXPECT_EQ("SKV/alice@skarvent.roam", gateway.loggedInUser());
        std::vector<std::string> seen;
        for (const auto& r : gateway.requests()) seen.push_back(r.request.method + " " + r.request.path);
        EXPECT_EQ(c.paths, seen);
        // 3 is the execute state after a completed login. LogoffAfterAWisprLoginAsksTheGateway
        // expects 6 after a gateway logoff.
        EXPECT_EQ(3, engine->GetExecuteState());
        EXPECT_TRUE(engine->IsWisprMode());
        EXPECT_FALSE(engine->IsRunning());
        std::string logoffUrl;
        ASSERT_TRUE(engine->GetLogoffUrl(logoffUrl));
        EXPECT_EQ(gateway.url("/logoff"), logoffUrl);
        // The engine was declared after the gateway, so it is destroyed at the end of the
        // iteration, before the gateway object itself.
        gateway.stop();
    }
}

TEST_F(EngineLoginTest, APendingLoginIsPolledUnderVirtualTime)
{
    // Two pending answers with a 5-second delay: the POST and the first poll are answered 201 and
    // the second poll 50, as the inline comments trace.
    gateway_.setPendingPolls(2, 5);
    ASSERT_TRUE(engine_->Login("Skarvent-Free", "alice", "secret"));
    ASSERT_TRUE(spinUntil([&] { return completedResponses() == 2; }));  // the login POST: 201
    // A 201 is not an outcome, so after serving what is ready the observer must still be empty.
    serveReady();
    EXPECT_TRUE(observer_.events.empty());

    // Four of the five seconds pass: no poll may go out yet, so the gateway still counts two
    // requests.
    fnd::Clock::advance(4);
    serveReady();
    EXPECT_EQ(2u, gateway_.requestCount());
    // The fifth second reaches the delay, and the first poll is sent.
    fnd::Clock::advance(1);
    ASSERT_TRUE(spinUntil([&] { return completedResponses() == 3; }));  // first poll: 201
    EXPECT_EQ(3u, gateway_.requestCount());
    EXPECT_TRUE(engine_->IsRunning());
    EXPECT_TRUE(observer_.events.empty());
    // The first poll's 201 starts another 5-second wait before the second poll.
    fnd::Clock::advance(5);
    ASSERT_TRUE(spinUntil([&] { return !observer_.events.empty(); }));    // second poll: 50

    EXPECT_EQ((std::vector<std::string>{"login:0:1"}), observer_.events);
    EXPECT_EQ((std::vector<std::string>{"GET /", "POST /login", "GET /poll", "GET /poll"}), paths());
    EXPECT_TRUE(gateway_.loggedIn());
}

TEST_F(EngineLoginTest, WhileTheEngineWaitsToPollTheLogHoldsTheAnswerThatAskedForIt)
{
    gateway_.setPendingPolls(2, 5);
    ASSERT_TRUE(engine_->Login("Skarvent-Free", "alice", "secret"));
    // Between the POST's 201 and the first poll, the log already holds that reply, recognised by
    // its LoginResultsURL field. The log is printed if the wait fails.
    EXPECT_TRUE(spinUntil([] { return engineLog().find("LoginResultsURL") != std::string::npos; }))
        << engineLog();
    // No poll has gone out before the delay has passed.
    EXPECT_EQ(2u, gateway_.requestCount());
    fnd::Clock::advance(5);
    ASSERT_TRUE(spinUntil([&] { return gateway_.requestCount() == 3; }));
}

TEST_F(EngineLoginTest, RefusalsReachTheObserverAsErrors)
{
    const struct {
        const char* name;
        std::function<void(lab::WisprGateway&)> script;
        std::string outcome;
    } cases[] = {
        {"wrong password", [](lab::WisprGateway& g) { g.addAccount("SKV/alice@skarvent.roam", "other"); }, "error:100"},
        {"refusal code", [](lab::WisprGateway& g) { g.addAccount("x", "y"); g.setRefusalCode(102); }, "error:102"},
        {"login page missing", [](lab::WisprGateway& g) { g.enqueue("/login", Pages::response(404, {}, "gone")); },
         "error:404"},
        {"probe closed unanswered", [](lab::WisprGateway& g) { g.enqueue("/", std::vector<std::string>{}); },
         "error:-1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        lab::WisprGateway gateway(lab::LabCA::shared());
        // The script runs before the engine is built, so the very first probe meets the refusal.
        c.script(gateway);
        std::unique_ptr<NSWISPrEngine> engine = engineFor(gateway);
        observer_.events.clear();

        ASSERT_TRUE(engine->Login("Skarvent-Free", "alice", "secret"));
        ASSERT_TRUE(spinUntil([&] { return !observer_.events.empty(); }));
        EXPECT_EQ((std::vector<std::string>{c.outcome}), observer_.events);
        EXPECT_FALSE(gateway.loggedIn());
        EXPECT_FALSE(engine->IsRunning());
        gateway.stop();
    }
}

TEST_F(EngineLoginTest, LogoffAfterAWisprLoginAsksTheGateway)
{
    loginToEnd();
    observer_.events.clear();
    // Logoff only sends the request here; the report follows once the loop is served.
    engine_->Logoff();
    EXPECT_TRUE(observer_.events.empty());  // the outcome comes from the gateway
    ASSERT_TRUE(spinUntil([&] { return !observer_.events.empty(); }));
    EXPECT_EQ((std::vector<std::string>{"logoff:0"}), observer_.events);
    // The logoff goes to the address named in the gateway's login reply.
    EXPECT_EQ("GET /logoff", paths().back());
    EXPECT_FALSE(gateway_.loggedIn());
    EXPECT_EQ(6, engine_->GetExecuteState());
}

TEST_F(EngineLoginTest, LogoffWithNothingToAskEndsAtOnce)
{
    // An open network: the login needs no WISPr, the logoff no request.
    gateway_.enqueue("/", Pages::response(200, {}, Pages::openPage()));
    // The open page as the probe's answer ends the login with a WISPr flag of 0 and leaves no
    // logoff address.
    loginToEnd();
    EXPECT_EQ((std::vector<std::string>{"login:0:0"}), observer_.events);
    EXPECT_FALSE(engine_->IsWisprMode());
    std::string logoffUrl;
    EXPECT_FALSE(engine_->GetLogoffUrl(logoffUrl));
    // With nothing to ask, Logoff reports synchronously: the expectation follows without serving
    // the loop.
    engine_->Logoff();
    EXPECT_EQ((std::vector<std::string>{"login:0:0", "logoff:0"}), observer_.events);

    // A WISPr login whose gateway named no logoff address.
    gateway_.enqueue("/login", Pages::response(200, {}, Pages::pageWithBlock(Pages::block(
                                                            "AuthenticationReply", {{"ResponseCode", "50"}}))));
    observer_.events.clear();
    loginToEnd();
    EXPECT_EQ((std::vector<std::string>{"login:0:1"}), observer_.events);
    const size_t requests = gateway_.requestCount();
    engine_->Logoff();
    // An empty address counts as none, like the call without one. Each still reports logoff:0 at
    // once.
    engine_->Logoff("");
    serveReady();
    EXPECT_EQ((std::vector<std::string>{"login:0:1", "logoff:0", "logoff:0"}), observer_.events);
    // Neither logoff sent a request.
    EXPECT_EQ(requests, gateway_.requestCount());
}

TEST_F(EngineLoginTest, LogoffThroughAGivenAddress)
{
    loginToEnd();
    observer_.events.clear();
    // The given address is used as written, query included. Afterwards the engine reports it from
    // GetLogoffUrl.
    engine_->Logoff(gateway_.url("/logoff?session=restored"));
    ASSERT_TRUE(spinUntil([&] { return !observer_.events.empty(); }));
    EXPECT_EQ((std::vector<std::string>{"logoff:0"}), observer_.events);
    EXPECT_EQ("session=restored", gateway_.requests().back().request.query);
    std::string kept;
    ASSERT_TRUE(engine_->GetLogoffUrl(kept));
    EXPECT_EQ(gateway_.url("/logoff?session=restored"), kept);
}

TEST_F(EngineLoginTest, LoginOverTls)
{
    // Only the login POST goes over TLS; the probe stays plain, as the two requests' tls flags
    // show.
    gateway_.setLoginOverTls(true);
    loginToEnd();
    EXPECT_EQ((std::vector<std::string>{"login:0:1"}), observer_.events);
    const std::vector<lab::WisprGatewayRequest> requests = gateway_.requests();
    ASSERT_EQ(2u, requests.size());
    EXPECT_FALSE(requests[0].tls);
    EXPECT_TRUE(requests[1].tls);
}

TEST_F(EngineLoginTest, AnSsidOutsideTheRulesFileIsRefused)
{
    EXPECT_TRUE(engine_->IsWISPrSSID("Skarvent-Free"));
    EXPECT_FALSE(engine_->IsWISPrSSID("Other Net"));
    // An SSID missing from the rules file and an empty one are both refused synchronously, before
    // any request or report.
    EXPECT_FALSE(engine_->Login("Other Net", "alice", "secret"));
    EXPECT_FALSE(engine_->Login("", "alice", "secret"));
    serveReady();
    EXPECT_TRUE(observer_.events.empty());
    EXPECT_EQ(0u, gateway_.requestCount());
    // The log line names the SSID that was not found.
    EXPECT_NE(std::string::npos, engineLog().find("cann't find ssid in phonebook:[Other Net]\r\n"));
}

TEST_F(EngineLoginTest, TheUserNameGetsTheRulesPrefixAndSuffix)
{
    const struct {
        const char* ssid;
        std::string user;
        std::string sent;
    } cases[] = {
        {"Skarvent-Free", "alice", "SKV/alice@skarvent.roam"},
        {"Plain Lounge", "bob", "bob"},
        {"Long Prefix", "carol", std::string(32, 'P') + "carol@s"},       // the prefix is cut to 32
        {"Plain Lounge", std::string(300, 'u'), std::string(255, 'u')},  // the name to 255
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ssid);
        observer_.events.clear();
        // Each case logs off and waits for its second report before the next login. An engine
        // refuses a new login while an exchange runs (see OneExchangeAtATime).
        loginToEnd(c.ssid, c.user, "secret");
        EXPECT_EQ(c.sent, gateway_.loggedInUser());
        engine_->Logoff();
        // The two reports are this case's login and logoff, counted since the clear.
        ASSERT_TRUE(spinUntil([&] { return observer_.events.size() == 2; }));
    }
    // The password is never logged; the decorated user name is.
    const std::string log = engineLog();
    // "secret" is the only password used in this test, so any occurrence in the log would be it.
    EXPECT_EQ(std::string::npos, log.find("secret"));
    EXPECT_NE(std::string::npos, log.find("loing user:[SKV/alice@skarvent.roam]\r\n"));
}

TEST_F(EngineLoginTest, TheProfileMustNameTheRulesFilesPhoneBook)
{
    const struct {
        const char* profile;
        bool started;
        const char* logged;
    } cases[] = {
        {"01-1000-000000000001-IOS-01", true, "loing user:"},
        {"011000", false, "not set profile id\r\n"},
        {"01-1000", false, "profile id format error\r\n"},
        {"01-2000-000000000001-IOS-01", false, "profile id not match phonebook id,error\r\n"},
        {"01-10000-1", false, "profile id not match phonebook id,error\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.profile);
        // Only log text written since this case started is searched, so an earlier case's line
        // cannot satisfy a later one.
        const size_t logged = engineLog().size();
        // Built fresh with the case's profile. "011000" has no dash, "01-1000" lacks the later
        // parts, and a middle part of 2000 or 10000 does not match the ID 1000.
        NSWISPrEngine engine(&observer_, engineSettings(gateway_));
        engine.SetPhonebook(rulesPath_, c.profile);
        EXPECT_EQ(c.started, engine.Login("Skarvent-Free", "alice", "secret"));
        EXPECT_NE(std::string::npos, engineLog().substr(logged).find(c.logged));
    }

    // A rules file without a phone-book id takes a profile whose middle part is empty.
    const std::string noId = home_.path("noid.dat");
    // The rules element carries no ID attribute.
    writeRulesFile(noId, "<rules><a><ssid>Open</ssid></a>" + std::string(300, ' ') + "</rules>");
    NSWISPrEngine engine(&observer_, engineSettings(gateway_));
    engine.SetPhonebook(noId, "01--rest");
    // With no ID in the file the version reads "1000", the same as an engine that loaded nothing
    // (see RulesFileQuestions).
    EXPECT_EQ("1000", engine.GetPhonebookVersion());
    // The empty middle part of "01--rest" is accepted against the missing ID, so the login starts.
    EXPECT_TRUE(engine.Login("Open", "alice", "secret"));
}

TEST_F(EngineLoginTest, RulesFileQuestions)
{
    // A loaded rules file reports its version attribute, 2.4, not its ID.
    EXPECT_EQ("2.4", engine_->GetPhonebookVersion());
    NSWISPrEngine unloaded(&observer_, engineSettings(gateway_));
    EXPECT_EQ("1000", unloaded.GetPhonebookVersion());
    EXPECT_FALSE(unloaded.IsWISPrSSID("Skarvent-Free"));
    EXPECT_EQ(0, unloaded.GetExecuteState());
    EXPECT_FALSE(unloaded.IsRunning());
    EXPECT_FALSE(unloaded.IsWisprMode());
    std::string url = "untouched";
    // A failed GetLogoffUrl leaves the caller's string as it was.
    EXPECT_FALSE(unloaded.GetLogoffUrl(url));
    EXPECT_EQ("untouched", url);
}

TEST_F(EngineLoginTest, OneExchangeAtATime)
{
    ASSERT_TRUE(engine_->Login("Skarvent-Free", "alice", "secret"));
    // Refused while the first exchange runs, so the gateway only ever sees alice.
    EXPECT_FALSE(engine_->Login("Skarvent-Free", "bob", "secret"));
    ASSERT_TRUE(spinUntil([&] { return !observer_.events.empty(); }));
    EXPECT_EQ((std::vector<std::string>{"login:0:1"}), observer_.events);
    EXPECT_EQ("SKV/alice@skarvent.roam", gateway_.loggedInUser());
}

TEST_F(EngineLoginTest, OnlyLoginLogoffAndErrorEventsReachTheObserver)
{
    // The first argument selects the report: 0 gave login:0:1, 1 gave logoff:0 and -1 an error
    // carrying 503. Types 2 and 7 report nothing.
    engine_->OnEventNotify(0, 1);
    engine_->OnEventNotify(1, 0);
    engine_->OnEventNotify(-1, 503);
    engine_->OnEventNotify(2, 0);
    engine_->OnEventNotify(7, 0);
    EXPECT_EQ((std::vector<std::string>{"login:0:1", "logoff:0", "error:503"}), observer_.events);

    // The C entry point returns 0 without an engine. With an engine, type 2 returns 1 whether or
    // not certificate data and an address are passed.
    EXPECT_EQ(0, WISPr_EventNotify(0, 1, 0, nullptr));
    EXPECT_EQ(1, WISPr_EventNotify(2, 0, 0, engine_.get()));
    t_SslCertData cert = {};
    EXPECT_EQ(1, WISPr_EventNotify(2, reinterpret_cast<std::intptr_t>(&cert),
                                   reinterpret_cast<std::intptr_t>("https://gw/"), engine_.get()));

    EngineRecorder other;
    engine_->SetObserver(&other);
    // m_Observer returns the observer now in use.
    EXPECT_EQ(&other, engine_->m_Observer());
    engine_->OnEventNotify(1, 0);
    EXPECT_EQ(1u, other.events.size());
    engine_->SetObserver(nullptr);
    // With no observer the report is dropped; this call only has to return.
    engine_->OnEventNotify(1, 0);  // no observer: nothing
}

TEST_F(EngineLoginTest, AReleasedEngineSendsNothingMore)
{
    // One pending answer with a 3-second delay. The engine is released after the POST's 201, so
    // advancing 10 seconds, well past the delay, must send no poll and report nothing.
    gateway_.setPendingPolls(1, 3);
    ASSERT_TRUE(engine_->Login("Skarvent-Free", "alice", "secret"));
    ASSERT_TRUE(spinUntil([&] { return completedResponses() == 2; }));  // the login POST: 201
    engine_.reset();
    fnd::Clock::advance(10);
    serveReady();
    EXPECT_TRUE(observer_.events.empty());
    EXPECT_EQ(2u, gateway_.requestCount());
}

TEST_F(EngineLoginTest, AHostWaitsForEachResultWithRunUntil)
{
    ASSERT_TRUE(engine_->Login("Skarvent-Free", "alice", "secret"));
    // Pelorus_RunUntil serves the loop until the condition holds or the limit in seconds passes,
    // and returns whether the condition held.
    ASSERT_TRUE(Pelorus_RunUntil([&] { return !observer_.events.empty(); }, test_support::kWaitLimitSeconds));
    EXPECT_EQ((std::vector<std::string>{"login:0:1"}), observer_.events);
    EXPECT_TRUE(gateway_.loggedIn());

    engine_->Logoff();
    ASSERT_TRUE(Pelorus_RunUntil([&] { return observer_.events.size() == 2; }, test_support::kWaitLimitSeconds));
    EXPECT_EQ("logoff:0", observer_.events.back());
    EXPECT_FALSE(gateway_.loggedIn());

    // A condition that holds already serves nothing; one that never holds gives up at its time.
    EXPECT_TRUE(Pelorus_RunUntil([] { return true; }, 0));
    EXPECT_FALSE(Pelorus_RunUntil([] { return false; }, 0));
}

TEST_F(EngineLoginTest, AHostMayWaitWithoutALimit)
{
    // A host that means "until it holds" passes an infinite or a very long limit: the thread's
    // work is served as with any other limit (here a call posted to the thread's loop).
    for (const double limit : {std::numeric_limits<double>::infinity(), 1e12, std::numeric_limits<double>::max()}) {
        SCOPED_TRACE(limit);
        bool served = false;
        fnd::RunLoop::current().post([&] { served = true; });
        // The posted call runs only if the loop is served. The condition turning true therefore
        // shows that a huge or infinite limit still serves work.
        EXPECT_TRUE(Pelorus_RunUntil([&] { return served; }, limit));
    }
    // A limit that is no number gives up at once.
    EXPECT_FALSE(Pelorus_RunUntil([] { return false; }, std::numeric_limits<double>::quiet_NaN()));
}

TEST_F(EngineLoginTest, AHostWithItsOwnLoopGetsResultsThroughTheDescriptor)
{
    // As a host with a poll() loop of its own does: it never runs the engine's loop itself, and
    // waits on the descriptor for as long as Pelorus_Dispatch said (without a limit when it said
    // -1; here the test's limit).
    const auto serveUntil = [&](std::size_t count) {
        // A wall-clock deadline, because poll() waits in real time, unlike the engine's virtual
        // clock.
        const auto deadline = std::chrono::steady_clock::now() + test_support::kWaitLimit;
        // -1 before the first dispatch means no hint yet, so the first wait uses all the time
        // left.
        int timeout = -1;
        while (observer_.events.size() < count) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) return false;
            // Waits the shorter of Dispatch's hint and the time left. For example, with 3000 ms
            // left and a hint of 250, poll waits 250 ms. A hint of -1 waits up to the limit.
            const int wait = timeout < 0 || timeout > left.count() ? static_cast<int>(left.count()) : timeout;
            pollfd watched{Pelorus_EventFd(), POLLIN, 0};
            // A poll error ends the wait as a failure. A timeout simply falls through to Dispatch.
            if (::poll(&watched, 1, wait) < 0) return false;
            timeout = Pelorus_Dispatch();
        }
        return true;
    };
    ASSERT_TRUE(engine_->Login("Skarvent-Free", "alice", "secret"));
    ASSERT_TRUE(serveUntil(1));
    EXPECT_EQ((std::vector<std::string>{"login:0:1"}), observer_.events);
    engine_->Logoff();
    ASSERT_TRUE(serveUntil(2));
    EXPECT_EQ("logoff:0", observer_.events.back());
    EXPECT_FALSE(gateway_.loggedIn());
    // After the logoff report nothing remains scheduled, so Dispatch asks for no timed wake-up.
    EXPECT_EQ(Pelorus_Dispatch(), -1) << "nothing left to wait for";
}

// A host watching the descriptor edge-triggered is told nothing more of sources that were ready
// before, so a call that leaves some unserved says so.
TEST(EngineHostLoop, ADispatchThatStopsAtItsBatchAsksToBeCalledAgainAtOnce)
{
    // On a loop of its own: a watch that reads one byte a turn from a pipe holding many.
    std::thread([] {
        int fds[2];
        // Non-blocking, so a read on an emptied pipe returns instead of stalling the loop.
        ASSERT_EQ(::pipe2(fds, O_NONBLOCK | O_CLOEXEC), 0);
        const std::string bytes(200, 'x');
        // All 200 bytes are written before any dispatch, so the pipe stays readable across many
        // turns.
        ASSERT_EQ(::write(fds[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
        std::size_t read = 0;
        fnd::RunLoop& loop = fnd::RunLoop::current();
        // Each callback reads one byte, leaving the descriptor readable while bytes remain.
        const auto watch = loop.watchFd(fds[0], fnd::RunLoop::Readable, [&](unsigned) {
            char byte = 0;
            if (::read(fds[0], &byte, 1) == 1) ++read;
        });
        // The first call stops at its batch with bytes left and answers 0, which means "call again
        // now".
        int answer = Pelorus_Dispatch();
        EXPECT_LT(read, bytes.size()) << "one call served every source";
        EXPECT_EQ(answer, 0);
        // As such a host does: again while the answer is 0, then wait on the descriptor.
        for (int calls = 0; answer == 0 && calls < 100; ++calls) answer = Pelorus_Dispatch();
        // Within the 100 further calls every byte is read, and Dispatch then answers -1.
        EXPECT_EQ(read, bytes.size());
        EXPECT_EQ(answer, -1) << "nothing left to wait for";
        loop.unwatchFd(watch);
        ::close(fds[0]);
        ::close(fds[1]);
    }).join();
}

TEST_F(EngineLoginTest, EachResultComesAfterTheLogLinesOfItsSteps)
{
    // What the file holds at the moment of each report, before anyone flushes it.
    std::vector<std::string> logged;
    // The hook reads the log file from disk inside the engine's report call. It captures what was
    // written before each report reached the observer.
    observer_.onEvent = [&](const std::string&) {
        std::ifstream file(fnd::Paths::documentPath("WISPr_Engine.log"), std::ios::binary);
        logged.emplace_back(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    };
    loginToEnd();
    engine_->Logoff();
    ASSERT_TRUE(spinUntil([&] { return observer_.events.size() == 2; }));
    ASSERT_EQ(logged.size(), 2u);
    // The login report comes only after the AuthenticationReply is in the file, and the logoff
    // report after the LogoffReply.
    EXPECT_NE(logged[0].find("AuthenticationReply"), std::string::npos) << logged[0];
    EXPECT_NE(logged[1].find("LogoffReply"), std::string::npos) << logged[1];
}

// The exchange's console lines (the pages and headers it fetched) go to the system log, not to the
// terminal a program's screen is on.
TEST_F(EngineLoginTest, ALoginAndLogoffWriteTheirConsoleLinesToTheSystemLogOnly)
{
    SystemLogListener systemLog;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    loginToEnd();
    engine_->Logoff();
    // The wait's result is kept and asserted only after both captures are taken back. A failed
    // wait therefore still releases stdout and stderr.
    const bool loggedOff = spinUntil([&] { return observer_.events.size() == 2; });
    const std::string out = testing::internal::GetCapturedStdout();
    const std::string err = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(loggedOff);
    EXPECT_EQ(out, "");
    EXPECT_EQ(err, "");
    const std::string console = systemLog.joined();
    // The HTTP status and completion lines reached the system log instead.
    EXPECT_NE(console.find("http code:200"), std::string::npos);
    EXPECT_NE(console.find("Request Completed:"), std::string::npos);
}

}  // namespace
}  // namespace engine_test
