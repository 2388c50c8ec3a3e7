/*
 * Exercises lab::HttpServer, a loopback HTTP server for tests, through cpp-httplib clients and a
 * raw LoopbackClient socket. A request for a method and path takes the next scripted answer queued
 * for it, before any routed handler. With no route, the fallback answers, or a 404 when none is
 * set. Each request is recorded unless recording is off, and waitForRequests lets a test wait for
 * requests that arrive asynchronously. Scripted answers can be plain, gzipped, redirects, resets,
 * hangs, held until release(), or byte-by-byte trickles, and stop() or release() ends the held
 * ones. The body-size cases set the server's largest body against cpp-httplib's own form limit.
 */
#include "FreedPort.h"
#include "Gzip.h"
#include "HttpServer.h"
#include "LoopbackClient.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <cstddef>
#include <future>
#include <memory>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;
using lab::Answer;
using lab::HttpServer;
using lab::RecordedRequest;

// The longest any wait for the server may take before the test fails.
constexpr auto kLimit = 10s;
// cpp-httplib's limit for a form body, a larger one of a server's own, and a form's content type.
constexpr std::size_t kFormLimit = 8 * 1024;
// Twice the form limit, so a form of kLargest bytes can pass only under the server's own limit.
constexpr std::size_t kLargest = 16 * 1024;
// The charset parameter must not stop the body from counting as a form.
constexpr const char* kForm = "application/x-www-form-urlencoded; charset=utf-8";

httplib::Client clientFor(const HttpServer& server)
{
    httplib::Client client(server.host(), server.port());
    // Decompression is off, so gzipped bodies reach the test as sent, and their size and
    // Content-Length can be checked.
    client.set_decompress(false);
    return client;
}

TEST(HttpServer, AnswersScriptedAnswersInOrderThenTheDefaultHandler)
{
    HttpServer server;
    int defaultCalls = 0;
    // The counter is captured by reference, so the number in each body shows how many times the
    // handler has run.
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
    // Every request counts, whether a scripted answer or the handler served it.
    EXPECT_EQ(server.requestCount(), 4u);
}

