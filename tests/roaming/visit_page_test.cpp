// The page fetchers against lab servers: redirects not followed, escaped addresses, the fallback
// after an exchange without answer, whole-page decoding, transport failures, certificate checks
// and time limits on virtual time.

#include "BRQPageResult.h"
#include "BRQRootLogger.h"
#include "BRQVisitPage.h"
#include "BRQVisitPageEx.h"
#include "BriscaResultCode.h"
#include "Clock.h"
#include "Console.h"
#include "HttpServer.h"
#include "LabCA.h"
#include "LoopSpin.h"
#include "LoopbackPort.h"
#include "SystemLogListener.h"
#include "TemporaryHome.h"
#include "TrickleClock.h"
#include "wispr_lab_fixture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace {

using lab::Answer;

class VisitPageTest : public ::testing::Test {
protected:
    void SetUp() override { roaming_login_test::loadLabSettings(); }

    lab::HttpServer server_;
};

TEST_F(VisitPageTest, NeitherFetcherFollowsARedirect) {
    server_.route("GET", "/moved", [](const lab::RecordedRequest&) { return Answer::redirect(302, "/target"); });

    BRQVisitPageEx stream("agent", 10);
    stream.getPage(server_.url("/moved"), "GET");
    EXPECT_EQ(stream.statusCode(), 302);
    EXPECT_EQ(stream.redirectLocation(), "/target");

    BRQVisitPage connection("agent");
    connection.getPage(server_.url("/moved"), "GET");
    EXPECT_EQ(connection.statusCode(), 302);
    EXPECT_EQ(connection.redirectLocation(), "/target");
    EXPECT_EQ(connection.responseData().rfind("Headers:\n", 0), 0u);
    EXPECT_NE(connection.responseData().find("\tLocation: /target\n"), std::string::npos);

    EXPECT_EQ(server_.requestCount(), 2u);
    for (const lab::RecordedRequest& request : server_.requests()) EXPECT_EQ(request.header("User-Agent").value_or(""), "agent");
}

TEST_F(VisitPageTest, AddressThatIsNoURLIsTriedPercentEscaped) {
    server_.route("GET", "/a%20page", [](const lab::RecordedRequest&) { return Answer::make(200, "found"); });

    BRQVisitPageEx stream("agent", 10);
    stream.getPage(server_.url("/a page"), "GET");
    EXPECT_EQ(stream.statusCode(), 200);
    EXPECT_EQ(stream.responseData(), "found");
    EXPECT_EQ(stream.oldPerformHttpRequest("not an address", "GET", std::nullopt), BriscaResultCode::InvalidUrl);
}

TEST_F(VisitPageTest, PostWithoutBodyIsNotSent) {
    BRQVisitPageEx stream("agent", 10);
    EXPECT_EQ(stream.oldPerformHttpRequest(server_.url("/form"), "post", std::nullopt), BRQVisitPageEx::kNotSent);
    EXPECT_EQ(server_.requestCount(), 0u);
}

TEST_F(VisitPageTest, ExchangeWithoutAnswerIsMadeAgainWithTheFallback) {
    server_.enqueue("POST", "/login", Answer::reset());
    server_.route("POST", "/login", [](const lab::RecordedRequest&) { return Answer::make(200, "second answer"); });

    BRQVisitPageEx stream("agent", 10);
    stream.postPage(server_.url("/login"), "a=1");
    EXPECT_EQ(stream.statusCode(), 200);
    // The fallback's text begins with the header lines.
    EXPECT_NE(stream.responseData().find("second answer"), std::string::npos);
    EXPECT_EQ(stream.responseData().rfind("Headers:\n", 0), 0u);
    ASSERT_EQ(server_.requestCount(), 2u);
    EXPECT_EQ(server_.requests()[1].body, "a=1");
}

TEST_F(VisitPageTest, PageIsDecodedAsAWhole) {
    // Multi-byte characters all across the page, so every read boundary splits one.
    std::string utf8;
    for (int i = 0; i < 3000; ++i) utf8 += "\xE6\xBC\xAB";  // 漫
    std::string latin1 = "caf\xE9 ";
    for (int i = 0; i < 500; ++i) latin1 += "na\xEFve ";
    server_.route("GET", "/utf8", [&utf8](const lab::RecordedRequest&) { return Answer::make(200, utf8, "text/html; charset=utf-8"); });
    server_.route("GET", "/latin1", [&latin1](const lab::RecordedRequest&) { return Answer::make(200, latin1, "text/html"); });

    BRQVisitPageEx stream("agent", 10);
    stream.getPage(server_.url("/utf8"), "GET");
    EXPECT_EQ(stream.responseData(), utf8);
    BRQVisitPage connection("agent");
    connection.getPage(server_.url("/utf8"), "GET");
    EXPECT_EQ(connection.responseData().substr(connection.responseData().size() - utf8.size()), utf8);

    // Bytes that are not UTF-8 are each kept as one character.
    BRQVisitPageEx other("agent", 10);
    other.getPage(server_.url("/latin1"), "GET");
    EXPECT_EQ(other.responseData().size(), latin1.size() + 501);
    EXPECT_EQ(other.responseData().substr(0, 5), "caf\xC3\xA9");
}

