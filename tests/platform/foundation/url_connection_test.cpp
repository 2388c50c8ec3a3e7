/*
 * Tests URLConnection against local servers from the lab helpers: a Recorder delegate writes down
 * response, data, finish and fail events, and load() spins the main loop until finish or fail
 * arrives. Cases cover statuses as completions, headers, redirects, gzip, cookies, refused
 * addresses, transport errors, idle and whole-exchange time-outs on the virtual clock, cancels,
 * synchronous requests, stopped loading, running out of descriptors, body length limits and the
 * replay of requests sent at most once. SetUp replaces the settings and clears the shared cookie
 * store before every test; TearDown loads the deployment settings again.
 */
#include "Bundle.h"
#include "Clock.h"
#include "CookieStore.h"
#include "RunLoop.h"
#include "Settings.h"
#include "Timer.h"
#include "URLConnection.h"
#include "URLConnectionDelegate.h"
#include "runloop_test_support.h"

#include "AnswerDroppingProxy.h"
#include "Gzip.h"
#include "HttpServer.h"
#include "LoopbackPort.h"
#include "RawTcpServer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <strings.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

namespace fnd {
namespace {

using ::testing::HasSubstr;
using testing::VirtualTimeTest;

// Writes down everything a connection reports, in order.
struct Recorder : URLConnectionDelegate {
    std::vector<std::string> events;
    std::optional<URLResponse> response;
    std::string body;
    std::optional<URLError> error;
    // Called from connectionDidReceiveResponse with the connection, so a test can cancel from
    // inside a callback.
    std::function<void(URLConnection&)> onResponse;

    // Only finish and fail end an exchange; nothing is expected after either.
    bool ended() const { return !events.empty() && (events.back() == "finish" || events.back() == "fail"); }

    void connectionDidReceiveResponse(URLConnection& connection, const URLResponse& received) override {
        events.push_back("response");
        response = received;
        if (onResponse) onResponse(connection);
    }
    void connectionDidReceiveData(URLConnection&, std::string_view data) override {
        // Data callbacks in a row fold into one "data" entry, so events reads response, data,
        // finish however the body is split.
        if (events.empty() || events.back() != "data") events.push_back("data");
        body.append(data);
    }
    void connectionDidFinishLoading(URLConnection&) override { events.push_back("finish"); }
    void connectionDidFailWithError(URLConnection&, const URLError& failure) override {
        events.push_back("fail");
        error = failure;
    }
};

class UrlConnectionTest : public VirtualTimeTest {
protected:
    void SetUp() override {
        VirtualTimeTest::SetUp();
        // Replaces the settings with a text that sets tls.extraCAFile, and clears cookies so no
        // test sees those of an earlier one.
        Settings::loadText(R"({"tls": {"extraCAFile": ""}})");
        CookieStore::shared().removeAll();
    }
    void TearDown() override {
        // Loads the bundled deployment settings again, when the file exists, so later tests do not
        // see the settings SetUp replaced.
        if (auto deployment = Bundle::main().pathForResource("deployment", "json")) Settings::load(*deployment);
        VirtualTimeTest::TearDown();
    }

    // Runs `request` asynchronously until it ends (or ten real seconds pass).
    Recorder load(const URLRequest& request) {
        Recorder recorder;
        // The connection keeps a pointer to this local recorder, so it is cancelled before the
        // function returns and reports nothing afterwards.
        auto connection = URLConnection::start(request, &recorder);
        // EXPECT rather than ASSERT: on a timeout the recorder is returned as it stands and the
        // caller's checks fail instead.
        EXPECT_TRUE(spinMainUntil([&] { return recorder.ended(); }));
        connection->cancel();
        return recorder;
    }

