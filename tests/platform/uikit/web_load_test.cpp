#include "sample_screens.h"
#include "ui_test_support.h"

#include "HttpServer.h"
#include "LoopSpin.h"
#include "NamedPipes.h"
#include "TemporaryHome.h"

#include "URLError.h"
#include "URLPageLoader.h"

#include <gmock/gmock.h>

#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

namespace ui::testing {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

constexpr int kRefused = WebError::kNoPermissionsToReadFile;

// A web view on a screen, pages fetched from a lab server over real HTTP, and a folder of local
// pages in the test's home beside a file outside it:
//   pages/page.html   "本地页", linking to next.html      pages/next.html   "下一页"
//   pages/link.html   a link to outside/secret.html        pages/pipe.html   a named pipe
//   pages/big.html    one byte past a page's bound         outside/secret.html "机密"
class WebLoadTest : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        Application::sharedApplication().setWebPageLoader(URLPageLoader::make());
        screen = std::make_shared<WebScreen>(&log);
        show(std::make_shared<NavigationController>(screen));

        std::filesystem::create_directories(home.path("pages"));
        std::filesystem::create_directories(home.path("outside"));
        write("pages/page.html", "<title>本地页</title><p>本地正文</p><a href=\"next.html\">下一页</a>");
        write("pages/next.html", "<title>下一页</title>");
        write("pages/big.html", std::string(WebView::kMaximumPageLength + 1, 'x'));
        write("outside/secret.html", "<title>机密</title><p>机密正文</p>");
        std::filesystem::create_symlink(home.path("outside/secret.html"), home.path("pages/link.html"));
        pipes.put(home.path("pages/pipe.html"));
    }
    void TearDown() override {
        EXPECT_FALSE(pipes.waited()) << "a load waited on a named pipe";
        UiTest::TearDown();
    }

    void write(const std::string& name, const std::string& text) { std::ofstream(home.path(name)) << text; }
    std::string fileURL(const std::string& name) const { return "file://" + home.path(name); }
    // `address` with its "@" standing for the home's root.
    std::string inHome(std::string address) const {
        if (const auto at = address.find('@'); at != std::string::npos) address.replace(at, 1, home.root());
        return address;
    }
    WebView& web() { return *screen->web; }

    // Shows pages/page.html, which opens the web view to the folder of pages.
    void showLocalPage() {
        web().loadFileURL(fileURL("pages/page.html"), home.path("pages"));
        driver.settle();
        ASSERT_EQ(web().pageTitle(), "本地页");
        log.clear();
    }
    // Serves the run loop until the running load has ended.
    void waitForTheLoad() { ASSERT_TRUE(test_support::spinUntil([&] { return !web().isLoading(); })); }
    // The code of the last failure the delegate heard; 0 when there was none.
    int failure() const {
        for (auto entry = log.rbegin(); entry != log.rend(); ++entry) {
            if (entry->rfind("活动 didFail ", 0) == 0) return std::stoi(entry->substr(entry->rfind(' ') + 1));
        }
        return 0;
    }

    test_support::TemporaryHome home;
    test_support::NamedPipes pipes;
    lab::HttpServer server;
    std::vector<std::string> log;
    std::shared_ptr<WebScreen> screen;
};

struct LocalLinkCase {
    const char* name;
    // The link's address: relative to pages/page.html, or with "@" for the home's root.
    std::string href;
    // The title of the page it shows, or the code its load fails with.
    std::string title;
    int code;
    friend void PrintTo(const LocalLinkCase& c, std::ostream* os) { *os << c.name; }
};

class LocalLinkTest : public WebLoadTest, public ::testing::WithParamInterface<LocalLinkCase> {};

// A local page's links reach the regular files of its folder, and nothing else: not what lies
// outside it (by path, "..", or a link in the folder), not a pipe or a device, no page past the
// bound.
TEST_P(LocalLinkTest, ALocalPageReachesOnlyThePagesOfItsFolder) {
    const LocalLinkCase& c = GetParam();
    showLocalPage();
    web().clickLink(inHome(c.href));
    driver.settle();
    EXPECT_FALSE(web().isLoading());
    EXPECT_EQ(failure(), c.code);
    EXPECT_EQ(web().pageTitle(), c.code == 0 ? c.title : "本地页");
}

INSTANTIATE_TEST_SUITE_P(
    Links, LocalLinkTest,
    ::testing::Values(LocalLinkCase{"ASiblingPage", "next.html", "下一页", 0},
                      LocalLinkCase{"WithQueryFragmentAndPercentEncoding", "n%65xt.html?x=1#top", "下一页", 0},
                      LocalLinkCase{"AFileOutsideTheFolder", "file://@/outside/secret.html", "", kRefused},
                      LocalLinkCase{"UpOutOfTheFolder", "../outside/secret.html", "", kRefused},
                      LocalLinkCase{"ALinkOutOfTheFolder", "link.html", "", kRefused},
                      LocalLinkCase{"ANamedPipe", "pipe.html", "", kRefused},
                      LocalLinkCase{"ADevice", "file:///dev/zero", "", kRefused},
                      LocalLinkCase{"AnotherHost", "file://elsewhere.example@/pages/next.html", "", kRefused},
                      LocalLinkCase{"APagePastTheBound", "big.html", "", fnd::URLError::DataLengthExceedsMaximum},
                      LocalLinkCase{"AMissingPage", "missing.html", "", WebError::kFileDoesNotExist}),
    [](const ::testing::TestParamInfo<LocalLinkCase>& info) { return std::string(info.param.name); });

