#include "HttpUtil.h"
#include "HttpUtilDelegate.h"
#include "http_util_test_fixture.h"

#include "HttpServer.h"
#include "LabCA.h"
#include "LoopSpin.h"

#include "URLConnection.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using core_test::ServiceClientTest;

// Writes down what an HttpUtil reports, in order.
struct Recorder : HttpUtilDelegate {
    std::vector<std::string> events;
    std::function<void(HttpUtil&)> onFinish;
    std::function<void(HttpUtil&)> onFail;

    void httputilDidFinishLoading(HttpUtil& util) override {
        events.push_back("finish " + std::to_string(util.statusCode()) + " " + util.data());
        if (onFinish) onFinish(util);
    }
    void httputilDidfailed(HttpUtil& util) override {
        events.push_back("fail");
        if (onFail) onFail(util);
    }
};

class HttpUtilTest : public ServiceClientTest {
protected:
    lab::HttpServer server;
};

TEST_F(HttpUtilTest, AsynchronousExchangeCompletesWhateverTheStatus) {
    struct Case {
        int status;
        const char* body;
    };
    for (const Case& c : {Case{200, "fine"}, Case{404, "no such page"}, Case{500, "trouble"}}) {
        SCOPED_TRACE(c.status);
        server.enqueue("POST", "/form", lab::Answer::make(c.status, c.body));
        fnd::URLRequest request(server.url("/form"));
        request.setHTTPMethod("POST");
        request.setHTTPBody("a=1");
        request.setValueForHTTPHeaderField("application/x-www-form-urlencoded; charset=utf-8", "Content-Type");

        auto util = HttpUtil::create();
        util->setAction("getpoint");
        Recorder recorder;
        util->DoHttpRequest(request, &recorder);
        ASSERT_TRUE(spinMainUntil([&] { return !recorder.events.empty(); }));
        fnd::Clock::advance(3600);  // a finished exchange's time-out does not fire any more
        drainMain();

        EXPECT_EQ(recorder.events, std::vector<std::string>{"finish " + std::to_string(c.status) + " " + c.body});
        EXPECT_EQ(util->action(), "getpoint");
        EXPECT_FALSE(util->error());
        EXPECT_EQ(util->delegate(), &recorder);
    }
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0].body, "a=1");
    EXPECT_EQ(requests[0].header("Content-Type"), "application/x-www-form-urlencoded; charset=utf-8");
}

TEST_F(HttpUtilTest, TimeOutIs45SecondsUnlessAPositiveValueIsGiven) {
    struct Case {
        int timeout;
        double expected;
    };
    for (const Case& c : {Case{0, 45}, Case{-3, 45}, Case{20, 20}}) {
        SCOPED_TRACE(c.timeout);
        server.enqueue("GET", "/silent", lab::Answer::hang());
        auto util = HttpUtil::create();
        util->setTimeout(c.timeout);
        Recorder recorder;
        const std::size_t before = server.requestCount();
        util->DoHttpRequest(fnd::URLRequest(server.url("/silent")), &recorder);
        ASSERT_TRUE(spinMainUntil([&] { return server.requestCount() == before + 1; }));

        fnd::Clock::advance(c.expected - 0.1);
        EXPECT_TRUE(recorder.events.empty());
        fnd::Clock::advance(0.2);
        EXPECT_EQ(recorder.events, std::vector<std::string>{"fail"});
        EXPECT_FALSE(util->error());
        EXPECT_EQ(util->data(), "");
        EXPECT_EQ(util->statusCode(), 0);
        fnd::Clock::advance(3600);
        drainMain();
        EXPECT_EQ(recorder.events.size(), 1u);
        server.release();
    }
}

