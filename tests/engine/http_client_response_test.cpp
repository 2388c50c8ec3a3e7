#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "CHttpClient.h"
#include "CHttpHeaderCollection.h"
#include "LabCA.h"
#include "RawTcpServer.h"
#include "transport_test_support.h"

namespace {

using namespace std::chrono_literals;
using test_support::serveReady;
using test_support::spinUntil;
using transport_test::HttpRecorder;

// Keeps the cookies handed to ProcessCookie.
class CookieKeepingClient : public CHttpClient {
public:
    using CHttpClient::CHttpClient;
    std::vector<std::string> cookies;
    void ProcessCookie(const char* value) override { cookies.emplace_back(value); }
};

class HttpResponseTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        fnd::RunLoop::main();
        test_support::ignoreBrokenPipes();
        transport_test::trustLabCA();
    }

    // Starts a GET of "/" on `server`, whose next connection answers with `reply`.
    void get(lab::RawTcpServer& server, lab::RawReply reply, CHttpClient& client)
    {
        server.enqueue(std::move(reply));
        const std::string url = std::string(server.isTls() ? "https" : "http") + "://127.0.0.1:" +
                                std::to_string(server.port()) + "/";
        ASSERT_EQ(client.GetUrl(url.c_str()), 0);
    }

    void runToEnd()
    {
        ASSERT_TRUE(spinUntil([&] { return recorder.ended(); }));
        serveReady();
        EXPECT_EQ(recorder.endings(), 1u) << "one ending per exchange";
    }

    static lab::RawReply replyOf(std::vector<std::string> parts, bool hold = false)
    {
        return lab::RawReply{"\r\n\r\n\r\n\r\n", 0, std::move(parts), hold};
    }

    test_support::TemporaryHome home;
    lab::RawTcpServer plain;
    HttpRecorder recorder;
};

TEST_F(HttpResponseTest, StatusAndHeadersAreReadAndTheBodyIsStreamed)
{
    const std::string head = "HTTP/1.1 302 Found\r\n"
                             "Location: http://portal.example/login?x=1\r\n"
                             "X-Tight:value\r\n"
                             "Set-Cookie: session=abc\r\n"
                             "X-Twice: first\r\n"
                             "X-Twice: second\r\n"
                             "a line without colon\r\n"
                             "Content-Length: 11\r\n"
                             "\r\n";
    CookieKeepingClient client(&recorder);
    get(plain, replyOf({head + "hello world"}), client);
    runToEnd();

    EXPECT_EQ(recorder.events, (std::vector<std::string>{"begin", "headers", "body", "completed"}));
    EXPECT_EQ(client.GetHttpCode(), 302);
    const CHttpHeaderCollection& headers = *client.GetResponseHeaders();
    EXPECT_EQ(headers.GetHeaderValue("Location"), "http://portal.example/login?x=1");
    EXPECT_EQ(headers.GetHeaderValue("X-Tight"), "value");
    EXPECT_EQ(headers.GetHeaderValue("X-Twice"), "first");
    EXPECT_EQ(headers.GetHeaderValue("Content-Length"), "11");
    EXPECT_FALSE(headers.Contains("Set-Cookie"));
    EXPECT_EQ(headers.GetHeaderValue("location"), "") << "names are matched exactly";
    EXPECT_EQ(client.cookies, std::vector<std::string>{"session=abc"});
    EXPECT_EQ(client.GetRawResponseHeaders(), head);
    EXPECT_EQ(recorder.body, "hello world");
}

TEST_F(HttpResponseTest, AHeaderBlockEndedByBareLineFeedsIsRead)
{
    const std::string head = "HTTP/1.0 200 OK\nRefresh: 0; url=http://portal.example/\n\n";
    CHttpClient client(&recorder);
    get(plain, replyOf({head + "body\r\n\r\nmore"}), client);
    runToEnd();

    EXPECT_EQ(client.GetHttpCode(), 200);
    EXPECT_EQ(client.GetResponseHeaders()->GetHeaderValue("Refresh"), "0; url=http://portal.example/");
    EXPECT_EQ(client.GetRawResponseHeaders(), head);
    EXPECT_EQ(recorder.body, "body\r\n\r\nmore");
}

TEST_F(HttpResponseTest, AStatusLineThatIsNotHttpGivesMinusOneAndTheExchangeGoesOn)
{
    CHttpClient client(&recorder);
    EXPECT_EQ(client.GetHttpCode(), 200) << "before any request";
    get(plain, replyOf({"ICY 200 OK\r\nX: y\r\n\r\nstream"}), client);
    EXPECT_EQ(client.GetHttpCode(), 0) << "while the request runs";
    runToEnd();
    EXPECT_EQ(client.GetHttpCode(), -1);
    EXPECT_EQ(recorder.events.back(), "completed");
    EXPECT_EQ(recorder.body, "stream");
}

TEST_F(HttpResponseTest, BodyBytesReachTheObserverUnchangedZerosIncluded)
{
    std::string body(70000, '\0');
    for (std::size_t i = 0; i < body.size(); ++i) body[i] = static_cast<char>((i * 31) % 256);
    CHttpClient client(&recorder);
    // The end of the head and the first body bytes come in one piece.
    get(plain, replyOf({"HTTP/1.0 200 OK\r\n\r\n" + body}), client);
    runToEnd();
    EXPECT_EQ(recorder.events.back(), "completed");
    EXPECT_EQ(recorder.body, body);
}

