/*
 * Drives the login client CWISPrUtil directly against a raw TCP listener that answers each request
 * with the next scripted reply. Every step's status line, headers and body are therefore under the
 * test's control. The recorder notes a begin entry and a complete or error entry per step, each
 * with a state number, and loginToEnd waits until it reports the end. Tests cover open and
 * redirecting probe answers, WISPr form posting, pending polls under virtual time, the 16-step
 * loop limit, the 120-second step limit, body size limits, logoff, and destruction mid-step.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "CWISPrUtil.h"
#include "Clock.h"
#include "HostilePages.h"
#include "HttpServer.h"
#include "LoopbackPort.h"
#include "RawTcpServer.h"
#include "TemporaryHome.h"
#include "fixtures/WisprTestSupport.h"

namespace engine_test {
namespace {

using test_support::ignoreBrokenPipes;
using test_support::serveReady;
using test_support::spinUntil;

// The login client against scripted gateway replies on the lab's raw listener: one scripted
// reply per step, in order.
class WisprClientTest : public testing::Test {
protected:
    // Virtual time is set before the client exists, so step timeouts and poll delays follow
    // fnd::Clock::advance.
    void SetUp() override
    {
        fnd::RunLoop::main();
        ignoreBrokenPipes();
        fnd::Clock::useVirtualTime(1'700'000'000.0);
        loadLabCASettings(lab::LabCA::shared().caFile());
        // The client reports every step into recorder_.
        client_ = std::make_unique<CWISPrUtil>(recorder_);
    }
    void TearDown() override
    {
        // The client is released first, so no pending step reports into the recorder while
        // serveReady drains the loop.
        client_.reset();
        serveReady();
        fnd::Clock::useRealTime();
    }

    // The raw listener's own port on loopback. The probe built from it is also what the login form
    // sends as OriginatingServer.
    std::string base() const { return "http://127.0.0.1:" + std::to_string(server_.port()); }
    std::string probe() const { return base() + "/"; }

    // Starts a login at the probe address and serves the run loop until it ends.
    void loginToEnd(const std::string& user = "alice", const std::string& password = "s3cret&")
    {
        ASSERT_TRUE(client_->Login(user.c_str(), password.c_str(), probe().c_str()));
        // On a failed wait, the recorded events are printed.
        ASSERT_TRUE(spinUntil([&] { return recorder_.ended(); })) << testing::PrintToString(recorder_.events);
    }

    std::vector<std::string> requestLines() const
    {
        std::vector<std::string> lines;
        // Keeps only the first line of each received request, e.g. "GET / HTTP/1.0".
        for (const std::string& request : server_.received()) lines.push_back(requestLine(request));
        return lines;
    }

    test_support::TemporaryHome home_;
    EngineLogInDocuments log_;
    lab::RawTcpServer server_;
    WisprRecorder recorder_;
    // Declared last, so the client is destroyed before the recorder and listener it uses.
    std::unique_ptr<CWISPrUtil> client_;
};

TEST_F(WisprClientTest, AnOpenProbePageEndsTheLoginWithoutWispr)
{
    // Content-Length 19 matches the body: 6 bytes for "<html>", 5 for "hello", 7 for "</html>" and
    // 1 for the newline.
    server_.enqueue(afterGet(httpReply(200, "Content-Length: 19\r\n", "<html>hello</html>\n")));
    loginToEnd();
    // A plain page ends the login after one step: begin at state 1, complete at state 3, and no
    // WISPr mode.
    EXPECT_EQ((std::vector<std::string>{"begin:1", "complete:3"}), recorder_.events);
    EXPECT_TRUE(client_->IsLoginOK());
    EXPECT_FALSE(client_->IsWisprMode());
    EXPECT_FALSE(client_->IsRunning());
    EXPECT_EQ(ELogin, client_->GetState());
    ASSERT_EQ(1u, server_.received().size());
    const std::string request = server_.received()[0];
    EXPECT_EQ("GET / HTTP/1.0", requestLine(request));
    EXPECT_NE(std::string::npos, request.find("\r\nUser-Agent: PelorusConnect\r\n"));
    EXPECT_NE(std::string::npos, request.find("\r\nPragma: no-cache\r\n"));
    EXPECT_NE(std::string::npos, request.find("\r\nCache-Control: no-cache\r\n"));
}

TEST_F(WisprClientTest, StatusesFrom400To599EndTheExchangeWithTheStatus)
{
    const struct {
        int status;
        std::string outcome;
    } cases[] = {{404, "error:1:404"}, {503, "error:1:503"}, {400, "error:1:400"}, {599, "error:1:599"},
                 {399, "complete:3"}, {302, "complete:3"}, {600, "complete:3"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        recorder_.events.clear();
        // Each case queues its single reply. The listener and client carry on from the previous
        // case.
        server_.enqueue(afterGet(httpReply(c.status, "", "<html>no</html>")));
        loginToEnd();
        EXPECT_EQ(c.outcome, recorder_.events.back());
    }
}

// Location is trimmed ("/trim   " is fetched as "/trim"). Refresh is used when Location is empty.
// A meta refresh counts whether it is the first or second meta tag in head. Unquoted content is
// cut at ';', so "/semi;x" is fetched as "/semi".
TEST_F(WisprClientTest, RedirectsAreFollowedByHeaderAndMetaRefresh)
{
    const std::string html = "<html><head>";
    const struct {
        const char* name;
        std::string reply;
        std::string followed;  // request line of the second request
    } cases[] = {
        {"Location", httpReply(302, "Location: " + base() + "/a?b=1\r\n", ""), "GET /a?b=1 HTTP/1.0"},
        {"Location with blanks", httpReply(302, "Location:   " + base() + "/trim   \r\n", ""), "GET /trim HTTP/1.0"},
        // An empty Location field and a raw line of one character do not count.
        {"Refresh after an empty Location", httpReply(200, "Location: \r\nRefresh: 0; url=" + base() + "/r\r\n", ""),
         "GET /r HTTP/1.0"},
        // The address is followed as written, not lower-cased.
        {"Refresh keeps capitals", httpReply(200, "Refresh: 5;URL=" + base() + "/Portal/Login?Id=AB\r\n", ""),
         "GET /Portal/Login?Id=AB HTTP/1.0"},
        {"meta refresh", httpReply(200, "", html + "<META HTTP-EQUIV=\"Refresh\" CONTENT=\"0; URL=" + base() +
                                                "/Meta/x\"></head><body></body></html>"),
         "GET /Meta/x HTTP/1.0"},
        {"second meta tag", httpReply(200, "", html + "<meta charset=\"utf-8\"><meta http-equiv='refresh' "
                                                     "content='1;url=" + base() + "/second'></head></html>"),
         "GET /second HTTP/1.0"},
        {"meta ended by ;", httpReply(200, "", "<HTML lang=\"en\"><meta http-equiv=refresh content=0;url=" +
                                                   base() + "/semi;x></HTML>"),
         "GET /semi HTTP/1.0"},
    };
    // Each case queues the redirect and then an open page. The request recorded second must go
    // where the redirect points.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        recorder_.events.clear();
        // The request list is cumulative, so this index marks where the case starts.
        const size_t before = server_.received().size();
        server_.enqueue(afterGet(c.reply));
        server_.enqueue(afterGet(httpReply(200, "", "<html>open</html>")));
        loginToEnd();
        // The redirect completes state 1 without changing it, and the page it leads to ends at
        // state 3.
        EXPECT_EQ((std::vector<std::string>{"complete:1", "complete:3"}), recorder_.outcomes());
        ASSERT_EQ(before + 2, server_.received().size());
        EXPECT_EQ(c.followed, requestLine(server_.received()[before + 1]));
    }
}

// A meta refresh after body or outside html, a meta without refresh, and Content-Location all
// leave the page as an open answer: one request, one completion at state 3.
TEST_F(WisprClientTest, PagesThatAreNoRedirectOpenTheLogin)
{
    const struct {
        const char* name;
        std::string reply;
    } cases[] = {
        {"meta refresh after body", httpReply(200, "", "<html><body><meta http-equiv=\"refresh\" content=\"0;url=" +
                                                           base() + "/late\"></body></html>")},
        {"meta refresh outside html", httpReply(200, "", "<meta http-equiv=\"refresh\" content=\"0;url=" + base() +
                                                             "/none\">")},
        {"meta without refresh", httpReply(200, "", "<html><meta name=\"url=x\"></html>")},
        {"Content-Location", httpReply(200, "Content-Location: " + base() + "/elsewhere\r\n", "<html></html>")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        recorder_.events.clear();
        const size_t before = server_.received().size();
        server_.enqueue(afterGet(c.reply));
        loginToEnd();
        EXPECT_EQ((std::vector<std::string>{"complete:3"}), recorder_.outcomes());
        EXPECT_EQ(before + 1, server_.received().size());
    }
}

TEST_F(WisprClientTest, AWisprRedirectPostsTheLoginFormAndAnAuthenticationReplyEndsIt)
{
    // The LoginURL carries a raw ampersand, which the client wraps in CDATA before reading.
    server_.enqueue(afterGet(httpReply(
        302, "Location: " + base() + "/ignored\r\n",
        wisprPage("Redirect", "<AccessProcedure>1.0</AccessProcedure><MessageType>100</MessageType>"
                              "<ResponseCode>0</ResponseCode><LoginURL>" + base() + "/login?a=1&b=2</LoginURL>"
                              "<AbortLoginURL>" + base() + "/abort</AbortLoginURL>"))));
    // The only other reply queued; the 302's Location is ignored in favour of the WISPr LoginURL.
    server_.enqueue(afterPost(httpReply(
        200, "", wisprPage("AuthenticationReply", "<MessageType>120</MessageType><ResponseCode>50</ResponseCode>"
                                                  "<LogoffURL>" + base() + "/logoff</LogoffURL>"))));
    // A user name and password with blanks, slashes, '@', '&' and a non-ASCII character, to
    // exercise the form encoding.
    loginToEnd("SKV/alice smith@roam", "p&ss w0rd/é");

    EXPECT_EQ((std::vector<std::string>{"begin:1", "complete:2", "begin:2", "complete:3"}), recorder_.events);
    EXPECT_TRUE(client_->IsLoginOK());
    EXPECT_TRUE(client_->IsWisprMode());
    EXPECT_EQ(base() + "/logoff", client_->GetLogoffURL());

    ASSERT_EQ(2u, server_.received().size());
    const std::string post = server_.received()[1];
    // The POST goes to the LoginURL with its query intact.
    EXPECT_EQ("POST /login?a=1&b=2 HTTP/1.0", requestLine(post));
    EXPECT_NE(std::string::npos, post.find("\r\nContent-Type: application/x-www-form-urlencoded\r\n"));
    // The form fields come in a fixed order. Blanks become '+', '/' becomes %2F, '@' %40, '&' %26,
    // and é its UTF-8 bytes %C3%A9. OriginatingServer is the probe address, encoded the same way.
    EXPECT_EQ("button=Login&UserName=SKV%2Falice+smith%40roam&Password=p%26ss+w0rd%2F%C3%A9&FNAME=0"
              "&OriginatingServer=http%3A%2F%2F127.0.0.1%3A" + std::to_string(server_.port()) + "%2F",
              postBody(post));

    // Neither the password nor its encoded form reaches the log; the user name does.
    const std::string log = engineLog();
    EXPECT_EQ(std::string::npos, log.find("p&ss w0rd"));
    EXPECT_EQ(std::string::npos, log.find("p%26ss"));
    EXPECT_NE(std::string::npos, log.find("SKV%2Falice"));
}

// A gateway page filled with entities (just under the body limit) is read in one pass: the login
// goes on as with any other page.
TEST_F(WisprClientTest, APageFullOfEntitiesIsReadAndTheLoginGoesOn)
{
    std::string entities;
    while (entities.size() < 400 * 1024) entities += "&lt;";
    server_.enqueue(afterGet(httpReply(
        200, "", wisprPage("Redirect", "<AccessProcedure>1.0</AccessProcedure><MessageType>100</MessageType>"
                                       "<LocationName>" + entities + "</LocationName>"
                                       "<ResponseCode>0</ResponseCode><LoginURL>" + base() + "/login</LoginURL>"))));
    server_.enqueue(afterPost(httpReply(
        200, "", wisprPage("AuthenticationReply", "<MessageType>120</MessageType><ResponseCode>50</ResponseCode>"))));
    loginToEnd();
    // The same four events as an ordinary WISPr login.
    EXPECT_EQ((std::vector<std::string>{"begin:1", "complete:2", "begin:2", "complete:3"}), recorder_.events);
}

// A reply body past the limit ends the step as a failure, whether or not it announced its length.
TEST_F(WisprClientTest, AReplyLongerThanTheLimitFails)
{
    // The body is MaxBodySize plus 14 bytes: the 13 bytes of the two html tags and one extra 'x'.
    const std::string page = "<html>" + std::string(CWISPrUtil::MaxBodySize + 1, 'x') + "</html>";
    const struct {
        const char* name;
        std::string headers;
    } cases[] = {
        {"announced", "Content-Length: " + std::to_string(page.size()) + "\r\n"},
        {"unannounced", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        recorder_.events.clear();
        // The same page with and without Content-Length. Both end the probe step as an error with
        // -1 in state 1.
        server_.enqueue(afterGet(httpReply(200, c.headers, page)));
        loginToEnd();
        EXPECT_EQ((std::vector<std::string>{"begin:1", "error:1:-1"}), recorder_.events);
        EXPECT_FALSE(client_->IsRunning());
    }
    // The log records why the step failed.
    EXPECT_NE(std::string::npos, engineLog().find("reply too long"));
}

TEST_F(WisprClientTest, AProxyHopFetchesTheNextAddressInTheSameState)
{
    server_.enqueue(afterGet(httpReply(200, "", wisprPage("Proxy", "<MessageType>110</MessageType>"
                                                                   "<ResponseCode>200</ResponseCode><NextURL>" +
                                                                       base() + "/next</NextURL>"))));
    server_.enqueue(afterGet(httpReply(200, "", "<html>open</html>")));
    loginToEnd();
    // The Proxy hop completes state 1, and its NextURL is fetched as another state-1 step. The
    // final plain page ends at 3.
    EXPECT_EQ((std::vector<std::string>{"complete:1", "complete:3"}), recorder_.outcomes());
    EXPECT_EQ((std::vector<std::string>{"GET / HTTP/1.0", "GET /next HTTP/1.0"}), requestLines());
    // Passing through a Proxy block leaves the client out of WISPr mode once a plain page ends the
    // login.
    EXPECT_FALSE(client_->IsWisprMode());
}

TEST_F(WisprClientTest, RefusalsEndWithTheGatewaysCode)
{
    // A Redirect with code 0 and a LoginURL, so the cases that use it go on to send the login
    // POST.
    const std::string redirect = wisprPage("Redirect", "<ResponseCode>0</ResponseCode><LoginURL>" + base() +
                                                           "/login</LoginURL>");
    const struct {
        const char* name;
        std::string first;
        std::string answer;  // to the login POST; none when the first page decides
        std::string outcome;
        bool loginOK;
    } cases[] = {
        {"Redirect 105", wisprPage("Redirect", "<ResponseCode>105</ResponseCode>"), "", "error:1:105", false},
        {"Proxy 255", wisprPage("Proxy", "<ResponseCode>255</ResponseCode>"), "", "error:1:255", false},
        {"rejected 100", redirect, wisprPage("AuthenticationReply", "<ResponseCode>100</ResponseCode>"),
         "error:3:100", false},
        {"server error 255", redirect, wisprPage("AuthenticationReply", "<ResponseCode>255</ResponseCode>"),
         "error:3:255", false},
        {"201 without LoginResultsURL", redirect,
         wisprPage("AuthenticationReply", "<ResponseCode>201</ResponseCode><Delay>1</Delay>"), "error:2:201", false},
        {"unreadable block", "<WISPAccessGatewayParam><Nothing/></WISPAccessGatewayParam>", "", "error:1:0", false},
        {"login POST answered 403", redirect, httpReply(403, "", ""), "error:2:403", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        recorder_.events.clear();
        server_.enqueue(afterGet(httpReply(200, "", c.first)));
        // An empty answer means the first page decides the outcome and nothing more is queued.
        if (!c.answer.empty())
            server_.enqueue(afterPost(c.answer.rfind("HTTP/", 0) == 0 ? c.answer : httpReply(200, "", c.answer)));
        loginToEnd();
        // Refusals on the first page end in state 1 and AuthenticationReply codes 100 and 255 in
        // state 3. A 201 without LoginResultsURL and a 403 on the POST end in state 2. An
        // unreadable block ends with code 0.
        EXPECT_EQ(c.outcome, recorder_.events.back());
        EXPECT_EQ(c.loginOK, client_->IsLoginOK());
        EXPECT_FALSE(client_->IsRunning());
    }
}

TEST_F(WisprClientTest, APendingAuthenticationIsPolledAfterItsDelay)
{
    server_.enqueue(afterGet(httpReply(200, "", wisprPage("Redirect", "<LoginURL>" + base() + "/login</LoginURL>"))));
    server_.enqueue(afterPost(httpReply(
        200, "", wisprPage("AuthenticationReply", "<ResponseCode>201</ResponseCode><Delay>5</Delay>"
                                                  "<LoginResultsURL>" + base() + "/poll?id=7</LoginResultsURL>"))));
    server_.enqueue(afterGet(httpReply(
        200, "", wisprPage("AuthenticationPollReply", "<ResponseCode>201</ResponseCode><Delay>3</Delay>"))));
    server_.enqueue(afterGet(httpReply(
        200, "", wisprPage("AuthenticationPollReply", "<ResponseCode>50</ResponseCode><LogoffURL>" + base() +
                                                          "/bye</LogoffURL>"))));

    ASSERT_TRUE(client_->Login("alice", "pw", probe().c_str()));
    // Four events: the begin and complete of the probe, then of the POST answered 201.
    ASSERT_TRUE(spinUntil([&] { return recorder_.events.size() == 4; }));  // the 201 reply arrived
    EXPECT_TRUE(client_->IsRunning());
    EXPECT_TRUE(client_->IsWisprMode());
    EXPECT_FALSE(client_->IsLoginOK());

    // 4.9 of the 5-second delay: still only the probe and POST connections.
    fnd::Clock::advance(4.9);
    serveReady();
    EXPECT_EQ(2u, server_.connectionCount());
    // The extra 0.1 s completes the 5 seconds, and the first poll connects.
    fnd::Clock::advance(0.1);
    ASSERT_TRUE(spinUntil([&] { return recorder_.events.size() == 6; }));  // the second 201
    EXPECT_EQ(3u, server_.connectionCount());
    // The second 201 asked for 3 seconds.
    fnd::Clock::advance(3);
    ASSERT_TRUE(spinUntil([&] { return recorder_.ended(); }));

    EXPECT_EQ((std::vector<std::string>{"complete:2", "complete:2", "complete:2", "complete:3"}), recorder_.outcomes());
    // Both polls use the LoginResultsURL with its query.
    EXPECT_EQ((std::vector<std::string>{"GET / HTTP/1.0", "POST /login HTTP/1.0", "GET /poll?id=7 HTTP/1.0",
                                        "GET /poll?id=7 HTTP/1.0"}),
              requestLines());
    EXPECT_TRUE(client_->IsLoginOK());
    // The logoff address comes from the final poll reply.
    EXPECT_EQ(base() + "/bye", client_->GetLogoffURL());
}

TEST_F(WisprClientTest, LoopsEndAsAFailureAfter16Steps)
{
    const std::string redirect = wisprPage("Redirect", "<LoginURL>" + base() + "/login</LoginURL>");
    const std::string pending = wisprPage("AuthenticationReply", "<ResponseCode>201</ResponseCode>"
                                                                 "<LoginResultsURL>" + base() + "/poll</LoginResultsURL>");
    const struct {
        const char* name;
        std::vector<lab::RawReply> first;
        lab::RawReply repeated;
        size_t requests;  // the probe, the steps allowed, and the one answer too many
    } cases[] = {
        {"redirects", {}, afterGet(httpReply(302, "Location: " + base() + "/again\r\n", "")), 1 + 16},
        {"proxy hops", {}, afterGet(httpReply(200, "", wisprPage("Proxy", "<NextURL>" + base() + "/p</NextURL>"))),
         1 + 16},
        {"logins answered with the Redirect block", {afterGet(httpReply(200, "", redirect))},
         afterPost(httpReply(200, "", redirect)), 1 + 16},
        {"polls", {afterGet(httpReply(200, "", redirect)), afterPost(httpReply(200, "", pending))},
         afterGet(httpReply(200, "", wisprPage("AuthenticationPollReply", "<ResponseCode>201</ResponseCode>"))),
         2 + 16},
        {"abort replies", {}, afterGet(httpReply(200, "", wisprPage("AbortLoginReply", "<ResponseCode>151</ResponseCode>"))),
         1 + 16},
    };
    // The listener is shared across cases, so the connection count carries over and each case adds
    // its own.
    size_t before = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        recorder_.events.clear();
        for (const lab::RawReply& reply : c.first) server_.enqueue(reply);
        // Leading replies first, then repeats up to the case's count. For polls: 2 leading replies
        // plus 16 poll replies make 18 connections.
        for (size_t i = c.first.size(); i < c.requests; ++i) server_.enqueue(c.repeated);
        loginToEnd();
        // Only the state number varies between cases, so the check covers the "error:" prefix and
        // the ":-1" suffix.
        EXPECT_EQ("error:", recorder_.events.back().substr(0, 6));
        EXPECT_EQ(":-1", recorder_.events.back().substr(recorder_.events.back().size() - 3));
        EXPECT_EQ(before + c.requests, server_.connectionCount());
        before = server_.connectionCount();
    }
}

TEST_F(WisprClientTest, AStepWithoutAnAnswerTimesOutAfter120Seconds)
{
    // The listener takes the GET and holds the connection without answering.
    server_.enqueue(heldGet());
    ASSERT_TRUE(client_->Login("alice", "pw", probe().c_str()));
    ASSERT_TRUE(spinUntil([&] { return recorder_.events.size() == 1; }));  // the request began
    // At 119 seconds the step is still waiting.
    fnd::Clock::advance(119);
    serveReady();
    EXPECT_EQ((std::vector<std::string>{"begin:1"}), recorder_.events);
    // The 120th second fails it with -1 in state 1.
    fnd::Clock::advance(1);
    ASSERT_TRUE(spinUntil([&] { return recorder_.ended(); }));
    EXPECT_EQ((std::vector<std::string>{"begin:1", "error:1:-1"}), recorder_.events);
    EXPECT_FALSE(client_->IsRunning());
    // Releases the held connection once the outcome is checked.
    server_.release();
}

// A gateway that trickles its page a byte at a time does not move the step's limit: the step
// fails 120 seconds after it began, as with a silent gateway.
TEST_F(WisprClientTest, ATricklingGatewayFailsTheStepAfter120Seconds)
{
    lab::HttpServer trickling;
    // The page trickles out one byte per real millisecond.
    trickling.enqueue("GET", "/", lab::Answer::trickle("<html>", std::chrono::milliseconds(1)));
    ASSERT_TRUE(client_->Login("alice", "pw", trickling.url("/").c_str()));
    int elapsed = 0;
    // The 600-second cap ends the loop if the step never fails.
    while (!recorder_.ended() && elapsed < 600) {
        const size_t sent = trickling.trickledBytes();
        // Waits until at least two more bytes arrive, so the gateway is still sending before
        // virtual time moves.
        ASSERT_TRUE(spinUntil([&] { return trickling.trickledBytes() >= sent + 2; }));
        // Five virtual seconds per turn; failing at 120 takes 24 turns.
        fnd::Clock::advance(5);
        elapsed += 5;
    }
    EXPECT_EQ(120, elapsed);
    EXPECT_EQ("error:1:-1", recorder_.events.back());
}

// A gateway whose WISPr page holds, before its real fields, nearly as many bytes of fields that
// never close as the client reads: the message scanner took a minute and a half over such a page
// on the caller's thread. The login goes on as with a plain page.
TEST_F(WisprClientTest, AWisprPageOfUnclosedFieldsIsReadAndTheLoginGoesOn)
{
    const std::string fields = "><MessageType>100</MessageType><ResponseCode>0</ResponseCode><LoginURL>" + base() +
                               "/login</LoginURL>";
    const std::string emptyPage = wisprPage("Redirect", fields);
    // "<a>" is repeated to fill the limit, less the page's own size and 64 bytes more. The whole
    // page stays under MaxBodySize and is not refused as too long.
    const std::string unclosed =
        lab::HostilePages::repeated("<a>", CWISPrUtil::MaxBodySize - emptyPage.size() - 64);
    server_.enqueue(afterGet(httpReply(200, "", wisprPage("Redirect", unclosed + fields))));
    server_.enqueue(afterPost(httpReply(
        200, "", wisprPage("AuthenticationReply", "<MessageType>120</MessageType><ResponseCode>50</ResponseCode>"))));
    loginToEnd();
    EXPECT_EQ((std::vector<std::string>{"begin:1", "complete:2", "begin:2", "complete:3"}), recorder_.events);
    // Only the probe and the login POST were needed.
    EXPECT_EQ(2u, server_.received().size());
}

TEST_F(WisprClientTest, RequestsThatCannotStartFail)
{
    const test_support::LoopbackPort refusing;  // bound, never listening, held to the end
    const std::string closedPort = "http://127.0.0.1:" + std::to_string(refusing.port()) + "/";
    const struct {
        const char* name;
        std::string probe;
    } cases[] = {{"unknown scheme", "ftp://127.0.0.1/x"}, {"nobody listening", closedPort}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        recorder_.events.clear();
        // Login accepts both addresses. The failure arrives as an error event in state 1 with -1.
        ASSERT_TRUE(client_->Login("alice", "pw", c.probe.c_str()));
        ASSERT_TRUE(spinUntil([&] { return recorder_.ended(); }));
        EXPECT_EQ("error:1:-1", recorder_.events.back());
        EXPECT_FALSE(client_->IsRunning());
    }

    // A login without a probe address fails at its first request.
    recorder_.events.clear();
    ASSERT_TRUE(client_->Login("alice", "pw", ""));
    ASSERT_TRUE(spinUntil([&] { return recorder_.ended(); }));
    // There is no begin entry: the step fails before it starts.
    EXPECT_EQ((std::vector<std::string>{"error:1:-1"}), recorder_.events);
}

TEST_F(WisprClientTest, ASecondLoginIsRefusedWhileOneRunsAndALogoffReplacesIt)
{
    server_.enqueue(afterGet(httpReply(200, "", wisprPage("Redirect", "<LoginURL>" + base() + "/login</LoginURL>"
                                                                      "<LogoffURL>" + base() + "/logoff</LogoffURL>"))));
    lab::RawReply heldPost;
    // The listener reads the POST up to this text, then holds it unanswered, which keeps the login
    // step running.
    heldPost.readUntil = "%2F\r\n\r\n";
    heldPost.hold = true;
    server_.enqueue(heldPost);
    server_.enqueue(afterGet(httpReply(200, "", wisprPage("LogoffReply", "<ResponseCode>150</ResponseCode>"))));

    ASSERT_TRUE(client_->Login("alice", "pw", probe().c_str()));
    // Refused already, before the probe reply has been read.
    EXPECT_FALSE(client_->Login("bob", "pw", probe().c_str()));
    ASSERT_TRUE(spinUntil([&] {  // the login POST went out
        const std::vector<std::string> received = server_.received();
        return received.size() == 2 && received[1].find("%2F\r\n\r\n") != std::string::npos;
    }));
    EXPECT_TRUE(client_->IsRunning());
    // Still refused while the POST waits.
    EXPECT_FALSE(client_->Login("bob", "pw", probe().c_str()));

    // Logoff without an address uses the LogoffURL from the Redirect page and replaces the running
    // login: begin:5 follows begin:2 with no completion of the login step.
    ASSERT_TRUE(client_->Logoff());
    ASSERT_TRUE(spinUntil([&] { return recorder_.ended(); }));
    // The held POST is released only after the logoff ended. The final serveReady then shows that
    // nothing more was reported.
    server_.release();
    serveReady();
    EXPECT_EQ((std::vector<std::string>{"begin:1", "complete:2", "begin:2", "begin:5", "complete:6"}),
              recorder_.events);
    EXPECT_EQ(ELogoff, client_->GetState());
    EXPECT_FALSE(client_->IsLoginOK());
    EXPECT_EQ((std::vector<std::string>{"GET / HTTP/1.0", "POST /login HTTP/1.0", "GET /logoff HTTP/1.0"}),
              requestLines());
}

TEST_F(WisprClientTest, LogoffReplies)
{
    const struct {
        const char* name;
        std::string reply;
        std::string outcome;
        bool loginOK;
    } cases[] = {
        {"150", httpReply(200, "", wisprPage("LogoffReply", "<ResponseCode>150</ResponseCode>")), "complete:6", false},
        {"255", httpReply(200, "", wisprPage("LogoffReply", "<ResponseCode>255</ResponseCode>")), "error:5:255", true},
        {"plain page", httpReply(200, "", "<html>bye</html>"), "complete:6", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        recorder_.events.clear();
        server_.enqueue(afterGet(c.reply));
        // Each case logs off through an explicit address with a query; the request line keeps it.
        ASSERT_TRUE(client_->Logoff((base() + "/logoff?u=1").c_str()));
        ASSERT_TRUE(spinUntil([&] { return recorder_.ended(); }));
        EXPECT_EQ((std::vector<std::string>{"begin:5", c.outcome}), recorder_.events);
        // A 150 or a plain page ends at state 6 and clears IsLoginOK. A 255 ends as an error in
        // state 5 and leaves IsLoginOK true.
        EXPECT_EQ(c.loginOK, client_->IsLoginOK());
        EXPECT_EQ("GET /logoff?u=1 HTTP/1.0", requestLines().back());
    }
}

TEST_F(WisprClientTest, ALogoffWithoutAnAddressEndsAtOnceWithoutARequest)
{
    // With no logoff address known and none given, Logoff returns false, moves the state to
    // ELogoff, and sends and reports nothing.
    EXPECT_FALSE(client_->Logoff());
    EXPECT_FALSE(client_->Logoff(""));
    EXPECT_EQ(ELogoff, client_->GetState());
    serveReady();
    EXPECT_TRUE(recorder_.events.empty());
    EXPECT_EQ(0u, server_.connectionCount());
}

TEST_F(WisprClientTest, NothingFiresAfterTheClientIsDestroyed)
{
    // A pending step, and a pending poll, are dropped with the client.
    ASSERT_TRUE(client_->Login("alice", "pw", probe().c_str()));
    // Released right after Login returns: no connection reaches the listener.
    client_.reset();
    serveReady();
    EXPECT_EQ(0u, server_.connectionCount());

    client_ = std::make_unique<CWISPrUtil>(recorder_);
    server_.enqueue(afterGet(httpReply(200, "", wisprPage("Redirect", "<LoginURL>" + base() + "/login</LoginURL>"))));
    server_.enqueue(afterPost(httpReply(
        200, "", wisprPage("AuthenticationReply", "<ResponseCode>201</ResponseCode><Delay>2</Delay>"
                                                  "<LoginResultsURL>" + base() + "/poll</LoginResultsURL>"))));
    // The second client stops at the 201 with a 2-second delay.
    ASSERT_TRUE(client_->Login("alice", "pw", probe().c_str()));
    ASSERT_TRUE(spinUntil([&] { return recorder_.events.size() == 4; }));
    client_.reset();
    // Five seconds passes the delay, yet there are still two connections and four events, so the
    // poll was dropped with the client.
    fnd::Clock::advance(5);
    serveReady();
    EXPECT_EQ(2u, server_.connectionCount());
    EXPECT_EQ(4u, recorder_.events.size());
}

}  // namespace
}  // namespace engine_test