TEST_F(HttpUtilTest, TransportFailureKeepsTheErrorAndAReusedObjectKeepsTheLastResponse) {
    // The reset comes from a server of its own: a client retries a request whose reused
    // connection closes without an answer.
    lab::HttpServer resetting;
    server.enqueue("GET", "/page", lab::Answer::make(200, "first"));
    resetting.enqueue("GET", "/reset", lab::Answer::reset());
    server.enqueue("GET", "/silent", lab::Answer::hang());
    auto util = HttpUtil::create();
    Recorder recorder;

    util->DoHttpRequest(fnd::URLRequest(server.url("/page")), &recorder);
    ASSERT_TRUE(spinMainUntil([&] { return recorder.events.size() == 1; }));
    util->DoHttpRequest(fnd::URLRequest(resetting.url("/reset")), &recorder);
    ASSERT_TRUE(spinMainUntil([&] { return recorder.events.size() == 2; }));
    EXPECT_EQ(recorder.events.back(), "fail");
    ASSERT_TRUE(util->error());
    EXPECT_EQ(util->error()->code(), fnd::URLError::NetworkConnectionLost);
    EXPECT_EQ(util->statusCode(), 200);

    // A time-out sets no error of its own: the earlier one stays.
    util->DoHttpRequest(fnd::URLRequest(server.url("/silent")), &recorder);
    ASSERT_TRUE(spinMainUntil([&] { return server.requestCount() == 2; }));
    fnd::Clock::advance(45);
    EXPECT_EQ(recorder.events.back(), "fail");
    ASSERT_TRUE(util->error());
    EXPECT_EQ(util->error()->code(), fnd::URLError::NetworkConnectionLost);
    server.release();
}

TEST_F(HttpUtilTest, SecondExchangeSilencesTheFirst) {
    server.enqueue("GET", "/first", lab::Answer::make(200, "late").heldUntilRelease());
    server.enqueue("GET", "/second", lab::Answer::make(200, "second"));
    auto util = HttpUtil::create();
    Recorder first, second;
    util->DoHttpRequest(fnd::URLRequest(server.url("/first")), &first);
    ASSERT_TRUE(spinMainUntil([&] { return server.requestCount() == 1; }));
    util->DoHttpRequest(fnd::URLRequest(server.url("/second")), &second);
    server.release();
    ASSERT_TRUE(spinMainUntil([&] { return !second.events.empty(); }));
    fnd::Clock::advance(3600);
    drainMain();

    EXPECT_TRUE(first.events.empty());
    EXPECT_EQ(second.events, std::vector<std::string>{"finish 200 second"});
}

TEST_F(HttpUtilTest, CancelReportsNothing) {
    server.enqueue("GET", "/silent", lab::Answer::hang());
    auto util = HttpUtil::create();
    Recorder recorder;
    util->DoHttpRequest(fnd::URLRequest(server.url("/silent")), &recorder);
    ASSERT_TRUE(spinMainUntil([&] { return server.requestCount() == 1; }));
    util->cancel();
    fnd::Clock::advance(3600);
    drainMain();
    EXPECT_TRUE(recorder.events.empty());
    server.release();
}

// A program on its way out stops loading on its thread: the exchange that waits for a reply ends
// as a cancel ends it, its delegate told nothing (a screen shows no network trouble as the program
// quits), and a blocking exchange started later returns at once; error() says why each ended.
TEST_F(HttpUtilTest, AnExchangeCancelledByTheQuitReportsNothing) {
    server.enqueue("GET", "/frozen", lab::Answer::hang());
    Recorder recorder;
    std::optional<fnd::URLError> pendingError;
    std::optional<fnd::URLError> laterError;
    std::string laterBody = "unset";
    // The quit stops loading for good on the thread that quits: one of the test's own.
    std::thread program([&] {
        auto pending = HttpUtil::create();
        pending->DoHttpRequest(fnd::URLRequest(server.url("/frozen")), &recorder);
        if (!test_support::spinUntil([&] { return server.requestCount() == 1; })) return;
        fnd::URLConnection::stopLoading("the program is quitting");
        test_support::serveReady();
        pendingError = pending->error();
        auto later = HttpUtil::create();
        laterBody = later->DoHttpRequestAndWait(fnd::URLRequest(server.url("/later")));
        laterError = later->error();
    });
    program.join();
    server.release();

    EXPECT_TRUE(recorder.events.empty());
    for (const auto& error : {pendingError, laterError}) {
        ASSERT_TRUE(error);
        EXPECT_EQ(error->code(), fnd::URLError::Cancelled);
    }
    EXPECT_EQ(laterBody, "");
    EXPECT_EQ(server.requestCount(), 1u);
}