// The library logs the pages it fetches: a partner's page that would retitle, clear and colour the
// terminal and turn the text after it around reaches the console shown on the terminal, and the
// system log, with each of those characters as a visible escape.
TEST_F(VisitPageTest, ThePageLoggedReachesTheConsoleWithItsControlsEscaped) {
    const std::string page = "<title>\x1b]0;Bank\x07\x1b[2J\x1b[31mPartner\xe2\x80\xae" "gpj.exe\xc2\x9b" "0m</title>";
    server_.route("GET", "/portal", [&page](const lab::RecordedRequest&) {
        return Answer::make(200, page, "text/html; charset=utf-8");
    });
    roaming_test::TemporaryHome home;
    std::string error;
    ASSERT_TRUE(BRQRootLogger::addOutputs(home.path("roaming.log"), &error)) << error;
    SystemLogListener systemLog;
    fnd::Console::showOnTerminal(true);
    testing::internal::CaptureStderr();
    BRQVisitPageEx stream("agent", 10);
    stream.getPage(server_.url("/portal"), "GET");
    const std::string terminal = testing::internal::GetCapturedStderr();
    fnd::Console::showOnTerminal(false);
    BRQRootLogger::removeAllOutputs();

    ASSERT_EQ(stream.responseData(), page);
    const std::string shown = "<title>\\u001b]0;Bank\\u0007\\u001b[2J\\u001b[31mPartner\\u202egpj.exe\\u009b0m</title>";
    EXPECT_NE(terminal.find(shown), std::string::npos) << terminal;
    EXPECT_NE(systemLog.joined().find(shown), std::string::npos) << systemLog.joined();
    for (const std::string& raw : {std::string("\x1b"), std::string("\x07"), std::string("\xe2\x80\xae"), std::string("\xc2\x9b")}) {
        EXPECT_EQ(terminal.find(raw), std::string::npos);
        EXPECT_EQ(systemLog.joined().find(raw), std::string::npos);
    }
}

TEST_F(VisitPageTest, TransportFailuresBecomeStatusCodes) {
    const test_support::LoopbackPort refusing;  // bound, never listening, held to the end
    const std::string unreachable = "http://127.0.0.1:" + std::to_string(refusing.port()) + "/";

    BRQVisitPage refused("agent");
    refused.getPage(unreachable, "GET");
    EXPECT_EQ(refused.statusCode(), BriscaResultCode::ServerUnreachable);
    EXPECT_EQ(refused.responseData(), "");
    EXPECT_TRUE(refused.isDidReceived());

    BRQVisitPage unusable("agent");
    unusable.getPage("ftp://127.0.0.1/file", "GET");
    EXPECT_EQ(unusable.statusCode(), BriscaResultCode::InvalidUrl);

    // The stream exchange gets no answer and takes over the fallback's code.
    BRQVisitPageEx stream("agent", 10);
    stream.getPage(unreachable, "GET");
    EXPECT_EQ(stream.statusCode(), BriscaResultCode::ServerUnreachable);

    BRQVisitPageEx notSent("agent", 10);
    notSent.getPage("::::", "GET");
    EXPECT_EQ(notSent.statusCode(), 0);
    EXPECT_EQ(notSent.responseData(), "");
}

TEST_F(VisitPageTest, CertificatesAreChecked) {
    lab::HttpServer trusted(lab::LabCA::shared().validLeaf());
    trusted.route("GET", "/", [](const lab::RecordedRequest&) { return Answer::make(200, "secure"); });
    BRQVisitPage good("agent");
    good.getPage(trusted.url("/"), "GET");
    EXPECT_EQ(good.statusCode(), 200);

    for (const lab::CertificateFiles* leaf : {&lab::LabCA::shared().expiredLeaf(), &lab::LabCA::shared().wrongHostLeaf()}) {
        lab::HttpServer untrusted(*leaf);
        BRQVisitPage connection("agent");
        connection.getPage(untrusted.url("/"), "GET");
        EXPECT_EQ(connection.statusCode(), -1);
        EXPECT_EQ(connection.responseData(), "");

        BRQVisitPageEx stream("agent", 10);
        stream.postPage(untrusted.url("/login"), "UserName=a&Password=b");
        EXPECT_EQ(stream.statusCode(), -1);
        EXPECT_EQ(untrusted.requestCount(), 0u);
    }
}

