/*
 * Drives CProtocolImpl end to end against a local lab::ManagementServer and checks both what goes
 * out on the wire and what comes back to the observer. Each test queues canned replies on the
 * server by action number, starts a request on the client, then spins the main run loop until the
 * ProtocolRecorder holds the expected number of reports, each compared as a "state:result" string.
 * The fixture brings up the run loop, a virtual clock and a settings file that trusts the lab CA
 * before it creates and configures the client, and it tears the client down before stopping the
 * server. The parameterised suites list request documents and login replies as tables, so one test
 * body covers each action or each failure shape.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "CHashMap.h"
#include "CProtocolImpl.h"
#include "Clock.h"
#include "LabCA.h"
#include "ManagementServer.h"
#include "ManagementServerReplies.h"
#include "Md5.h"
#include "Settings.h"
#include "TemporaryHome.h"
#include "fixtures/WisprTestSupport.h"
#include "protocol_test_support.h"

namespace engine_test {
namespace {

using test_support::ignoreBrokenPipes;
using test_support::serveReady;
using test_support::spinUntil;

using Replies = lab::ManagementServerReplies;

// Prefix of every posted document, placed right after the action code with no line break between
// them.
const std::string kXmlHead = "<?xml version=\"1.0\" encoding=\"utf-8\"?>";

// Builds the expected text of one report, the numeric state and the result joined by a colon, so
// report(EUserLogin, -1) is the state's number followed by ":-1".
std::string report(TOperationState state, int result)
{
    return std::to_string(state) + ":" + std::to_string(result);
}

class ProtocolClientTest : public testing::Test {
protected:
    // The order here matters: the run loop and the clock are set up before the client exists, and
    // the settings with the lab CA file are loaded before the client is created, so the client can
    // trust the lab server's certificate.
    void SetUp() override
    {
        fnd::RunLoop::main();
        ignoreBrokenPipes();
        fnd::Clock::useVirtualTime(1'700'000'000.0);
        fnd::Settings::loadText(R"({"tls":{"extraCAFile":")" + lab::LabCA::shared().caFile() + R"("}})");
        // Initialize runs before any setter, and the key, user, profile and SSID given here are
        // the values the expected documents below spell out.
        client_ = std::make_unique<CProtocolImpl>(recorder_);
        client_->Initialize();
        client_->SetUpgradeServer(server_.url());
        client_->SetMD5Key("27381946");
        client_->SetUserName("alice");
        client_->SetProfileID("01-1000-000000000001-IOS-01");
        client_->SetSSID("Skarvent-Free");
    }
    // Destroys the client before the server is stopped and puts the clock back on real time so
    // later tests are not left on virtual time.
    void TearDown() override
    {
        client_.reset();
        serveReady();
        server_.stop();
        fnd::Clock::useRealTime();
    }

    // Serves the run loop until `count` reports have come.
    void waitForReports(std::size_t count)
    {
        // An ASSERT inside a helper only returns from the helper, so the calling test carries on
        // after a timeout, with the report count printed in the failure.
        ASSERT_TRUE(spinUntil([&] { return recorder_.reports.size() >= count; })) << recorder_.reports.size();
    }
    // Runs one request to its report and returns it.
    std::string run(const std::function<void()>& request)
    {
        // Counts from the reports already present so it works after earlier requests; if the wait
        // fails and nothing was reported, it returns an empty string and the caller's comparison
        // fails instead of reading past the end.
        const std::size_t before = recorder_.reports.size();
        request();
        waitForReports(before + 1);
        return recorder_.reports.empty() ? std::string() : recorder_.reports.back();
    }
    // Queues an accepting reply for action 1 with the given session before starting the login, so
    // the reply is ready when the request arrives.
    std::string login(const std::string& session = "S-100")
    {
        server_.answer(1, Replies::login("0", session));
        return run([&] { client_->UserLogin(); });
    }
    lab::ManagementServerRequest lastRequest() const
    {
        // Returns a default request when the server saw none, so a test fails on its field checks
        // rather than indexing an empty list.
        const auto requests = server_.requests();
        return requests.empty() ? lab::ManagementServerRequest() : requests.back();
    }

    // Members are built in this order and destroyed in reverse, so the recorder is built before
    // the client and outlives it, and the temporary home outlives everything.
    test_support::TemporaryHome home_;
    lab::ManagementServer server_;
    ProtocolRecorder recorder_;
    std::unique_ptr<CProtocolImpl> client_;
};

TEST_F(ProtocolClientTest, LoginPostsTheDigestOfKeyAndUserAsOneLine)
{
    EXPECT_EQ(login(), report(EUserLogin, 0));

    const lab::ManagementServerRequest request = lastRequest();
    const std::string digest = fnd::Md5::hex("27381946alice");
    // The login document is a single line: unlike the other actions, it has no "\r\n" between
    // elements, and it carries the digest in place of the key.
    EXPECT_EQ(request.request.body, "action=01" + kXmlHead + "<message><key>" + digest + "</key><uname>alice</uname></message>");
    EXPECT_EQ(request.request.method, "POST");
    EXPECT_EQ(request.request.target, lab::ManagementServer::kPath);
    // Searches the whole raw request, headers included, so the key cannot leak anywhere, only its
    // digest.
    EXPECT_EQ(request.raw.find("27381946"), std::string::npos) << "the key itself is never sent";
}

TEST_F(ProtocolClientTest, RequestsCarryTheirHeadersInByteOrder)
{
    login();
    const std::string raw = lastRequest().raw;
    // Keeps the head up to and including the last header's CRLF, dropping the blank line, so each
    // header line ends in "\r\n".
    const std::string head = raw.substr(0, raw.find("\r\n\r\n") + 2);
    std::vector<std::string> names;
    // Starts after the request line and takes each name up to its colon; the last find lands at
    // size() - 2, so adding 2 reaches size() and the loop stops.
    for (std::size_t at = head.find("\r\n") + 2; at < head.size(); at = head.find("\r\n", at) + 2)
        names.push_back(head.substr(at, head.find(':', at) - at));
    // Checks the exact order on the wire, which is alphabetical here, not only that these headers
    // are present.
    EXPECT_EQ(names, (std::vector<std::string>{"Accept", "Connection", "Content-Length", "Content-Type", "Host",
                                               "User-Agent"}));
    const lab::ManagementServerRequest request = lastRequest();
    EXPECT_EQ(request.request.header("Content-Type"), "application/x-www-form-urlencoded");
    EXPECT_EQ(request.request.header("User-Agent"), "PelorusConnection");
    EXPECT_EQ(request.request.header("Connection"), "close");
}

TEST_F(ProtocolClientTest, TheDigestHashesKeyAndUserCutTo255Bytes)
{
    // The key and the user are each at most 255 bytes, then their join is cut to 255: 200 'k' +
    // 100 'u' is 300 bytes, trimmed to 200 'k' + 55 'u'; an empty key hashes only "alice"; 255 'k'
    // + "bob" hashes only the 255 'k'.
    const struct {
        std::string key;
        std::string user;
    } cases[] = {
        {"", "alice"},
        {std::string(200, 'k'), std::string(100, 'u')},
        {std::string(255, 'k'), "bob"},
    };
    for (const auto& c : cases) {
        const std::string expected = fnd::Md5::hex((c.key + c.user.substr(0, 255)).substr(0, 255));
        EXPECT_EQ(CProtocolImpl::LoginDigest(c.key, c.user), expected) << c.key.size() << "+" << c.user.size();
        // An MD5 hex digest is always 32 characters.
        EXPECT_EQ(expected.size(), 32u);
    }

    // Repeats the 200 + 100 case through a real login to check the client applies the same cut as
    // LoginDigest.
    client_->SetMD5Key(std::string(200, 'k'));
    client_->SetUserName(std::string(100, 'u'));
    login();
    EXPECT_EQ(lastRequest().field("key"), fnd::Md5::hex(std::string(200, 'k') + std::string(55, 'u')));
}

// One request action: how to start it, its action number, the state it must report, the document
// expected after the XML head, and the canned reply that lets it succeed.
struct DocumentCase {
    const char* name;
    std::function<void(CProtocolImpl&)> request;
    int action;
    TOperationState state;
    std::string document;
    std::string reply;
};

// Printed as words in test listings and failures (never as a byte dump).
void PrintTo(const DocumentCase& c, std::ostream* os) { *os << c.name; }

class ProtocolDocumentTest : public ProtocolClientTest, public testing::WithParamInterface<DocumentCase> {};

TEST_P(ProtocolDocumentTest, SendsTheActionAndItsDocumentWithTheSession)
{
    const DocumentCase& c = GetParam();
    ASSERT_EQ(login("S-7"), report(EUserLogin, 0));
    server_.answer(c.action, c.reply);
    EXPECT_EQ(run([&] { c.request(*client_); }), report(c.state, 0));
    // The "0" prefix makes a two-digit action code ("02", "08"), which holds only for the
    // single-digit actions listed below; unlike the login, these documents start with "\r\n" after
    // the XML head.
    EXPECT_EQ(lastRequest().request.body, "action=0" + std::to_string(c.action) + kXmlHead + "\r\n" + c.document);
}

// The session matches the "S-7" that the parameterised test logs in with.
const std::string kMessageStart = "<message>\r\n<sessionid>S-7</sessionid>\r\n";
const std::string kProfile = "<sid>01-1000-000000000001-IOS-01</sid>\r\n";

// Element order differs from action to action, and the two version checks end without a trailing
// "\r\n"; the number passed to a version check does not appear in its document, only type 0 for
// the app or 1 for the app config.
INSTANTIATE_TEST_SUITE_P(
    Requests, ProtocolDocumentTest,
    testing::Values(
        DocumentCase{"Register", [](CProtocolImpl& c) { c.SoftwareRegister(); }, 2, ESoftwareRegister,
                     kMessageStart + "<uname>alice</uname>\r\n" + kProfile + "</message>\r\n", Replies::registration("0", "77-ABCD")},
        DocumentCase{"Heartbeat", [](CProtocolImpl& c) { c.Heartbeat(3); }, 4, EHeartbeat,
                     kMessageStart + kProfile + "<uname>alice</uname>\r\n<type>3</type>\r\n</message>\r\n", Replies::heartbeat("0")},
        DocumentCase{"UpdateUserInfo",
                     [](CProtocolImpl& c) { c.UpdateUserInfo("Ann", "F", "0101", "139", "30", "a@b.example"); }, 7,
                     EUpdateUserInfo,
                     kMessageStart + kProfile +
                         "<uname>alice</uname>\r\n<ssid>Skarvent-Free</ssid>\r\n<sex>F</sex>\r\n<name>Ann</name>\r\n"
                         "<telphone>0101</telphone>\r\n<phone>139</phone>\r\n<email>a@b.example</email>\r\n"
                         "<age>30</age>\r\n</message>\r\n",
                     Replies::userInfoUpdate("0")},
        DocumentCase{"CheckAppVersion", [](CProtocolImpl& c) { c.CheckAppVersion(12); }, 8, EUpgradeApp,
                     kMessageStart + kProfile + "<type>0</type>\r\n<uname>alice</uname>\r\n</message>",
                     Replies::versionCheck("0", "0", "http://a/app.zip", "")},
        DocumentCase{"CheckAppConfigVersion", [](CProtocolImpl& c) { c.CheckAppConfigVersion(12); }, 8,
                     EUpgradeAppConfig, kMessageStart + kProfile + "<type>1</type>\r\n<uname>alice</uname>\r\n</message>",
                     Replies::versionCheck("0", "1", "", "http://d/rules.dat")}),
    [](const testing::TestParamInfo<DocumentCase>& info) { return std::string(info.param.name); });

// Checks both the posted document and that a reply field ("realm") can be read back from the
// profile table.
TEST_F(ProtocolClientTest, GetProfileRepliesAreReadIntoTheProfileTable)
{
    login("S-7");
    server_.answer(5, Replies::profile("0", {{"ssid", "Lounge"}, {"realm", "r.example"}}));
    EXPECT_EQ(run([&] { client_->GetProfile(); }), report(EGetProfile, 0));
    EXPECT_EQ(lastRequest().request.body,
              "action=05" + kXmlHead + "\r\n" + kMessageStart + kProfile + "<uname>alice</uname>\r\n</message>\r\n");
    std::string realm;
    EXPECT_EQ(client_->GetProfileMsg()->GetValue("realm", realm), 0);
    EXPECT_EQ(realm, "r.example");
}

// PushlLog is expected to open no connection and report nothing, even after pending work is
// served.
TEST_F(ProtocolClientTest, PushlLogSendsNothing)
{
    client_->PushlLog();
    serveReady();
    EXPECT_EQ(server_.connectionCount(), 0u);
    EXPECT_TRUE(recorder_.reports.empty());
}

// All five XML special characters must be escaped in the raw document, while field() reads the
// value back unescaped.
TEST_F(ProtocolClientTest, ValuesAreEscapedInTheDocument)
{
    client_->SetUserName("a<b>&\"c'd");
    login();
    const lab::ManagementServerRequest request = lastRequest();
    EXPECT_NE(request.xml.find("<uname>a&lt;b&gt;&amp;&quot;c&apos;d</uname>"), std::string::npos) << request.xml;
    EXPECT_EQ(request.field("uname"), "a<b>&\"c'd");
    // The digest is of the name as given.
    EXPECT_EQ(request.field("key"), fnd::Md5::hex("27381946a<b>&\"c'd"));
}

// The version passed to the check is kept as the current version (900), and the session is the one
// returned by the last login.
TEST_F(ProtocolClientTest, AVersionCheckSendsTheSessionOfTheLastLoginAndFillsTheUpgradeTable)
{
    ASSERT_EQ(login("S-55"), report(EUserLogin, 0));
    EXPECT_EQ(client_->GetSessionID(), "S-55");
    server_.answer(8, Replies::versionCheck("0", "1", "", "http://d.example/rules.dat"));
    EXPECT_EQ(run([&] { client_->CheckAppConfigVersion(900); }), report(EUpgradeAppConfig, 0));

    EXPECT_EQ(lastRequest().field("sessionid"), "S-55");
    EXPECT_EQ(client_->GetCurrentVersion(), 900u);
    std::string dataUrl;
    EXPECT_EQ(client_->GetUpgradeMsg()->GetValue("dataurl", dataUrl), 0);
    EXPECT_EQ(dataUrl, "http://d.example/rules.dat");
}

// One login reply shape with its expected result and the session the client should keep
// afterwards.
struct LoginOutcome {
    const char* name;
    std::string reply;  // raw HTTP reply bytes; empty: the server hangs up
    int result;
    std::string session;
};

// Printed as words in test listings and failures (never as a byte dump).
void PrintTo(const LoginOutcome& c, std::ostream* os) { *os << c.name; }

class LoginOutcomeTest : public ProtocolClientTest, public testing::WithParamInterface<LoginOutcome> {};

// Whatever the reply, the client must end not running, and it keeps a session only when the login
// is accepted.
TEST_P(LoginOutcomeTest, ReportsTheLoginAndKeepsOnlyAnAcceptedSession)
{
    const LoginOutcome& c = GetParam();
    if (c.reply.empty()) {
        server_.hangUp(1);
    } else {
        server_.answerRaw(1, c.reply);
    }
    EXPECT_EQ(run([&] { client_->UserLogin(); }), report(EUserLogin, c.result));
    EXPECT_EQ(client_->GetSessionID(), c.session);
    EXPECT_FALSE(client_->IsRunning());
}

const std::string kGoodLogin = Replies::login("0", "S-9");

// A non-200 HTTP status is reported as the result, even with a good body (500); a missing
// Content-Length still succeeds; a refusing code, whether negative or positive, a missing session,
// a broken status line, a truncated reply or head, a reply for another action, an over-long body,
// or a hang-up each give -1 and no session.
INSTANTIATE_TEST_SUITE_P(
    Logins, LoginOutcomeTest,
    testing::Values(
        LoginOutcome{"Accepted", Replies::http(200, kGoodLogin), 0, "S-9"},
        LoginOutcome{"AcceptedWithoutContentLength", Replies::http(200, kGoodLogin, false), 0, "S-9"},
        LoginOutcome{"NegativeCode", Replies::http(200, Replies::login("-1", "S-9", "bad key")), -1, ""},
        LoginOutcome{"PositiveCode", Replies::http(200, Replies::login("3", "S-9", "locked")), -1, ""},
        LoginOutcome{"AcceptedWithoutSession",
                     Replies::http(200, Replies::document("01", {{"code", "0"}, {"msg", "ok"}})), -1, ""},
        LoginOutcome{"NotFound", Replies::http(404, "<html>missing</html>"), 404, ""},
        LoginOutcome{"ServerError", Replies::http(500, kGoodLogin), 500, ""},
        LoginOutcome{"StatusThatIsNoNumber", "HTTP/1.0 abc Lab\r\n\r\n" + kGoodLogin, -1, ""},
        LoginOutcome{"NoHttpStatusLine", "SMTP ready\r\n\r\n" + kGoodLogin, -1, ""},
        LoginOutcome{"CutShort", Replies::http(200, kGoodLogin).substr(0, Replies::http(200, kGoodLogin).size() - 12),
                     -1, ""},
        LoginOutcome{"HeadCutShort", "HTTP/1.0 200 OK\r\nContent-Len", -1, ""},
        LoginOutcome{"MalformedDocument", Replies::http(200, "01<message><code>0</code><sessionid>S</message>"), -1,
                     ""},
        LoginOutcome{"AnswerOfAnotherAction", Replies::http(200, Replies::versionCheck("0", "1", "", "http://d/x")),
                     -1, ""},
        LoginOutcome{"LongerThanTheBodyBuffer",
                     Replies::http(200, Replies::document("01", {{"code", "0"},
                                                                 {"msg", std::string(33000, 'm')},
                                                                 {"sessionid", "S-9"}})),
                     -1, ""},
        LoginOutcome{"HungUp", "", -1, ""}),
    [](const testing::TestParamInfo<LoginOutcome>& info) { return std::string(info.param.name); });

// The Content-Length bounds the body, so the trailing bytes neither break parsing nor change the
// session.
TEST_F(ProtocolClientTest, BytesPastTheAnnouncedLengthAreNotPartOfTheReply)
{
    server_.answerRaw(1, Replies::http(200, kGoodLogin) + "trailing junk");
    EXPECT_EQ(run([&] { client_->UserLogin(); }), report(EUserLogin, 0));
    EXPECT_EQ(client_->GetSessionID(), "S-9");
}

// A push reply arriving for a version check is reported as EPushMessage, and its fields land in
// the push table instead of the upgrade table.
TEST_F(ProtocolClientTest, APushedMessageIsReportedAsSuchWhateverWasAsked)
{
    login();
    server_.answer(8, Replies::messagePush("Maintenance tonight", {{"from", "ops"}}));
    EXPECT_EQ(run([&] { client_->CheckAppConfigVersion(1); }), report(EPushMessage, 0));
    std::string text;
    EXPECT_EQ(client_->GetPushMessage()->GetValue("text", text), 0);
    EXPECT_EQ(text, "Maintenance tonight");
}

// All three calls happen before the run loop turns; only the login reaches the server, the other
// two are neither posted nor reported, and the current version stays 0.
TEST_F(ProtocolClientTest, RequestsWhileOneIsQueuedOrRunningAreDroppedUnreported)
{
    server_.answer(1, Replies::login("0", "S-1"));
    client_->UserLogin();
    client_->CheckAppConfigVersion(5);  // same pass: dropped, not posted in place of the login
    client_->Heartbeat(1);
    waitForReports(1);
    serveReady();

    EXPECT_EQ(recorder_.reports, std::vector<std::string>{report(EUserLogin, 0)});
    ASSERT_EQ(server_.requests().size(), 1u);
    EXPECT_EQ(server_.requests()[0].action, 1);
    EXPECT_EQ(client_->GetCurrentVersion(), 0u) << "a dropped request changes nothing";
}

// Waits until the login's connection is open, then checks that requests made during the exchange
// open no second connection and add no report.
TEST_F(ProtocolClientTest, RequestsWhileTheExchangeRunsAreDropped)
{
    server_.answer(1, Replies::login("0", "S-1"));
    client_->UserLogin();
    ASSERT_TRUE(spinUntil([&] { return server_.connectionCount() == 1; }));
    client_->GetProfile();
    client_->SoftwareRegister();
    waitForReports(1);
    serveReady();
    EXPECT_EQ(recorder_.reports, std::vector<std::string>{report(EUserLogin, 0)});
    EXPECT_EQ(server_.connectionCount(), 1u);
}

// The guard on the report count makes the callback queue the version check only after the login
// report; by then the client is free again and sends the new session "S-3".
TEST_F(ProtocolClientTest, TheObserverMayQueueTheNextRequestFromItsReport)
{
    server_.answer(1, Replies::login("0", "S-3"));
    server_.answer(8, Replies::versionCheck("1", "0", "", ""));
    recorder_.afterReport = [&] {
        if (recorder_.reports.size() == 1) client_->CheckAppVersion(4);
    };
    client_->UserLogin();
    waitForReports(2);
    EXPECT_EQ(recorder_.reports, (std::vector<std::string>{report(EUserLogin, 0), report(EUpgradeApp, 0)}));
    EXPECT_EQ(server_.requests().back().field("sessionid"), "S-3");
}

// An empty URL, an ftp URL and text that is not a URL each fail at start with -1, leaving the
// client free, and a valid server afterwards still works.
TEST_F(ProtocolClientTest, ARequestThatCannotStartIsReportedAndFreesTheClient)
{
    const struct {
        std::string url;
    } cases[] = {{""}, {"ftp://127.0.0.1/x"}, {"no address"}};
    for (const auto& c : cases) {
        client_->SetUpgradeServer(c.url);
        EXPECT_EQ(run([&] { client_->UserLogin(); }), report(EUserLogin, -1)) << c.url;
        EXPECT_FALSE(client_->IsRunning()) << c.url;
    }
    client_->SetUpgradeServer(server_.url());
    EXPECT_EQ(login(), report(EUserLogin, 0));
}

TEST_F(ProtocolClientTest, ARefusedConnectionIsAFailure)
{
    // Takes the URL of a server that is destroyed when the lambda returns, so nothing answers
    // there when the client connects.
    const std::string url = [] {
        lab::ManagementServer gone;
        return gone.url();
    }();
    client_->SetUpgradeServer(url);
    EXPECT_EQ(run([&] { client_->UserLogin(); }), report(EUserLogin, -1));
}

// Setting the key after the server must not reset the server URL, and the new key is what the
// digest uses.
TEST_F(ProtocolClientTest, SettingTheKeyAfterTheServerKeepsTheServer)
{
    client_->SetUpgradeServer(server_.url());
    client_->SetMD5Key("11112222");
    EXPECT_EQ(login(), report(EUserLogin, 0));
    EXPECT_EQ(lastRequest().field("key"), fnd::Md5::hex("11112222alice"));
}

// Stands alone without the fixture, so the server can be built with the lab CA's valid leaf
// certificate; trust comes only from the extra CA file in settings.
TEST(ProtocolClientTlsTest, TalksToAServerWithATrustedCertificate)
{
    test_support::TemporaryHome home;
    fnd::RunLoop::main();
    ignoreBrokenPipes();
    fnd::Settings::loadText(R"({"tls":{"extraCAFile":")" + lab::LabCA::shared().caFile() + R"("}})");
    lab::ManagementServer server(lab::LabCA::shared().validLeaf());
    ProtocolRecorder recorder;
    {
        CProtocolImpl client(recorder);
        client.Initialize();
        client.SetUpgradeServer(server.url());
        client.SetUserName("alice");
        server.answer(1, Replies::login("0", "S-TLS"));
        client.UserLogin();
        ASSERT_TRUE(spinUntil([&] { return !recorder.reports.empty(); }));
        EXPECT_EQ(recorder.reports, std::vector<std::string>{report(EUserLogin, 0)});
        EXPECT_EQ(client.GetSessionID(), "S-TLS");
    }
    serveReady();
    server.stop();
}

}  // namespace
}  // namespace engine_test
