#include "FreedPort.h"
#include "Gzip.h"
#include "HttpServer.h"
#include "LoopbackClient.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <future>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;
using lab::Answer;
using lab::HttpServer;
using lab::RecordedRequest;

constexpr auto kLimit = 10s;

httplib::Client clientFor(const HttpServer& server)
{
    httplib::Client client(server.host(), server.port());
    client.set_decompress(false);
    return client;
}

TEST(HttpServer, AnswersScriptedAnswersInOrderThenTheDefaultHandler)
{
    HttpServer server;
    int defaultCalls = 0;
    server.route("GET", "/probe", [&](const RecordedRequest&) {
        return Answer::make(200, "default " + std::to_string(++defaultCalls));
    });
    server.enqueue("GET", "/probe", Answer::make(201, "first"));
    server.enqueue("GET", "/probe", Answer::make(503, "second").withHeader("Retry-After", "7"));

    auto client = clientFor(server);
    const struct {
        int status;
        const char* body;
    } expected[] = {{201, "first"}, {503, "second"}, {200, "default 1"}, {200, "default 2"}};
    for (const auto& answer : expected) {
        auto result = client.Get("/probe?any=query");
        ASSERT_TRUE(result) << httplib::to_string(result.error());
        EXPECT_EQ(result->status, answer.status);
        EXPECT_EQ(result->body, answer.body);
    }
    EXPECT_EQ(server.requestCount(), 4u);
}

TEST(HttpServer, ListensOnTheGivenPortWhenItIsFree)
{
    int port = 0;
    const auto listening = test_support::serverOnAFreedPort<HttpServer>([&port](int taken) {
        port = taken;
        EXPECT_THROW(HttpServer{taken}, std::runtime_error);
    });
    ASSERT_NE(listening, nullptr);
    HttpServer& server = *listening;
    EXPECT_EQ(server.port(), port);
    EXPECT_EQ(server.baseUrl(), "http://127.0.0.1:" + std::to_string(port));
    server.setFallback([](const RecordedRequest&) { return Answer::make(200, "here"); });
    auto client = clientFor(server);
    const auto answer = client.Get("/anything");
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->body, "here");
}

TEST(HttpServer, RoutesByMethodAndPathAndAnswers404OrTheFallbackOtherwise)
{
    HttpServer server;
    server.route("POST", "/login", [](const RecordedRequest&) { return Answer::make(200, "posted"); });
    auto client = clientFor(server);

    EXPECT_EQ(client.Post("/login", "x", "text/plain")->body, "posted");
    EXPECT_EQ(client.Get("/login")->status, 404);
    EXPECT_EQ(client.Post("/login/other", "x", "text/plain")->status, 404);

    server.setFallback([](const RecordedRequest& request) { return Answer::make(200, "portal for " + request.path); });
    EXPECT_EQ(client.Get("/ppp.png")->body, "portal for /ppp.png");
    EXPECT_EQ(client.Post("/login", "x", "text/plain")->body, "posted");
}

TEST(HttpServer, RecordsEveryRequestAsSent)
{
    HttpServer server;
    auto client = clientFor(server);
    client.Post("/wlanapi/client?method=info&a=%20b", {{"User-Agent", "ZOR"}, {"X-Client", "one"}}, "payload",
                "application/x-www-form-urlencoded; charset=utf-8");
    client.Get("/second");

    ASSERT_TRUE(server.waitForRequests(2, kLimit));
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    const RecordedRequest& first = requests[0];
    EXPECT_EQ(first.method, "POST");
    EXPECT_EQ(first.path, "/wlanapi/client");
    EXPECT_EQ(first.query, "method=info&a=%20b");
    EXPECT_EQ(first.target, "/wlanapi/client?method=info&a=%20b");
    EXPECT_EQ(first.version, "HTTP/1.1");
    EXPECT_EQ(first.body, "payload");
    EXPECT_EQ(first.header("user-agent"), "ZOR");
    EXPECT_EQ(first.header("X-CLIENT"), "one");
    EXPECT_EQ(first.header("Content-Type"), "application/x-www-form-urlencoded; charset=utf-8");
    EXPECT_FALSE(first.header("REMOTE_ADDR"));
    EXPECT_LE(first.time, requests[1].time);
    EXPECT_EQ(requests[1].method, "GET");
    EXPECT_EQ(requests[1].query, "");
    EXPECT_FALSE(server.waitForRequests(3, 1ms));
}

// A server that answers for as long as a process runs (a fuzzing harness's) keeps nothing per
// request once it stops recording.
TEST(HttpServer, AnswersWithoutRecordingWhileRecordingIsOff)
{
    HttpServer server;
    server.setFallback([](const RecordedRequest& request) { return Answer::make(200, request.path); });
    auto client = clientFor(server);
    server.setRecording(false);
    auto unrecorded = client.Get("/unrecorded");
    ASSERT_TRUE(unrecorded) << httplib::to_string(unrecorded.error());
    EXPECT_EQ(unrecorded->body, "/unrecorded") << "handlers still see the request";
    EXPECT_EQ(server.requestCount(), 0u);

    server.setRecording(true);
    client.Get("/recorded");
    ASSERT_TRUE(server.waitForRequests(1, kLimit));
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(server.requests()[0].path, "/recorded");
}

