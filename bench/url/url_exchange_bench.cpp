// Exchanges per second over loopback against one lab server: URLConnection on the run loop next to
// a bare libcurl easy handle reused in a loop (keep-alive on both sides). Compare the two
// items_per_second figures of one run.

#include "RunLoop.h"
#include "URLConnection.h"
#include "URLConnectionDelegate.h"

#include "HttpServer.h"

#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <stdexcept>
#include <string>

namespace {

constexpr const char* kBody = "pong";

lab::HttpServer& server() {
    static lab::HttpServer instance;
    static const bool routed = [] {
        instance.route("GET", "/ping", [](const lab::RecordedRequest&) { return lab::Answer::make(200, kBody); });
        return true;
    }();
    (void)routed;
    return instance;
}

struct Counter : fnd::URLConnectionDelegate {
    bool done = false;
    bool failed = false;
    std::size_t bytes = 0;
    void connectionDidReceiveData(fnd::URLConnection&, std::string_view data) override { bytes += data.size(); }
    void connectionDidFinishLoading(fnd::URLConnection&) override { done = true; }
    void connectionDidFailWithError(fnd::URLConnection&, const fnd::URLError&) override {
        failed = true;
        done = true;
    }
};

void URLConnectionOnTheRunLoop(benchmark::State& state) {
    const fnd::URLRequest request(server().url("/ping"));
    fnd::RunLoop& loop = fnd::RunLoop::current();
    for (auto _ : state) {
        Counter counter;
        auto connection = fnd::URLConnection::start(request, &counter);
        while (!counter.done) loop.runOnce();
        if (counter.failed || counter.bytes != 4) {
            state.SkipWithError("exchange failed");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(URLConnectionOnTheRunLoop)->UseRealTime();

void SynchronousURLRequest(benchmark::State& state) {
    const fnd::URLRequest request(server().url("/ping"));
    for (auto _ : state) {
        auto result = fnd::URLConnection::sendSynchronousRequest(request);
        if (result.error || result.data != kBody) {
            state.SkipWithError("exchange failed");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(SynchronousURLRequest)->UseRealTime();

size_t collect(char* data, size_t size, size_t count, void* userdata) {
    static_cast<std::string*>(userdata)->append(data, size * count);
    return size * count;
}

void BareCurlEasyLoop(benchmark::State& state) {
    const std::string url = server().url("/ping");
    CURL* easy = curl_easy_init();
    if (!easy) throw std::runtime_error("libcurl cannot create a handle");
    std::string body;
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &collect);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &body);
    for (auto _ : state) {
        body.clear();
        if (curl_easy_perform(easy) != CURLE_OK || body != kBody) {
            state.SkipWithError("exchange failed");
            break;
        }
    }
    curl_easy_cleanup(easy);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BareCurlEasyLoop)->UseRealTime();

}  // namespace