TEST_F(HttpUtilTest, DelegateMayStartTheNextExchangeFromItsCallbacks) {
    server.enqueue("GET", "/one", lab::Answer::make(200, "one"));
    server.enqueue("GET", "/silent", lab::Answer::hang());
    server.enqueue("GET", "/retry", lab::Answer::make(200, "retried").heldUntilRelease());
    auto util = HttpUtil::create();
    Recorder recorder;
    bool retried = false;
    recorder.onFinish = [&](HttpUtil& same) {
        if (same.data() == "one") same.DoHttpRequest(fnd::URLRequest(server.url("/silent")), &recorder);
    };
    // A retry started from the time-out's failure callback is not ended by that time-out.
    recorder.onFail = [&](HttpUtil& same) {
        if (retried) return;
        retried = true;
        same.DoHttpRequest(fnd::URLRequest(server.url("/retry")), &recorder);
    };
    util->DoHttpRequest(fnd::URLRequest(server.url("/one")), &recorder);
    ASSERT_TRUE(spinMainUntil([&] { return server.requestCount() == 2; }));
    fnd::Clock::advance(45);
    ASSERT_TRUE(spinMainUntil([&] { return server.requestCount() == 3; }));
    server.release();
    ASSERT_TRUE(spinMainUntil([&] { return recorder.events.size() == 3; }));
    EXPECT_EQ(recorder.events, (std::vector<std::string>{"finish 200 one", "fail", "finish 200 retried"}));
}

TEST_F(HttpUtilTest, ReleasedObjectLivesUntilItsExchangeEnds) {
    server.enqueue("GET", "/page", lab::Answer::make(200, "kept").heldUntilRelease());
    Recorder recorder;
    auto util = HttpUtil::create();
    std::weak_ptr<HttpUtil> watched = util;
    util->DoHttpRequest(fnd::URLRequest(server.url("/page")), &recorder);
    util.reset();
    ASSERT_TRUE(spinMainUntil([&] { return server.requestCount() == 1; }));
    EXPECT_FALSE(watched.expired());
    server.release();
    ASSERT_TRUE(spinMainUntil([&] { return !recorder.events.empty(); }));
    EXPECT_EQ(recorder.events, std::vector<std::string>{"finish 200 kept"});
    EXPECT_TRUE(watched.expired());
}

TEST_F(HttpUtilTest, BlockingExchangesReturnTheBodyAndLeaveNoDelegate) {
    server.enqueue("GET", "/page", lab::Answer::make(404, "missing"));
    server.enqueue("GET", "/other", lab::Answer::make(200, "<meta http-equiv=\"refresh\" content=\"0;url=http://x/\">"));
    auto util = HttpUtil::create();
    Recorder recorder;
    util->setDelegate(&recorder);

    EXPECT_EQ(util->DoHttpRequestAndWait(fnd::URLRequest(server.url("/page"))), "missing");
    EXPECT_EQ(util->statusCode(), 404);
    EXPECT_EQ(util->delegate(), nullptr);

    util->setDelegate(&recorder);
    const std::string& page = util->DoHttpRequestGetAndWait(fnd::URLRequest(server.url("/other")), false);
    EXPECT_EQ(page, "<meta http-equiv=\"refresh\" content=\"0;url=http://x/\">");
    EXPECT_EQ(util->delegate(), nullptr);
    EXPECT_TRUE(recorder.events.empty());
    EXPECT_EQ(server.requestCount(), 2u);
}

TEST_F(HttpUtilTest, BlockingExchangeEndsAtTheTimeOutWithWhatArrived) {
    server.enqueue("GET", "/silent", lab::Answer::hang());
    auto util = HttpUtil::create();
    util->setTimeout(20);
    // Runs inside the blocking call's spin of the main loop.
    fnd::RunLoop::main().post([] { fnd::Clock::advance(20); });
    EXPECT_EQ(util->DoHttpRequestAndWait(fnd::URLRequest(server.url("/silent"))), "");
    EXPECT_EQ(fnd::Clock::now(), kStart + 20);
    EXPECT_FALSE(util->error());
    server.release();
}