    // One HTTP server per test; each test queues or routes its own answers on it.
    lab::HttpServer server;
};

TEST_F(UrlConnectionTest, AnyHttpStatusIsACompletionWithHeadersAndBody) {
    server.enqueue("GET", "/page", lab::Answer::make(200, "hello").withHeader("X-Tag", "one"));
    server.enqueue("GET", "/missing", lab::Answer::make(404, "no such page"));
    server.enqueue("GET", "/broken", lab::Answer::make(500, "trouble"));

    struct Case {
        const char* path;
        int status;
        const char* body;
    };
    // 404 and 500 still end in finish with their body; no status turns into a fail event.
    for (const Case& c : {Case{"/page", 200, "hello"}, Case{"/missing", 404, "no such page"},
                          Case{"/broken", 500, "trouble"}}) {
        SCOPED_TRACE(c.path);
        Recorder result = load(URLRequest(server.url(c.path)));
        EXPECT_EQ(result.events, (std::vector<std::string>{"response", "data", "finish"}));
        ASSERT_TRUE(result.response);
        EXPECT_EQ(result.response->statusCode(), c.status);
        EXPECT_EQ(result.response->url(), server.url(c.path));
        EXPECT_EQ(result.body, c.body);
        // The expected length matches the byte count of each answer's body.
        EXPECT_EQ(result.response->expectedContentLength(), static_cast<std::int64_t>(std::string(c.body).size()));
    }
}

TEST_F(UrlConnectionTest, ResponseHeadersAreLookedUpWithoutRegardToCase) {
    server.enqueue("GET", "/page", lab::Answer::make(200, "x", "text/html; charset=utf-8").withHeader("X-Tag", "one"));
    Recorder result = load(URLRequest(server.url("/page")));
    ASSERT_TRUE(result.response);
    EXPECT_EQ(result.response->valueForHTTPHeaderField("content-type"), "text/html; charset=utf-8");
    EXPECT_EQ(result.response->valueForHTTPHeaderField("x-tag"), "one");
    // A missing header gives no value at all, not an empty string.
    EXPECT_FALSE(result.response->valueForHTTPHeaderField("X-Absent"));
}

TEST_F(UrlConnectionTest, RequestCarriesMethodHeadersBodyAndDefaultUserAgent) {
    URLRequest post(server.url("/form?x=1"));
    post.setHTTPMethod("POST");
    post.setHTTPBody("a=1&b=2");
    post.setValueForHTTPHeaderField("application/x-www-form-urlencoded; charset=utf-8", "Content-Type");
    // A caller-set Content-Length; the count below checks that it reaches the server only once.
    post.setValueForHTTPHeaderField("7", "Content-Length");
    post.setValueForHTTPHeaderField("first", "X-Custom");
    post.setValueForHTTPHeaderField("second", "x-custom");  // same field, other case: replaced
    load(post);

    URLRequest agent(server.url("/agent"));
    agent.setValueForHTTPHeaderField("CDMA+WLAN", "User-Agent");
    load(agent);

    auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].path, "/form");
    EXPECT_EQ(requests[0].query, "x=1");
    EXPECT_EQ(requests[0].body, "a=1&b=2");
    EXPECT_EQ(requests[0].header("Content-Type"), "application/x-www-form-urlencoded; charset=utf-8");
    EXPECT_EQ(requests[0].header("X-Custom"), "second");
    // Exactly one Content-Length field, whatever the case of its name, so none was added beside
    // the caller's.
    EXPECT_EQ(std::count_if(requests[0].headers.begin(), requests[0].headers.end(),
                            [](const auto& field) { return strcasecmp(field.first.c_str(), "Content-Length") == 0; }),
              1);
    // Without a caller's User-Agent, the connection sends the default one.
    EXPECT_EQ(requests[0].header("User-Agent"), URLConnection::defaultUserAgent());
    // The POST goes out with no Expect header.
    EXPECT_FALSE(requests[0].header("Expect"));
    EXPECT_EQ(requests[1].header("User-Agent"), "CDMA+WLAN");
}

TEST_F(UrlConnectionTest, RedirectsAreFollowedAndPostBecomesGetOn301To303) {
    struct Case {
        int status;
        const char* methodAfter;
        const char* bodyAfter;
    };
    // 301, 302 and 303 turn the POST into a GET with no body; 307 and 308 send method and body
    // again.
    for (const Case& c : {Case{301, "GET", ""}, Case{302, "GET", ""}, Case{303, "GET", ""},
                          Case{307, "POST", "k=v"}, Case{308, "POST", "k=v"}}) {
        SCOPED_TRACE(c.status);
        // A new server for every case, so requests() holds only this case's three requests.
        lab::HttpServer hops;
        hops.enqueue("POST", "/start", lab::Answer::redirect(c.status, "/middle"));
        hops.route(c.methodAfter, "/middle", [&](const lab::RecordedRequest&) {
            // The second hop names an absolute address, while the first one is a bare path.
            return lab::Answer::redirect(302, hops.url("/end"));
        });
        hops.route("GET", "/end", [](const lab::RecordedRequest&) { return lab::Answer::make(200, "arrived"); });

        URLRequest request(hops.url("/start"));
        request.setHTTPMethod("POST");
        request.setHTTPBody("k=v");
        Recorder result = load(request);
        EXPECT_EQ(result.events, (std::vector<std::string>{"response", "data", "finish"}));
        ASSERT_TRUE(result.response);
        EXPECT_EQ(result.response->statusCode(), 200);
        EXPECT_EQ(result.response->url(), hops.url("/end"));
        EXPECT_EQ(result.body, "arrived");

        auto requests = hops.requests();
        ASSERT_EQ(requests.size(), 3u);
        // requests[1] is the first redirected request, the one that shows the rule for each
        // status.
        EXPECT_EQ(requests[1].method, c.methodAfter);
        EXPECT_EQ(requests[1].body, c.bodyAfter);
        // After 307 or 308 the middle request is still a POST, and its 302 then turns the last one
        // into a GET.
        EXPECT_EQ(requests[2].method, "GET");
    }
}