TEST_F(HttpResponseTest, AnObserverThatSaysTheBodyIsCompleteGetsTheCompletionAtOnce)
{
    CHttpClient client(&recorder);
    recorder.completeAfter = 5;
    // Held open: only the client's own close can end the exchange.
    get(plain, replyOf({"HTTP/1.0 200 OK\r\nContent-Length: 5\r\n\r\n", "12345", "extra"}, true), client);
    bool completionDeferred = false;
    ASSERT_TRUE(spinUntil([&] {
        completionDeferred = completionDeferred || (recorder.completionAsked && !recorder.ended());
        return recorder.ended();
    }));
    serveReady();
    EXPECT_FALSE(completionDeferred) << "RequestCompleted came on a later pass of the run loop";
    EXPECT_EQ(recorder.events.back(), "completed");
    EXPECT_EQ(recorder.endings(), 1u);
    EXPECT_EQ(recorder.body.substr(0, 5), "12345");
}

struct EndingCase {
    const char* name;
    std::vector<std::string> parts;
    const char* ending;
    const char* body;
};

void PrintTo(const EndingCase& c, std::ostream* out) { *out << c.name; }

class ServerEnding : public HttpResponseTest, public ::testing::WithParamInterface<EndingCase> {};

TEST_P(ServerEnding, TheServersCloseEndsTheExchangeOnce)
{
    CHttpClient client(&recorder);
    get(plain, replyOf(GetParam().parts), client);
    runToEnd();
    EXPECT_EQ(recorder.events.back(), GetParam().ending);
    EXPECT_EQ(recorder.body, GetParam().body);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ServerEnding,
    ::testing::Values(EndingCase{"BeforeAnyByte", {}, "error", ""},
                      EndingCase{"InsideTheHeaderBlock", {"HTTP/1.0 200 OK\r\nLocation: http://x/"}, "error", ""},
                      EndingCase{"RightAfterTheHeaderBlock", {"HTTP/1.0 204 No Content\r\n\r\n"}, "completed", ""},
                      EndingCase{"InsideTheBody", {"HTTP/1.0 200 OK\r\n\r\n<html>", "<body>"}, "completed",
                                 "<html><body>"}),
    [](const ::testing::TestParamInfo<EndingCase>& info) { return info.param.name; });

TEST_F(HttpResponseTest, AHeaderBlockThatNeverEndsIsAnError)
{
    CHttpClient client(&recorder);
    get(plain, replyOf({"HTTP/1.0 200 OK\r\n" + std::string(20000, 'h')}, true), client);
    runToEnd();
    EXPECT_EQ(recorder.events, (std::vector<std::string>{"begin", "error"}));
}

TEST_F(HttpResponseTest, TlsRecordsThatArriveTogetherAreAllRead)
{
    lab::RawTcpServer secure(lab::LabCA::shared().validLeaf());
    std::vector<std::string> parts = {"HTTP/1.0 200 OK\r\nX-Sp", "lit: yes\r", "\n\r\n"};
    std::string body;
    for (char c = 'a'; c <= 'z'; ++c) {
        parts.push_back(std::string(700, c));
        body += parts.back();
    }
    CHttpClient client(&recorder);
    recorder.completeAfter = body.size();
    get(secure, replyOf(parts, true), client);
    runToEnd();
    EXPECT_EQ(recorder.events.back(), "completed");
    EXPECT_EQ(client.GetResponseHeaders()->GetHeaderValue("X-Split"), "yes");
    EXPECT_EQ(recorder.body, body);
}

TEST_F(HttpResponseTest, AnExpiredServerCertificateFailsTheExchangeBeforeTheRequest)
{
    lab::RawTcpServer expired(lab::LabCA::shared().expiredLeaf());
    CHttpClient client(&recorder);
    get(expired, replyOf({"HTTP/1.0 200 OK\r\n\r\n"}), client);
    runToEnd();
    EXPECT_EQ(recorder.events, (std::vector<std::string>{"error"}));
    expired.stop();
    EXPECT_EQ(expired.received().at(0), "");
}

TEST_F(HttpResponseTest, AbortAfterTheHeadersCompletesTheExchange)
{
    CHttpClient client(&recorder);
    get(plain, replyOf({"HTTP/1.0 200 OK\r\n\r\npart"}, true), client);
    ASSERT_TRUE(spinUntil([&] { return recorder.body == "part"; }));
    client.Abort();
    EXPECT_EQ(recorder.events.back(), "completed");
    client.Abort();
    plain.release();
    serveReady();
    EXPECT_EQ(recorder.endings(), 1u);
}

TEST_F(HttpResponseTest, ASecondRequestAbandonsTheFirstWithoutAReport)
{
    CHttpClient client(&recorder);
    get(plain, replyOf({"HTTP/1.0 200 OK\r\n\r\nfirst"}, true), client);
    ASSERT_TRUE(spinUntil([&] { return recorder.body == "first"; }));
    get(plain, replyOf({"HTTP/1.0 201 Created\r\n\r\nsecond"}), client);
    plain.release();
    runToEnd();
    EXPECT_EQ(recorder.events, (std::vector<std::string>{"begin", "headers", "body", "begin", "headers", "body",
                                                         "completed"}));
    EXPECT_EQ(recorder.body, "firstsecond");
    EXPECT_EQ(client.GetHttpCode(), 201);
}

TEST_F(HttpResponseTest, DestroyingTheClientDuringAnExchangeReportsNothing)
{
    auto client = std::make_unique<CHttpClient>(&recorder);
    get(plain, replyOf({"HTTP/1.0 200 OK\r\n\r\npart"}, true), *client);
    ASSERT_TRUE(spinUntil([&] { return recorder.body == "part"; }));
    const std::size_t before = recorder.events.size();
    client.reset();
    plain.release();
    ASSERT_TRUE(plain.waitForClosed(1, 5s));
    serveReady();
    EXPECT_EQ(recorder.events.size(), before);
}

}  // namespace