TEST(HttpServer, ListensOnTheGivenPortWhenItIsFree)
{
    int port = 0;
    const auto listening = test_support::serverOnAFreedPort<HttpServer>([&port](int taken) {
        port = taken;
        // Inside the callback the port is in use, so building another server on it must throw
        // std::runtime_error.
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
    // Routes match both method and exact path: a GET on a POST route and a longer path both get
    // 404 while no fallback is set.
    EXPECT_EQ(client.Get("/login")->status, 404);
    EXPECT_EQ(client.Post("/login/other", "x", "text/plain")->status, 404);

    // The fallback takes only requests that no route matches; the routed POST still reaches its
    // own handler.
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

    // The records are read only after two are confirmed.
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
    // Header lookups ignore the letter case of the name.
    EXPECT_EQ(first.header("user-agent"), "ZOR");
    EXPECT_EQ(first.header("X-CLIENT"), "one");
    EXPECT_EQ(first.header("Content-Type"), "application/x-www-form-urlencoded; charset=utf-8");
    // REMOTE_ADDR, which cpp-httplib adds to the requests it receives, must not be among the
    // recorded headers.
    EXPECT_FALSE(first.header("REMOTE_ADDR"));
    // Records keep their arrival order with times that never decrease.
    EXPECT_LE(first.time, requests[1].time);
    EXPECT_EQ(requests[1].method, "GET");
    EXPECT_EQ(requests[1].query, "");
    // Only two requests were sent, so waiting for a third must time out and return false.
    EXPECT_FALSE(server.waitForRequests(3, 1ms));
}

// How a client sends a request's body.
enum class Sending {
    Announced,  // with its Content-Length
    Chunked,    // of unannounced length
    Multipart,  // as the one part of a multipart form
};

// One row of the body-size table.
struct BodyCase {
    const char* name;
    std::size_t largestBody;  // the server's; 0: made without one
    const char* method;
    Sending sending;
    const char* contentType;
    std::size_t length;
    int status;  // 200: routed and recorded, 413: neither
};

void PrintTo(const BodyCase& c, std::ostream* os) { *os << c.name; }

httplib::Result send(httplib::Client& client, const BodyCase& c, const std::string& body)
{
    switch (c.sending) {
    case Sending::Announced:
        return std::string(c.method) == "PUT" ? client.Put("/form", body, c.contentType)
                                              : client.Post("/form", body, c.contentType);
    case Sending::Chunked:
        return client.Post(
            "/form",
            [&body](std::size_t, httplib::DataSink& sink) {
                sink.write(body.data(), body.size());
                sink.done();
                return true;
            },
            c.contentType);
    case Sending::Multipart:
        // The body becomes a form field named 'ct' with no file name or content type.
        return client.Post("/form", httplib::MultipartFormDataItems{{"ct", body, "", ""}});
    }
    // Reached only for a value outside the enum, since every case returns.
    throw std::logic_error("unknown way of sending");
}

class RequestBodies : public testing::TestWithParam<BodyCase> {};

TEST_P(RequestBodies, AreTakenUpToTheServersLargestBodyAndAnswered413Beyond)
{
    const BodyCase& c = GetParam();
    // A zero largestBody uses the default constructor; otherwise port 0 is passed with the limit.
    const auto server = c.largestBody == 0 ? std::make_unique<HttpServer>() : std::make_unique<HttpServer>(0, c.largestBody);
    server->route(c.method, "/form", [](const RecordedRequest&) { return Answer::make(200, "taken"); });
    auto client = clientFor(*server);
    const std::string body(c.length, 'a');

    const auto answer = send(client, c, body);
    ASSERT_TRUE(answer) << httplib::to_string(answer.error());
    EXPECT_EQ(answer->status, c.status);
    if (c.status != 200) {
        // A refused request must reach neither the handler nor the record.
        EXPECT_EQ(server->requestCount(), 0u);
        return;
    }
    EXPECT_EQ(answer->body, "taken");
    ASSERT_EQ(server->requestCount(), 1u);
    // A multipart form's recorded body is expected to be empty, while the other ways keep the
    // bytes sent.
    EXPECT_EQ(server->requests()[0].body, c.sending == Sending::Multipart ? "" : body);
}

// Without a largest body, a form one byte over 8 KiB is refused. With kLargest set, exactly
// kLargest bytes pass for POST, PUT and chunked forms, and one byte more is refused whatever the
// content type or way of sending. Multipart forms of 100 bytes pass either way.
INSTANTIATE_TEST_SUITE_P(
    Bodies, RequestBodies,
    testing::Values(
        BodyCase{"AFormOver8KBWithoutLargestBody", 0, "POST", Sending::Announced, kForm, kFormLimit + 1, 413},
        BodyCase{"AFormAsLongAsTheLargestBody", kLargest, "POST", Sending::Announced, kForm, kLargest, 200},
        BodyCase{"APutFormAsLongAsTheLargestBody", kLargest, "PUT", Sending::Announced, kForm, kLargest, 200},
        BodyCase{"AnyBodyLongerThanTheLargest", kLargest, "POST", Sending::Announced, "application/octet-stream",
                 kLargest + 1, 413},
        BodyCase{"AChunkedFormAsLongAsTheLargestBody", kLargest, "POST", Sending::Chunked, kForm, kLargest, 200},
        BodyCase{"AChunkedFormLongerThanTheLargest", kLargest, "POST", Sending::Chunked, kForm, kLargest + 1, 413},
        BodyCase{"AMultipartFormWithoutLargestBody", 0, "POST", Sending::Multipart, "", 100, 200},
        BodyCase{"AMultipartFormWithALargestBody", kLargest, "POST", Sending::Multipart, "", 100, 200}),
    [](const testing::TestParamInfo<BodyCase>& info) { return std::string(info.param.name); });

// The body of the refused request is read past, so the next request on its connection is served.
TEST(HttpServer, ABodyAnnouncedLongerThanTheLargestLeavesItsConnectionToTheNextRequest)
{
    HttpServer server(0, 1024);
    server.route("POST", "/form", [](const RecordedRequest& request) { return Answer::make(200, "taken " + request.body); });
    const auto post = [](const std::string& body, const std::string& connection) {
        return "POST /form HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: " + connection + "\r\nContent-Type: " + kForm
               + "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
    };
    LoopbackClient raw(server.port());
    // 3 × 4096 = 12288 bytes, twelve times the 1024-byte limit, on a keep-alive connection.
    raw.send(post(std::string(3 * 4096, 'a'), "keep-alive"));
    std::string refusal;
    // Reads until the blank line that ends the headers, since the refusal may come in pieces; an
    // empty read means the server closed the connection.
    while (refusal.find("\r\n\r\n") == std::string::npos) {
        const std::string more = raw.readOnce();
        ASSERT_FALSE(more.empty()) << "the connection ended after " << refusal;
        refusal += more;
    }
    EXPECT_EQ(refusal.rfind("HTTP/1.1 413 ", 0), 0u) << refusal;
    EXPECT_NE(refusal.find("Content-Length: 0\r\n"), std::string::npos) << refusal;

    // A second request on the same socket with Connection: close, so readAll can read to the end;
    // a 200 shows the refused body was read past rather than taken as the start of this request.
    raw.send(post("ct=short", "close"));
    const std::string answer = raw.readAll();
    EXPECT_EQ(answer.rfind("HTTP/1.1 200 ", 0), 0u) << answer;
    EXPECT_EQ(answer.substr(answer.find("\r\n\r\n") + 4), "taken ct=short") << answer;
    // Only the second request was recorded.
    EXPECT_EQ(server.requestCount(), 1u);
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
    // The fallback still sees the full request while nothing is kept.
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

    // The request's Range and Accept-Encoding are ignored: the plain answer comes whole, not
    // compressed, and without Content-Range.
    auto plain = client.Get("/plain", {{"Accept-Encoding", "gzip, deflate, br"}, {"Range", "bytes=0-9"}});
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->status, 200);
    EXPECT_EQ(plain->body, page);
    EXPECT_FALSE(plain->has_header("Content-Encoding"));
    EXPECT_FALSE(plain->has_header("Content-Range"));

    // gzipped() compresses only its own answer: 2000 identical bytes shrink, and Content-Length
    // counts the compressed bytes.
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
    // cpp-httplib does not follow redirects unless asked, so the 302 arrives as it was scripted.
    EXPECT_EQ(redirect->status, 302);
    EXPECT_EQ(redirect->get_header_value("Location"), server.url("/new"));

    client.set_follow_location(true);
    // The first scripted redirect was used up, so another is queued before the client follows one.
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
    // cpp-httplib reports the reset as an error with no response.
    EXPECT_FALSE(result);
    EXPECT_NE(result.error(), httplib::Error::Success);

    LoopbackClient raw(server.port());
    raw.send("GET /reset HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    // On a raw socket the reset shows as no bytes and ECONNRESET from the read.
    EXPECT_EQ(raw.readAll(), "");
    EXPECT_EQ(raw.lastReadError(), ECONNRESET);

    // Reset requests are still recorded, and the server goes on serving.
    EXPECT_EQ(server.requestCount(), 2u);
    server.enqueue("GET", "/after", Answer::make(200, "still serving"));
    EXPECT_EQ(client.Get("/after")->body, "still serving");
}

class HeldAnswers : public testing::Test {
protected:
    // Sends GET `path` on another thread.
    std::future<httplib::Result> getLater(const std::string& path)
    {
        // The GET runs on its own thread through std::async, so the test thread can stop or
        // release the server meanwhile; path is copied into the lambda, while server is reached
        // through this, so the fixture must outlive the future.
        return std::async(std::launch::async, [this, path] {
            auto client = clientFor(server);
            // A long read timeout, so a held answer ends through the server and not through the
            // client's timeout.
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
    // wait_for(0s) checks, without blocking, that the first request is still unanswered.
    EXPECT_EQ(first.wait_for(0s), std::future_status::timeout);

    server.stop();
    // stop() ends both held connections, so both clients get an error.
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

    // release() closes hanging connections without an answer and sends the answers that were held
    // until release.
    server.release();
    EXPECT_FALSE(hanging.get());
    auto answer = late.get();
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->body, "late");
}

TEST_F(HeldAnswers, ATrickleSendsItsBodyOverAndOverOneByteAtATime)
{
    // The body "ab" is sent over and over, one byte each millisecond.
    server.enqueue("GET", "/trickle", Answer::trickle("ab", 1ms));
    auto client = clientFor(server);
    std::string body;
    std::vector<std::size_t> pieces;
    client.Get("/trickle", [&](const char* data, std::size_t length) {
        body.append(data, length);
        pieces.push_back(length);
        // Returning false once five bytes are in makes cpp-httplib stop reading; the pieces show
        // that each byte came in its own read.
        return body.size() < 5;
    });
    EXPECT_EQ(body, "ababa");
    EXPECT_EQ(pieces, std::vector<std::size_t>(5, 1));
    // The server must count at least five trickled bytes.
    EXPECT_TRUE(server.waitForTrickledBytes(5, kLimit));
}

TEST_F(HeldAnswers, StopEndsATrickleWaitingForItsNextByte)
{
    // With an hour between bytes, stop() comes while the trickle is still waiting.
    server.enqueue("GET", "/trickle", Answer::trickle("ab", 1h));
    auto trickled = getLater("/trickle");
    ASSERT_TRUE(server.waitForRequests(1, kLimit));
    server.stop();
    EXPECT_EQ(trickled.wait_for(kLimit), std::future_status::ready);
    // Zero trickled bytes shows that the wait comes before the first byte.
    EXPECT_EQ(server.trickledBytes(), 0u);
}

TEST_F(HeldAnswers, StopEndsIdleKeepAliveConnectionsToo)
{
    auto client = clientFor(server);
    client.set_keep_alive(true);
    // The 404 leaves an idle keep-alive connection open.
    EXPECT_EQ(client.Get("/nothing")->status, 404);
    server.stop();
    // After stop(), the next request on that client fails.
    EXPECT_FALSE(client.Get("/nothing"));
}

} // namespace