TEST_F(UrlConnectionTest, UnfollowedRedirectIsTheResponse) {
    // A host under .invalid never resolves, so following the redirect could not succeed.
    server.enqueue("GET", "/portal", lab::Answer::make(302, "moved").withHeader("Location", "http://gateway.invalid/login"));
    URLRequest request(server.url("/portal"));
    request.setFollowsRedirects(false);
    Recorder result = load(request);
    EXPECT_EQ(result.events, (std::vector<std::string>{"response", "data", "finish"}));
    ASSERT_TRUE(result.response);
    EXPECT_EQ(result.response->statusCode(), 302);
    EXPECT_EQ(result.response->valueForHTTPHeaderField("Location"), "http://gateway.invalid/login");
    EXPECT_EQ(result.body, "moved");
    // One request only: the redirect was not followed.
    EXPECT_EQ(server.requestCount(), 1u);
}

TEST_F(UrlConnectionTest, EndlessRedirectsFail) {
    // Each request to /loop redirects to /loop again.
    server.route("GET", "/loop", [&](const lab::RecordedRequest&) { return lab::Answer::redirect(302, "/loop"); });
    Recorder result = load(URLRequest(server.url("/loop")));
    EXPECT_EQ(result.events, (std::vector<std::string>{"fail"}));
    ASSERT_TRUE(result.error);
    EXPECT_EQ(result.error->code(), URLError::HTTPTooManyRedirects);
    // The first request and kMaximumRedirects follow-ups reach the server before the failure.
    EXPECT_EQ(server.requestCount(), static_cast<size_t>(URLConnection::kMaximumRedirects + 1));
}

TEST_F(UrlConnectionTest, GzipBodiesAreDecodedAndACallersAcceptEncodingIsSentAsGiven) {
    const std::string page(5000, 'w');
    server.route("GET", "/zipped", [&](const lab::RecordedRequest&) { return lab::Answer::make(200, page).gzipped(); });

    Recorder plain = load(URLRequest(server.url("/zipped")));
    URLRequest explicitEncoding(server.url("/zipped"));
    explicitEncoding.setValueForHTTPHeaderField("gzip, deflate", "Accept-Encoding");
    explicitEncoding.setValueForHTTPHeaderField("zh-cn", "Accept-Language");
    Recorder given = load(explicitEncoding);
    URLRequest onlyGzip(server.url("/zipped"));
    onlyGzip.setValueForHTTPHeaderField("gzip", "Accept-Encoding");
    Recorder gzipOnly = load(onlyGzip);

    for (Recorder* result : {&plain, &given, &gzipOnly}) {
        EXPECT_EQ(result->events, (std::vector<std::string>{"response", "data", "finish"}));
        // The Content-Encoding header stays on the response while the body arrives decoded.
        EXPECT_EQ(result->response->valueForHTTPHeaderField("Content-Encoding"), "gzip");
        EXPECT_EQ(result->body, page);
    }
    auto requests = server.requests();
    ASSERT_EQ(requests.size(), 3u);
    // Without a caller's Accept-Encoding, the connection sends one that includes gzip.
    EXPECT_THAT(requests[0].header("Accept-Encoding").value_or(""), HasSubstr("gzip"));
    EXPECT_EQ(requests[1].header("Accept-Encoding"), "gzip, deflate");
    EXPECT_EQ(requests[2].header("Accept-Encoding"), "gzip");
}

TEST_F(UrlConnectionTest, CookiesSetByAnAnswerAreSentLaterUntilRemoved) {
    // Path=/ makes the cookie apply to /account as well.
    server.enqueue("GET", "/login", lab::Answer::make(200, "ok").withHeader("Set-Cookie", "session=abc; Path=/"));
    load(URLRequest(server.url("/login")));
    load(URLRequest(server.url("/account")));
    // Clearing the shared store between loads stops the cookie from being sent.
    CookieStore::shared().removeAll();
    load(URLRequest(server.url("/account")));

    auto requests = server.requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_FALSE(requests[0].header("Cookie"));
    // Only name=value is sent back, without the Path attribute.
    EXPECT_EQ(requests[1].header("Cookie"), "session=abc");
    EXPECT_FALSE(requests[2].header("Cookie"));
}

TEST_F(UrlConnectionTest, OnlyHttpAndHttpsAddressesAreLoadedAndRefusalsComeLater) {
    struct Case {
        const char* url;
        int code;
    };
    // ftp and file addresses are well formed but not supported; a space in the host and an empty
    // text are bad addresses.
    for (const Case& c : {Case{"ftp://127.0.0.1/file", URLError::UnsupportedURL},
                          Case{"file:///etc/passwd", URLError::UnsupportedURL},
                          Case{"http://exa mple.com/", URLError::BadURL}, Case{"", URLError::BadURL}}) {
        SCOPED_TRACE(c.url);
        Recorder recorder;
        auto connection = URLConnection::start(URLRequest(c.url), &recorder);
        EXPECT_TRUE(recorder.events.empty());  // never inside start()
        EXPECT_TRUE(spinMainUntil([&] { return recorder.ended(); }));
        EXPECT_EQ(recorder.events, (std::vector<std::string>{"fail"}));
        ASSERT_TRUE(recorder.error);
        EXPECT_EQ(recorder.error->code(), c.code);
        // Both kinds of refusal come in URLError's own domain.
        EXPECT_EQ(recorder.error->domain(), URLError::kDomain);
    }
}