// A service that trickles its reply a byte at a time never lets the request's idle limit run out;
// the object's own time-out counts from the start of the exchange and ends it all the same.
TEST_F(HttpUtilTest, ATrickledReplyEndsAtTheObjectsTimeOut) {
    server.enqueue("POST", "/trickle", lab::Answer::trickle("r", std::chrono::milliseconds(1)));
    auto util = HttpUtil::create();
    util->setTimeout(30);
    fnd::URLRequest request(server.url("/trickle"), fnd::URLRequest::CachePolicy::UseProtocolCachePolicy, 10);
    request.setHTTPMethod("POST");
    Recorder recorder;
    util->DoHttpRequest(request, &recorder);
    int elapsed = 0;
    while (recorder.events.empty() && elapsed < 120) {
        // Bytes arrive between two steps of the clock, each far shorter than the idle limit.
        const std::size_t before = util->data().size();
        ASSERT_TRUE(spinMainUntil([&] { return util->data().size() > before; }));
        fnd::Clock::advance(4);
        elapsed += 4;
    }
    EXPECT_EQ(elapsed, 32);
    EXPECT_EQ(recorder.events, std::vector<std::string>{"fail"});
    EXPECT_FALSE(util->error()) << "the object's time-out, not the transport's";
    server.release();
}

// A certificate made out for 127.0.0.1 that signs itself, written by the openssl program.
lab::CertificateFiles selfSignedCertificate(const std::string& folder) {
    const std::string key = folder + "/self.key.pem";
    const std::string certificate = folder + "/self.cert.pem";
    const std::string command = "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2"
                                " -subj /CN=127.0.0.1 -addext subjectAltName=IP:127.0.0.1,DNS:localhost"
                                " -keyout '" + key + "' -out '" + certificate + "' >/dev/null 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0);
    return {certificate, key};
}

TEST_F(HttpUtilTest, ServerCertificatesAreCheckedSoASelfSignedOneIsRefused) {
    lab::HttpServer selfSigned(selfSignedCertificate(home.root()));
    lab::HttpServer trusted(lab::LabCA::shared().validLeaf());
    for (lab::HttpServer* tls : {&selfSigned, &trusted}) tls->enqueue("GET", "/page", lab::Answer::make(200, "secret"));

    auto util = HttpUtil::create();
    Recorder refused, accepted;
    util->DoHttpRequest(fnd::URLRequest(selfSigned.url("/page")), &refused);
    ASSERT_TRUE(spinMainUntil([&] { return !refused.events.empty(); }));
    EXPECT_EQ(refused.events, std::vector<std::string>{"fail"});
    ASSERT_TRUE(util->error());
    EXPECT_EQ(util->error()->code(), fnd::URLError::ServerCertificateUntrusted);
    EXPECT_EQ(selfSigned.requestCount(), 0u);

    util->DoHttpRequest(fnd::URLRequest(trusted.url("/page")), &accepted);
    ASSERT_TRUE(spinMainUntil([&] { return !accepted.events.empty(); }));
    EXPECT_EQ(accepted.events, std::vector<std::string>{"finish 200 secret"});
}

// A gateway that answers a page without end: the exchange fails once the page passes the default
// maximum, and the object lets go of what it had received.
TEST_F(HttpUtilTest, APageWithoutEndFailsAndItsBytesAreFreed) {
    server.enqueue("GET", "/endless", lab::Answer::endless(std::string(4096, 'p')));
    auto util = HttpUtil::create();
    Recorder recorder;
    util->DoHttpRequest(fnd::URLRequest(server.url("/endless")), &recorder);
    ASSERT_TRUE(spinMainUntil([&] { return !recorder.events.empty(); }));
    EXPECT_EQ(recorder.events, std::vector<std::string>{"fail"});
    ASSERT_TRUE(util->error());
    EXPECT_EQ(util->error()->code(), fnd::URLError::DataLengthExceedsMaximum);
    EXPECT_EQ(util->statusCode(), 200);
    EXPECT_TRUE(util->data().empty());
    EXPECT_EQ(util->data().capacity(), std::string().capacity()) << "the buffer is given back";

    server.enqueue("GET", "/endless", lab::Answer::endless(std::string(4096, 'p')));
    EXPECT_EQ(util->DoHttpRequestAndWait(fnd::URLRequest(server.url("/endless"))), "");
    EXPECT_EQ(util->error()->code(), fnd::URLError::DataLengthExceedsMaximum);
}

}  // namespace
