#include "HttpUtil.h"
#include "HttpUtilDelegate.h"
#include "http_util_test_fixture.h"

#include "HostilePages.h"
#include "HttpServer.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using core_test::ServiceClientTest;

TEST(HttpUtilRedirectPatternTest, FindsTheNextAddressOfAPage) {
    struct Case {
        const char* name;
        std::string page;
        std::optional<std::string> next;
    };
    const std::string longAddress = "http://gw/" + std::string(1023 - 10, 'a');
    const std::vector<Case> cases = {
        {"meta refresh", R"(<meta http-equiv="refresh" content="0;url=http://gw/login?a=1&b=2">)", "http://gw/login?a=1&b=2"},
        {"meta refresh in capitals", R"(<META HTTP-EQUIV = "Refresh" CONTENT="0; URL=http://gw/x">)", "http://gw/x"},
        {"lazy: first quote ends the address, trailing blanks dropped",
         "<meta http-equiv=\"refresh\" content=\"2;url=http://a/  \" /><p>\"url=http://b/\"</p>", "http://a/"},
        {"script location", R"(<script language="javascript">window.location.href="http://gw/portal";</script>)",
         "http://gw/portal"},
        {"script location over lines", "<html>\n<script>\nwindow.location.href = \"http://s/\";\n</script>\n</html>",
         "http://s/"},
        {"script location in capitals", R"(<SCRIPT>WINDOW.LOCATION.HREF="http://c/";</SCRIPT>)", "http://c/"},
        {"meta refresh before a script location earlier in the page",
         "<script>window.location.href=\"http://script/\";</script>"
         "<meta http-equiv=\"refresh\" content=\"0;url=http://meta/\">",
         "http://meta/"},
        {"no redirect", "<html><body>welcome</body></html>", std::nullopt},
        {"address of 1023 bytes", "<meta http-equiv=\"refresh\" content=\"0;url=" + longAddress + "\">", longAddress},
        {"address of 1024 bytes", "<meta http-equiv=\"refresh\" content=\"0;url=" + longAddress + "a\">", std::nullopt},
        {"address that is not UTF-8", "<meta http-equiv=\"refresh\" content=\"0;url=http://a/\xff\">", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(HttpUtil::getNextURLRequestWithData(c.page), c.next);
    }
}

// A page of a mebibyte whose hostile part would make a reader that starts over at each opening run
// to its end again and again still gives the redirect after it, at once.
TEST(HttpUtilRedirectPatternTest, HostilePagesOfAMebibyteGiveTheRedirectAfterThem) {
    using lab::HostilePages;
    constexpr std::size_t kSize = fnd::URLRequest::kDefaultMaximumBodyLength;
    const std::string meta = R"(<meta http-equiv="refresh" content=")";
    EXPECT_EQ(HttpUtil::getNextURLRequestWithData(HostilePages::repeated(meta, kSize, "\n" + meta + "0;url=http://gw/m\">")),
              "http://gw/m");
    EXPECT_EQ(HttpUtil::getNextURLRequestWithData(
                  HostilePages::repeated("<script>", kSize, "<script>window.location.href=\"http://gw/s\";</script>")),
              "http://gw/s");
}

struct Tracer : HttpUtilDelegate {
    std::vector<std::string> traces;
    std::function<void(const std::string&)> onTrace;
    void httputilDidDebugMessage(const std::string& message) override {
        traces.push_back(message);
        if (onTrace) onTrace(message);
    }
};

std::string metaPage(const std::string& url) {
    return "<html><head><meta http-equiv=\"refresh\" content=\"0;url=" + url + "\"></head></html>";
}

std::string scriptPage(const std::string& url) {
    return "<html><script>window.location.href=\"" + url + "\";</script></html>";
}

class HttpUtilRedirectTest : public ServiceClientTest {
protected:
    lab::HttpServer server;
};

TEST_F(HttpUtilRedirectTest, FollowsMetaAndScriptRedirectsUntilAPageHasNone) {
    const std::string first = metaPage(server.url("/script"));
    const std::string second = scriptPage(server.url("/end"));
    server.enqueue("GET", "/start", lab::Answer::make(200, first, "text/html"));
    server.enqueue("GET", "/script", lab::Answer::make(200, second, "text/html"));
    server.enqueue("GET", "/end", lab::Answer::make(202, "the portal", "text/html"));
    auto util = HttpUtil::create();
    Tracer tracer;
    util->setDelegate(&tracer);

    EXPECT_EQ(util->DoHttpRequestGetAndWait(fnd::URLRequest(server.url("/start")), true), "the portal");
    EXPECT_EQ(util->statusCode(), 202);
    EXPECT_EQ(util->delegate(), nullptr);
    EXPECT_EQ(tracer.traces, (std::vector<std::string>{"ret =======>", first, "meta request =======> " + server.url("/script"),
                                                       "ret =======>", second, "script request =======> " + server.url("/end"),
                                                       "ret =======>", "the portal"}));
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_NE(requests[0].header("User-Agent"), "CDMA+WLAN");
    for (std::size_t i = 1; i < requests.size(); ++i) {
        EXPECT_EQ(requests[i].method, "GET");
        EXPECT_EQ(requests[i].header("User-Agent"), "CDMA+WLAN");
    }
}

TEST_F(HttpUtilRedirectTest, RedirectStepsTimeOutAfter15Seconds) {
    server.enqueue("GET", "/start", lab::Answer::make(200, metaPage(server.url("/silent"))));
    server.enqueue("GET", "/silent", lab::Answer::hang());
    auto util = HttpUtil::create();
    Tracer tracer;
    util->setDelegate(&tracer);
    // Once the redirect step starts, its request's own 15 seconds end it before the object's 45.
    tracer.onTrace = [](const std::string& trace) {
        if (trace.starts_with("meta request")) fnd::RunLoop::main().post([] { fnd::Clock::advance(15); });
    };
    EXPECT_EQ(util->DoHttpRequestGetAndWait(fnd::URLRequest(server.url("/start")), true), "");
    ASSERT_TRUE(util->error());
    EXPECT_EQ(util->error()->code(), fnd::URLError::TimedOut);
    // The failed step leaves the status of the page before it.
    EXPECT_EQ(util->statusCode(), 200);
    server.release();
}

TEST_F(HttpUtilRedirectTest, AChainEndsAfterTenRedirectPages) {
    server.route("GET", "/loop", [this](const lab::RecordedRequest&) {
        return lab::Answer::make(200, metaPage(server.url("/loop")), "text/html");
    });
    auto util = HttpUtil::create();
    EXPECT_EQ(util->DoHttpRequestGetAndWait(fnd::URLRequest(server.url("/loop")), true), metaPage(server.url("/loop")));
    EXPECT_EQ(server.requestCount(), 1u + HttpUtil::kMaximumRedirectPages);
}

}  // namespace