TEST(HttpServer, SendsBodiesExactlyAsScriptedOrGzippedWhenAsked)
{
    HttpServer server;
    const std::string page(2000, 'w');
    server.enqueue("GET", "/plain", Answer::make(200, page, "text/html"));
    server.enqueue("GET", "/gzip", Answer::make(200, page, "text/html").gzipped());
    auto client = clientFor(server);

    auto plain = client.Get("/plain", {{"Accept-Encoding", "gzip, deflate, br"}, {"Range", "bytes=0-9"}});
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->status, 200);
    EXPECT_EQ(plain->body, page);
    EXPECT_FALSE(plain->has_header("Content-Encoding"));
    EXPECT_FALSE(plain->has_header("Content-Range"));

    auto gzipped = client.Get("/gzip", {{"Accept-Encoding", "gzip"}});
    ASSERT_TRUE(gzipped);
    EXPECT_EQ(gzipped->get_header_value("Content-Encoding"), "gzip");
    EXPECT_LT(gzipped->body.size(), page.size());
    EXPECT_EQ(lab::Gzip::decompress(gzipped->body), page);
    EXPECT_EQ(gzipped->get_header_value("Content-Length"), std::to_string(gzipped->body.size()));
}

TEST(HttpServer, RedirectsAreScripted3xxAnswers)
{
    HttpServer server;
    server.enqueue("GET", "/old", Answer::redirect(302, server.url("/new")));
    server.route("GET", "/new", [](const RecordedRequest&) { return Answer::make(200, "moved here"); });
    auto client = clientFor(server);

    auto redirect = client.Get("/old");
    ASSERT_TRUE(redirect);
    EXPECT_EQ(redirect->status, 302);
    EXPECT_EQ(redirect->get_header_value("Location"), server.url("/new"));

    client.set_follow_location(true);
    server.enqueue("GET", "/old", Answer::redirect(302, server.url("/new")));
    EXPECT_EQ(client.Get("/old")->body, "moved here");
}

TEST(HttpServer, ResetClosesTheConnectionWithoutAnswer)
{
    HttpServer server;
    server.enqueue("GET", "/reset", Answer::reset());
    server.enqueue("GET", "/reset", Answer::reset());
    auto client = clientFor(server);

    auto result = client.Get("/reset");
    EXPECT_FALSE(result);
    EXPECT_NE(result.error(), httplib::Error::Success);

    LoopbackClient raw(server.port());
    raw.send("GET /reset HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    EXPECT_EQ(raw.readAll(), "");
    EXPECT_EQ(raw.lastReadError(), ECONNRESET);

    EXPECT_EQ(server.requestCount(), 2u);
    server.enqueue("GET", "/after", Answer::make(200, "still serving"));
    EXPECT_EQ(client.Get("/after")->body, "still serving");
}

class HeldAnswers : public testing::Test {
protected:
    // Sends GET `path` on another thread.
    std::future<httplib::Result> getLater(const std::string& path)
    {
        return std::async(std::launch::async, [this, path] {
            auto client = clientFor(server);
            client.set_read_timeout(60s);
            return client.Get(path);
        });
    }

    HttpServer server;
};

TEST_F(HeldAnswers, HangHoldsTheConnectionUntilTheServerStops)
{
    server.enqueue("GET", "/hang", Answer::hang());
    server.enqueue("GET", "/hang", Answer::hang());
    auto first = getLater("/hang");
    auto second = getLater("/hang");
    ASSERT_TRUE(server.waitForRequests(2, kLimit));
    EXPECT_EQ(first.wait_for(0s), std::future_status::timeout);

    server.stop();
    EXPECT_FALSE(first.get());
    EXPECT_FALSE(second.get());
}

TEST_F(HeldAnswers, ReleaseClosesHangsAndSendsHeldAnswers)
{
    server.enqueue("GET", "/hang", Answer::hang());
    server.enqueue("GET", "/late", Answer::make(200, "late").heldUntilRelease());
    auto hanging = getLater("/hang");
    auto late = getLater("/late");
    ASSERT_TRUE(server.waitForRequests(2, kLimit));
    EXPECT_EQ(late.wait_for(0s), std::future_status::timeout);

    server.release();
    EXPECT_FALSE(hanging.get());
    auto answer = late.get();
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->body, "late");
}

TEST_F(HeldAnswers, ATrickleSendsItsBodyOverAndOverOneByteAtATime)
{
    server.enqueue("GET", "/trickle", Answer::trickle("ab", 1ms));
    auto client = clientFor(server);
    std::string body;
    std::vector<std::size_t> pieces;
    client.Get("/trickle", [&](const char* data, std::size_t length) {
        body.append(data, length);
        pieces.push_back(length);
        return body.size() < 5;
    });
    EXPECT_EQ(body, "ababa");
    EXPECT_EQ(pieces, std::vector<std::size_t>(5, 1));
    EXPECT_TRUE(server.waitForTrickledBytes(5, kLimit));
}

TEST_F(HeldAnswers, StopEndsATrickleWaitingForItsNextByte)
{
    server.enqueue("GET", "/trickle", Answer::trickle("ab", 1h));
    auto trickled = getLater("/trickle");
    ASSERT_TRUE(server.waitForRequests(1, kLimit));
    server.stop();
    EXPECT_EQ(trickled.wait_for(kLimit), std::future_status::ready);
    EXPECT_EQ(server.trickledBytes(), 0u);
}

TEST_F(HeldAnswers, StopEndsIdleKeepAliveConnectionsToo)
{
    auto client = clientFor(server);
    client.set_keep_alive(true);
    EXPECT_EQ(client.Get("/nothing")->status, 404);
    server.stop();
    EXPECT_FALSE(client.Get("/nothing"));
}

} // namespace