TEST_F(UrlConnectionTest, TransportFailuresAreFailures) {
    // A bound socket that never listens refuses connections, and keeps its port from others.
    int closedPort = socket(AF_INET, SOCK_STREAM, 0);
    // Port 0 in the zeroed address lets bind pick a free loopback port, which getsockname then
    // reads back.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(closedPort, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    socklen_t length = sizeof address;
    getsockname(closedPort, reinterpret_cast<sockaddr*>(&address), &length);

    Recorder refused = load(URLRequest("http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/"));
    // Closed only after the load, so no other socket can take the port while the request runs.
    close(closedPort);
    EXPECT_EQ(refused.events, (std::vector<std::string>{"fail"}));
    ASSERT_TRUE(refused.error);
    EXPECT_EQ(refused.error->code(), URLError::CannotConnectToHost);
    EXPECT_FALSE(refused.error->description().empty());

    // An answer that resets the connection ends as a lost connection, not as a refused one.
    server.route("GET", "/reset", [](const lab::RecordedRequest&) { return lab::Answer::reset(); });
    Recorder reset = load(URLRequest(server.url("/reset")));
    EXPECT_EQ(reset.events, (std::vector<std::string>{"fail"}));
    ASSERT_TRUE(reset.error);
    EXPECT_EQ(reset.error->code(), URLError::NetworkConnectionLost);
}

TEST_F(UrlConnectionTest, SilentServerEndsInTheTimeOutOfTheRequestOnTheClock) {
    server.enqueue("GET", "/hang", lab::Answer::hang());
    URLRequest request(server.url("/hang"));
    // 45 s on the virtual clock; real time passing does not count.
    request.setTimeoutInterval(45);
    Recorder recorder;
    auto connection = URLConnection::start(request, &recorder);
    // The request reaches the server before the clock moves, so the exchange is under way when the
    // limit is measured.
    ASSERT_TRUE(spinMainUntil([&] { return server.requestCount() == 1; }));

    // 44.9 s is just short of the limit; 0.2 s more passes it at 45.1 s.
    Clock::advance(44.9);
    EXPECT_TRUE(recorder.events.empty());
    Clock::advance(0.2);
    EXPECT_EQ(recorder.events, (std::vector<std::string>{"fail"}));
    ASSERT_TRUE(recorder.error);
    EXPECT_EQ(recorder.error->code(), URLError::TimedOut);
    // A later advance adds no second event.
    Clock::advance(100);
    EXPECT_EQ(recorder.events.size(), 1u);
}

TEST_F(UrlConnectionTest, TimeOutCountsFromTheLastProgress) {
    lab::RawTcpServer raw;
    // The reply announces 100 bytes of body but sends only the ten of "first part", so the body
    // never completes.
    raw.enqueue(lab::RawReply{"\r\n\r\n", 0, {"HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nfirst part"}, true});
    URLRequest request("http://127.0.0.1:" + std::to_string(raw.port()) + "/slow");
    request.setTimeoutInterval(10);
    Recorder recorder;
    auto connection = URLConnection::start(request, &recorder);
    Clock::advance(8);  // before the loop has even connected
    ASSERT_TRUE(spinMainUntil([&] { return recorder.body == "first part"; }));

    Clock::advance(8);  // 16 s since the start, 8 s since the last bytes
    EXPECT_EQ(recorder.events, (std::vector<std::string>{"response", "data"}));
    // Now 10.5 s since the last bytes arrived, past the 10 s limit.
    Clock::advance(2.5);
    EXPECT_EQ(recorder.events, (std::vector<std::string>{"response", "data", "fail"}));
    ASSERT_TRUE(recorder.error);
    EXPECT_EQ(recorder.error->code(), URLError::TimedOut);
}

// A peer that trickles its answer never lets the idle limit run out; the limit of the whole
// exchange ends it all the same, counted from the start whatever arrives.
TEST_F(UrlConnectionTest, ATrickledAnswerEndsAtTheLimitOfTheWholeExchange) {
    server.enqueue("GET", "/trickle", lab::Answer::trickle("slow", std::chrono::milliseconds(1)));
    URLRequest request(server.url("/trickle"));
    request.setTimeoutInterval(10);
    request.setTotalTimeoutInterval(30);
    Recorder recorder;
    auto connection = URLConnection::start(request, &recorder);
    // elapsed counts virtual seconds; 120 only stops a loop that would never end.
    int elapsed = 0;
    while (!recorder.ended() && elapsed < 120) {
        // A byte arrives between two steps of the clock, each shorter than the idle limit.
        const std::size_t before = recorder.body.size();
        ASSERT_TRUE(spinMainUntil([&] { return recorder.body.size() > before; }));
        // Each 4 s step stays under the 10 s idle limit, so only the 30 s total can end the
        // exchange.
        Clock::advance(4);
        elapsed += 4;
    }
    connection->cancel();
    // After seven steps, 28 s, the exchange is still going; the eighth brings 32 s, past the 30 s
    // total.
    EXPECT_EQ(elapsed, 32);
    EXPECT_EQ(recorder.events, (std::vector<std::string>{"response", "data", "fail"}));
    ASSERT_TRUE(recorder.error);
    EXPECT_EQ(recorder.error->code(), URLError::TimedOut);
}

