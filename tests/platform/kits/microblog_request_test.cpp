#include "WBRequest.h"

#include "HttpServer.h"
#include "LoopSpin.h"

#include "URLConnection.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace {

// Writes down what a request tells its delegate, in order.
struct Recorder : kits::WBRequestDelegate {
    std::vector<std::string> events;

    void requestDidFinishLoadingWithResult(kits::WBRequest&, const fnd::Value&) override { events.push_back("finish"); }
    void requestDidFailWithError(kits::WBRequest&, const kits::WBError& error) override {
        events.push_back("fail " + std::to_string(error.code));
    }
};

// The program's quit stops the exchanges of its thread: a request under way then ends as one
// disconnected does, telling its delegate nothing (the person would see a share fail as the program
// ends).
TEST(MicroblogRequestTest, ARequestCancelledByTheQuitTellsNothing) {
    lab::HttpServer server;
    server.enqueue("POST", "/statuses/update.json", lab::Answer::hang());
    Recorder recorder;
    bool asked = false;
    // The quit stops loading for good on the thread that quits: one of the test's own.
    std::thread program([&] {
        auto request = kits::WBRequest::requestWithURL(server.url("/statuses/update.json"), kits::WBRequest::Method::Post,
                                                       fnd::Value::dictionary({{"status", "一起来用吧"}}), &recorder);
        request->connect();
        request.reset();
        asked = test_support::spinUntil([&] { return server.requestCount() == 1; });
        if (!asked) return;
        fnd::URLConnection::stopLoading("the program is quitting");
        test_support::serveReady();
    });
    program.join();
    server.release();

    ASSERT_TRUE(asked);
    EXPECT_EQ(recorder.events, std::vector<std::string>());
}

}  // namespace