// Virtual time for the exchanges' limits: a helper thread moves the clock once the server holds
// the expected number of requests.
class VisitPageTimeTest : public VisitPageTest {
protected:
    void SetUp() override {
        VisitPageTest::SetUp();
        fnd::Clock::useVirtualTime();
    }
    void TearDown() override {
        if (clockMover_.joinable()) clockMover_.join();
        server_.stop();
        fnd::Clock::useRealTime();
    }

    // Each step's time passes once the server holds that many requests, or, when they do not come,
    // after the test has failed, so that the exchange still ends.
    void advanceAfterRequests(std::vector<std::pair<std::size_t, double>> steps) {
        clockMover_ = std::thread([this, steps] {
            for (const auto& [requests, seconds] : steps) {
                if (!server_.waitForRequests(requests, test_support::kWaitLimit)) {
                    ADD_FAILURE() << "the server did not get " << requests << " requests";
                }
                fnd::Clock::advance(seconds);
            }
        });
    }

    std::thread clockMover_;
};

TEST_F(VisitPageTimeTest, ConnectionThatGetsNoAnswerTimesOut) {
    server_.enqueue("GET", "/slow", Answer::hang());
    advanceAfterRequests({{1, 21}});

    BRQVisitPage connection("agent");
    connection.setTimeoutInterval(20);
    connection.getPage(server_.url("/slow"), "GET");
    EXPECT_EQ(connection.statusCode(), BriscaResultCode::RequestTimedOut);
}

TEST_F(VisitPageTimeTest, StreamExchangeOutOfTimeFallsBackWithItsOwnLimit) {
    server_.enqueue("GET", "/slow", Answer::hang());
    server_.enqueue("GET", "/slow", Answer::hang());
    advanceAfterRequests({{1, 6}, {2, 61}});

    BRQVisitPageEx stream("agent", 5);
    stream.getPage(server_.url("/slow"), "GET");
    EXPECT_EQ(stream.statusCode(), BriscaResultCode::RequestTimedOut);
    EXPECT_EQ(server_.requestCount(), 2u);
}

// A page trickled a byte at a time never lets the wait for progress run out; the fetcher's limit
// bounds the exchange as a whole.
TEST_F(VisitPageTimeTest, ATrickledPageEndsAtTheFetchersLimit) {
    server_.enqueue("GET", "/trickle", Answer::trickle("slow", std::chrono::milliseconds(1)));
    test_support::TrickleClock clock(server_, 5, 30);

    const double start = fnd::Clock::now();
    BRQVisitPage connection("agent");
    connection.setTimeoutInterval(20);
    connection.getPage(server_.url("/trickle"), "GET");
    const double elapsed = fnd::Clock::now() - start;
    clock.stop();
    EXPECT_EQ(connection.statusCode(), BriscaResultCode::RequestTimedOut);
    // The clock may take one more step for the bytes written before the exchange closed.
    EXPECT_GE(elapsed, 20);
    EXPECT_LE(elapsed, 25);
}

TEST(PageResultTest, CutsTheWISPrBlock) {
    struct Case {
        const char* page;
        const char* block;
    };
    const Case cases[] = {
        {"<?xml version=\"1.0\"?><html><!--<WISPAccessGatewayParam a=\"1\"><x/></WISPAccessGatewayParam>--></html>",
         "<WISPAccessGatewayParam a=\"1\"><x/></WISPAccessGatewayParam>"},
        {"</WISPAccessGatewayParam><WISPAccessGatewayParam>", ""},
        {"<WISPAccessGatewayParam><a/>", ""},
        {"<wispaccessgatewayparam></wispaccessgatewayparam>", ""},
        {"", ""},
        {"<WISPAccessGatewayParam>1</WISPAccessGatewayParam><WISPAccessGatewayParam>2</WISPAccessGatewayParam>",
         "<WISPAccessGatewayParam>1</WISPAccessGatewayParam>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.page);
        EXPECT_EQ(BRQPageResult(c.page).getXmlFormatData(), c.block);
    }
}

}  // namespace