TEST_F(UrlConnectionTest, CancelledExchangeReportsNothing) {
    // hang never answers; heldUntilRelease answers only after server.release().
    server.enqueue("GET", "/hang", lab::Answer::hang());
    server.enqueue("GET", "/held", lab::Answer::make(200, "body").heldUntilRelease());
    Recorder beforeAnswer, whileHeld;
    auto hanging = URLConnection::start(URLRequest(server.url("/hang")), &beforeAnswer);
    auto held = URLConnection::start(URLRequest(server.url("/held")), &whileHeld);
    // Both requests reached the server before either cancel.
    ASSERT_TRUE(spinMainUntil([&] { return server.requestCount() == 2; }));
    hanging->cancel();
    held->cancel();
    held->cancel();  // twice is harmless
    // Released after the cancels, so the held answer arrives on a connection that was already
    // cancelled.
    server.release();

    // A later exchange on the same loop completes; the cancelled ones stay silent even past their
    // time-outs.
    Recorder later = load(URLRequest(server.url("/after")));
    // An hour of virtual time passes every time-out the cancelled exchanges had.
    Clock::advance(3600);
    drainMain();
    EXPECT_EQ(later.events, (std::vector<std::string>{"response", "data", "finish"}));
    EXPECT_TRUE(beforeAnswer.events.empty());
    EXPECT_TRUE(whileHeld.events.empty());
}

TEST_F(UrlConnectionTest, CancelInsideACallbackStopsTheEventsAlreadyQueued) {
    // A 100000-byte body arrives in pieces, some of which may already be queued when the response
    // callback cancels.
    server.enqueue("GET", "/page", lab::Answer::make(200, std::string(100000, 'p')));
    Recorder recorder;
    recorder.onResponse = [](URLConnection& connection) { connection.cancel(); };
    auto connection = URLConnection::start(URLRequest(server.url("/page")), &recorder);
    ASSERT_TRUE(spinMainUntil([&] { return !recorder.events.empty(); }));
    // A later exchange and a long advance give any queued event the chance to show.
    Recorder later = load(URLRequest(server.url("/after")));
    Clock::advance(3600);
    drainMain();
    EXPECT_EQ(recorder.events, (std::vector<std::string>{"response"}));
}

TEST_F(UrlConnectionTest, DroppedConnectionKeepsRunning) {
    server.enqueue("GET", "/page", lab::Answer::make(200, "kept"));
    Recorder recorder;
    // The returned connection is dropped at once; the exchange still ends and reports to the
    // recorder.
    URLConnection::start(URLRequest(server.url("/page")), &recorder);
    ASSERT_TRUE(spinMainUntil([&] { return recorder.ended(); }));
    EXPECT_EQ(recorder.body, "kept");
}

TEST_F(UrlConnectionTest, SynchronousRequestKeepsTheLoopsTimersAndConnectionsGoing) {
    server.enqueue("GET", "/wait", lab::Answer::make(200, "waited").heldUntilRelease());
    server.enqueue("GET", "/other", lab::Answer::make(200, "other"));
    Recorder other;
    auto async = URLConnection::start(URLRequest(server.url("/other")), &other);
    // Only a timer of this loop lets the waited-for answer go; its time comes once the server
    // holds both requests.
    std::size_t requestsWhenFired = 0;
    // This timer can fire only while the synchronous request below spins this loop; it releases
    // the held answer for /wait.
    auto timer = Timer::schedule(1, false, [&](Timer&) {
        requestsWhenFired = server.requestCount();
        server.release();
    });
    // Without the two requests the time passes all the same, so that the waiting request ends.
    std::thread clockHand([&] {
        // Waits in real time for both requests, then moves the clock one second to make the timer
        // due.
        EXPECT_TRUE(server.waitForRequests(2, test_support::kWaitLimit));
        Clock::advance(1);
    });

    // Blocks the test thread but keeps serving its loop, so the timer fires and the /other
    // exchange goes on meanwhile.
    auto result = URLConnection::sendSynchronousRequest(URLRequest(server.url("/wait")));
    clockHand.join();
    // Both requests were at the server when the timer fired, so the other exchange was served
    // during the synchronous wait.
    EXPECT_EQ(requestsWhenFired, 2u);
    ASSERT_TRUE(result.response);
    EXPECT_FALSE(result.error);
    EXPECT_EQ(result.response->statusCode(), 200);
    EXPECT_EQ(result.data, "waited");
    EXPECT_TRUE(spinMainUntil([&] { return other.ended(); }));
    EXPECT_EQ(other.body, "other");
}