struct RedirectCase {
    const char* name;
    // Where the page redirects to, with "@" for the home's root.
    std::string location;
    int code;
    friend void PrintTo(const RedirectCase& c, std::ostream* os) { *os << c.name; }
};

class RedirectTest : public WebLoadTest, public ::testing::WithParamInterface<RedirectCase> {};

// What a page of the network names is never read from this device, not even a page of the folder
// the web view is open to (it shows one): the load fails at once, without waiting on a pipe or
// reading a device without end, and the page shown stays.
TEST_P(RedirectTest, ARedirectLeadsNowhereButToTheNetwork) {
    const RedirectCase& c = GetParam();
    showLocalPage();
    server.enqueue("GET", "/go", lab::Answer::redirect(302, inHome(c.location)));
    web().loadRequest(fnd::URLRequest(server.url("/go")));
    waitForTheLoad();
    EXPECT_EQ(failure(), c.code);
    EXPECT_EQ(web().pageTitle(), "本地页");
    EXPECT_THAT(driver.screen(), Not(HasSubstr("机密")));
}

INSTANTIATE_TEST_SUITE_P(
    Locations, RedirectTest,
    ::testing::Values(RedirectCase{"AFile", "file://@/outside/secret.html", kRefused},
                      RedirectCase{"APageOfTheOpenFolder", "file://@/pages/next.html", kRefused},
                      RedirectCase{"AFolder", "file://@/pages/", kRefused},
                      RedirectCase{"ANamedPipe", "file://@/pages/pipe.html", kRefused},
                      RedirectCase{"AnEndlessDevice", "file:///dev/zero", kRefused},
                      RedirectCase{"AnUnsupportedScheme", "data:text/html,<title>x</title>", fnd::URLError::UnsupportedURL}),
    [](const ::testing::TestParamInfo<RedirectCase>& info) { return std::string(info.param.name); });

// A file address the program was handed (a service's reply, a pushed message) or that a page of the
// network links to reads nothing, even where the web view has been open to local pages.
TEST_F(WebLoadTest, AFileAddressNotOfTheProgramsOwnPagesIsRefused) {
    web().loadRequest(fnd::URLRequest(fileURL("pages/next.html")));
    driver.settle();
    EXPECT_EQ(failure(), kRefused);
    EXPECT_EQ(web().pageURL(), "about:blank");

    showLocalPage();
    server.enqueue("GET", "/page", lab::Answer::make(200, "<a href=\"" + fileURL("pages/next.html") + "\">本地</a>", "text/html"));
    web().loadRequest(fnd::URLRequest(server.url("/page")));
    waitForTheLoad();
    ASSERT_EQ(failure(), 0);
    driver.tap("本地");
    driver.settle();
    EXPECT_EQ(failure(), kRefused);
    EXPECT_EQ(web().pageURL(), server.url("/page"));
}

// The idle limit never runs out while a byte comes every few seconds; the limit of the whole load
// ends it all the same.
TEST_F(WebLoadTest, ATricklingPageFailsAtTheLimitOfTheWholeLoad) {
    server.enqueue("GET", "/slow", lab::Answer::trickle("<p>慢", std::chrono::milliseconds(1)));
    web().loadRequest(fnd::URLRequest(server.url("/slow")));
    int elapsed = 0;
    while (web().isLoading() && elapsed < 3 * WebView::kPageTimeLimit) {
        // A byte arrives between two steps of the clock, each far shorter than the idle limit.
        const std::size_t before = server.trickledBytes();
        ASSERT_TRUE(test_support::spinUntil([&] { return server.trickledBytes() > before; }));
        fnd::Clock::advance(4);
        elapsed += 4;
        test_support::serveReady();
    }
    EXPECT_FALSE(web().isLoading());
    EXPECT_EQ(elapsed, WebView::kPageTimeLimit);
    EXPECT_EQ(failure(), fnd::URLError::TimedOut);
}

// The limit counts from the start of the load: a redirect does not start it again.
TEST_F(WebLoadTest, ARedirectKeepsTheLimitOfTheLoad) {
    server.enqueue("GET", "/first", lab::Answer::redirect(302, "/slow").heldUntilRelease());
    server.enqueue("GET", "/slow", lab::Answer::trickle("<p>慢", std::chrono::milliseconds(1)));
    // An idle limit of its own past the whole one, so that only the whole one can end the load.
    web().loadRequest(fnd::URLRequest(server.url("/first"), fnd::URLRequest::CachePolicy::UseProtocolCachePolicy,
                                      10 * WebView::kPageTimeLimit));
    ASSERT_TRUE(test_support::spinUntil([&] { return server.requestCount() == 1; }));
    fnd::Clock::advance(WebView::kPageTimeLimit - 20);
    server.release();
    ASSERT_TRUE(test_support::spinUntil([&] { return server.trickledBytes() > 0; }));
    fnd::Clock::advance(19);
    test_support::serveReady();
    EXPECT_TRUE(web().isLoading());
    fnd::Clock::advance(1);
    waitForTheLoad();
    EXPECT_EQ(failure(), fnd::URLError::TimedOut);
}

}  // namespace
}  // namespace ui::testing