TEST_F(UrlConnectionTest, SynchronousRequestReportsFailures) {
    server.route("GET", "/reset", [](const lab::RecordedRequest&) { return lab::Answer::reset(); });
    auto result = URLConnection::sendSynchronousRequest(URLRequest(server.url("/reset")));
    // A failed synchronous request gives an error and no response.
    EXPECT_FALSE(result.response);
    ASSERT_TRUE(result.error);
    EXPECT_EQ(result.error->code(), URLError::NetworkConnectionLost);
}

TEST_F(UrlConnectionTest, ShortThreadsRunSynchronousRequestsOnTheirOwnLoops) {
    server.route("GET", "/image", [](const lab::RecordedRequest&) { return lab::Answer::make(200, "image bytes"); });
    // Three rounds, each on a new thread with its own loop, check that a request works on every
    // fresh thread.
    for (int round = 0; round < 3; ++round) {
        std::optional<URLConnection::SynchronousResult> result;
        std::thread worker([&] { result = URLConnection::sendSynchronousRequest(URLRequest(server.url("/image"))); });
        worker.join();  // the thread's loop and multi handle end with it
        ASSERT_TRUE(result);
        EXPECT_FALSE(result->error);
        EXPECT_EQ(result->data, "image bytes");
    }
}

// A program on its way out stops loading on its thread: the exchange a nested wait spins for fails
// at once as cancelled, as does every later one, without reaching the server; other threads load
// as before.
TEST_F(UrlConnectionTest, StoppedLoadingFailsTheThreadsExchangesAndEveryLaterOne) {
    server.enqueue("GET", "/frozen", lab::Answer::hang());
    std::optional<URLConnection::SynchronousResult> waited;
    std::optional<URLConnection::SynchronousResult> later;
    std::thread program([&] {
        // A handle lets another thread post calls onto this thread's loop.
        RunLoop::Handle loop = RunLoop::current().handle();
        // What a quit signal does while the exchange waits: a call on the waiting thread's loop.
        std::thread signal([&] {
            // The stop is posted only once the frozen request has reached the server, so it lands
            // while sendSynchronousRequest spins.
            if (server.waitForRequests(1, test_support::kWaitLimit))
                loop.post([] { URLConnection::stopLoading("the program is quitting"); });
        });
        waited = URLConnection::sendSynchronousRequest(URLRequest(server.url("/frozen")));
        signal.join();
        // The stop lasts for this thread: the later request fails as well, without reaching the
        // server.
        later = URLConnection::sendSynchronousRequest(URLRequest(server.url("/later")));
    });
    program.join();
    server.release();

    for (const auto& result : {waited, later}) {
        ASSERT_TRUE(result);
        EXPECT_FALSE(result->response);
        ASSERT_TRUE(result->error);
        EXPECT_EQ(result->error->code(), URLError::Cancelled);
        EXPECT_EQ(result->error->description(), "the program is quitting");
    }
    EXPECT_EQ(server.requestCount(), 1u) << "the later exchange never left";
    // Loading on the main thread goes on as before after another thread stopped its own.
    EXPECT_EQ(load(URLRequest(server.url("/elsewhere"))).events, (std::vector<std::string>{"response", "data", "finish"}));
}

// A socket the loop cannot watch (the process is out of descriptors) fails its own exchange with
// the cause, heard by its delegate; URL loading on the thread goes on as before afterwards.
TEST_F(UrlConnectionTest, ASocketTheLoopCannotWatchFailsItsExchangeAndLoadingGoesOn) {
    // Everything an exchange needs besides its socket is made by a first one.
    ASSERT_TRUE(load(URLRequest(server.url("/first"))).ended());
    // A peer that takes the connection (into its backlog) and never answers.
    test_support::LoopbackPort silent;
    ASSERT_TRUE(silent.listen());

    // A checking runtime (UBSan) looks a virtual object's type up the first time it meets it, with
    // a pipe of its own: the exception the road catches is met once while descriptors are left.
    try {
        throw std::system_error(EMFILE, std::generic_category());
    } catch (const std::system_error& error) {
        EXPECT_EQ(error.code().value(), EMFILE);
    }
    Recorder starved;
    {
        // One descriptor is left: the exchange's socket takes it, and the loop's watch finds none.
        struct DescriptorLimit {
            // The old limit is saved on construction and put back by the destructor, so the narrow
            // limit ends with the block.
            rlimit saved{};
            explicit DescriptorLimit(rlim_t limit) {
                ::getrlimit(RLIMIT_NOFILE, &saved);
                rlimit narrow = saved;
                narrow.rlim_cur = limit;
                ::setrlimit(RLIMIT_NOFILE, &narrow);
            }
            ~DescriptorLimit() { ::setrlimit(RLIMIT_NOFILE, &saved); }
        };
        // dup returns the lowest free descriptor; closing it again leaves it free for the
        // exchange's socket.
        const int lowestFree = ::dup(0);
        ASSERT_GE(lowestFree, 0);
        ::close(lowestFree);
        // Example: with descriptors 0 to 9 in use, lowestFree is 10 and the limit is 11, so the
        // socket can take 10 and nothing else can be opened.
        const DescriptorLimit limit(static_cast<rlim_t>(lowestFree) + 1);
        // The failure must reach the delegate as an error, not leave the loop as an exception.
        EXPECT_NO_THROW({
            auto connection = URLConnection::start(
                URLRequest("http://127.0.0.1:" + std::to_string(silent.port()) + "/starved"), &starved);
            EXPECT_TRUE(spinMainUntil([&] { return starved.ended(); }));
            connection->cancel();
        });
    }
    EXPECT_EQ(starved.events, (std::vector<std::string>{"fail"}));
    ASSERT_TRUE(starved.error);
    EXPECT_EQ(starved.error->code(), URLError::CannotConnectToHost);
    // The description carries the system's text for EMFILE.
    EXPECT_THAT(starved.error->description(), HasSubstr(std::strerror(EMFILE)));

    Recorder after;
    // With the limit restored, a normal exchange on the same thread completes.
    EXPECT_NO_THROW(after = load(URLRequest(server.url("/after"))));
    EXPECT_EQ(after.events, (std::vector<std::string>{"response", "data", "finish"}));
}

// Whatever form a reply takes, once its body passes the request's maximum length the exchange
// fails and what reached the delegate stays within the limit.
TEST_F(UrlConnectionTest, ABodyLongerThanTheMaximumFailsTheExchange) {
    // 64 KiB is 65536 bytes, the number the error text must name.
    constexpr std::size_t kLimit = 64 * 1024;
    struct Case {
        const char* name;
        lab::Answer answer;
        bool fails;
    };
    // Cases: no length given, a length one past the limit, a gzip body that decodes to 40 times
    // the limit, and a body of exactly the limit, which still finishes.
    const Case cases[] = {
        {"endless page without a length", lab::Answer::endless(std::string(1000, 'x')), true},
        {"announced length one past the limit", lab::Answer::make(200, std::string(kLimit + 1, 'y')), true},
        {"small gzip body that decodes past the limit", lab::Answer::make(200, std::string(40 * kLimit, 'z')).gzipped(),
         true},
        {"exactly the limit", lab::Answer::make(200, std::string(kLimit, 'a')), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server.enqueue("GET", "/page", c.answer);
        URLRequest request(server.url("/page"));
        request.setMaximumBodyLength(kLimit);
        Recorder result = load(request);
        // Even a failed exchange hands the delegate at most the limit.
        EXPECT_LE(result.body.size(), kLimit);
        if (c.fails) {
            // ASSERT, since the error is read on the next lines.
            ASSERT_EQ(result.events.back(), "fail");
            EXPECT_EQ(result.error->code(), URLError::DataLengthExceedsMaximum);
            EXPECT_THAT(result.error->description(), HasSubstr("65536 bytes"));
        } else {
            EXPECT_EQ(result.events, (std::vector<std::string>{"response", "data", "finish"}));
            EXPECT_EQ(result.body.size(), kLimit);
        }
    }
}

TEST_F(UrlConnectionTest, WithoutAMaximumAnyLengthIsTakenAndTheDefaultBoundsEveryRequest) {
    // Twice the default maximum, so the default refuses it.
    const std::string large(2 * URLRequest::kDefaultMaximumBodyLength, 'b');
    server.enqueue("GET", "/large", lab::Answer::make(200, large));
    server.enqueue("GET", "/large", lab::Answer::make(200, large));
    URLRequest unbounded(server.url("/large"));
    // A maximum of 0 means no maximum at all.
    unbounded.setMaximumBodyLength(0);
    EXPECT_EQ(load(unbounded).body.size(), large.size());

    // A request that never calls setMaximumBodyLength gets the default maximum.
    Recorder bounded = load(URLRequest(server.url("/large")));
    ASSERT_TRUE(bounded.error);
    EXPECT_EQ(bounded.error->code(), URLError::DataLengthExceedsMaximum);
}

TEST_F(UrlConnectionTest, ASynchronousRequestOverTheMaximumReturnsTheFailureWithoutTheBody) {
    server.enqueue("GET", "/endless", lab::Answer::endless("<p>again</p>"));
    URLRequest request(server.url("/endless"));
    request.setMaximumBodyLength(4096);
    const URLConnection::SynchronousResult result = URLConnection::sendSynchronousRequest(request);
    ASSERT_TRUE(result.error);
    EXPECT_EQ(result.error->code(), URLError::DataLengthExceedsMaximum);
    EXPECT_TRUE(result.data.empty());
    // The partial body is released, not only emptied: its capacity is that of a new string.
    EXPECT_EQ(result.data.capacity(), std::string().capacity());
}

struct ReplayCase {
    const char* name;
    // Passed to setSentAtMostOnce on the order request.
    bool sentAtMostOnce;
    // On which connections the proxy drops the answer to /order.
    lab::AnswerDroppingProxy::On drop;
    // How many /order requests the proxy must count.
    std::size_t ordersReceived;
    // How many answers the proxy must have dropped.
    std::size_t answersDropped;
    std::optional<int> failure;  // the URLError code, or none for a completed exchange
};

// Names the case by its name in test listings and failures.
void PrintTo(const ReplayCase& c, std::ostream* out) { *out << c.name; }

class UrlConnectionReplayTest : public UrlConnectionTest, public ::testing::WithParamInterface<ReplayCase> {};

// The server drops a kept-alive connection instead of answering, after it took the request in.
// libcurl sends a plain POST again on a new connection; one sent at most once takes a connection
// of its own, which libcurl never sends it again on, so the server sees it once.
TEST_P(UrlConnectionReplayTest, ARequestSentAtMostOnceReachesTheServerOnce) {
    const ReplayCase& c = GetParam();
    server.route("GET", "/products", [](const lab::RecordedRequest&) { return lab::Answer::make(200, "cards"); });
    server.route("POST", "/order", [](const lab::RecordedRequest&) { return lab::Answer::make(200, "order 1"); });
    // The proxy passes requests on to the server and drops answers as dropAnswer tells it.
    lab::AnswerDroppingProxy proxy(server);
    const std::string base = proxy.baseUrl();

    // A first exchange leaves a kept-alive connection to the server.
    ASSERT_EQ(load(URLRequest(base + "/products")).body, "cards");
    // Armed only after the first exchange, so /products still gets its answer.
    proxy.dropAnswer("/order", c.drop);
    URLRequest order(base + "/order");
    order.setHTTPMethod("POST");
    order.setHTTPBody("card=60");
    order.setSentAtMostOnce(c.sentAtMostOnce);
    const Recorder recorder = load(order);

    EXPECT_EQ(proxy.requestCount("/order"), c.ordersReceived);
    EXPECT_EQ(proxy.droppedCount(), c.answersDropped);
    if (c.failure) {
        ASSERT_TRUE(recorder.error);
        EXPECT_EQ(recorder.error->code(), *c.failure);
        EXPECT_THAT(recorder.events, ::testing::ElementsAre("fail"));
    } else {
        // The description is streamed only when the check fails, that is when an error is present.
        EXPECT_FALSE(recorder.error.has_value()) << recorder.error->description();
        EXPECT_EQ(recorder.body, "order 1");
    }
}

// A plain POST is sent again after the drop: two orders, one drop, completed; sent at most once it
// takes a new connection the drop never hits: one order, no drop; with drops on any connection it
// fails as lost after one order.
INSTANTIATE_TEST_SUITE_P(
    DroppedAnswers, UrlConnectionReplayTest,
    ::testing::Values(
        ReplayCase{"APlainPostIsSentAgainByLibcurl", false, lab::AnswerDroppingProxy::On::ReusedConnection, 2, 1, std::nullopt},
        ReplayCase{"OnceTakesAConnectionOfItsOwn", true, lab::AnswerDroppingProxy::On::ReusedConnection, 1, 0, std::nullopt},
        ReplayCase{"OnceWithItsAnswerLostFails", true, lab::AnswerDroppingProxy::On::AnyConnection, 1, 1,
                   URLError::NetworkConnectionLost}),
    [](const ::testing::TestParamInfo<ReplayCase>& info) { return std::string(info.param.name); });

TEST(UrlHeaders, NamesCompareWithoutCaseAndKeepTheirOrder) {
    URLHeaders headers;
    headers.add("Set-Cookie", "a=1");
    headers.add("Content-Type", "text/plain");
    headers.add("set-cookie", "b=2");
    // Fields of the same name in any case are joined with ", " in the order they were added.
    EXPECT_EQ(headers.value("SET-COOKIE"), "a=1, b=2");
    headers.set("content-type", "text/html");
    // set leaves one field per name, at the first one's place and with its spelling:
    // "content-type" stays "Content-Type", and the two Set-Cookie fields become one.
    headers.set("Set-Cookie", "c=3");
    ASSERT_EQ(headers.fields().size(), 2u);
    EXPECT_EQ(headers.fields()[0], (URLHeaders::Field{"Set-Cookie", "c=3"}));
    EXPECT_EQ(headers.fields()[1], (URLHeaders::Field{"Content-Type", "text/html"}));
    // remove matches the name without regard to case.
    headers.remove("CONTENT-TYPE");
    EXPECT_FALSE(headers.contains("Content-Type"));
}

}  // namespace
}  // namespace fnd
