#include "screen_fixture.h"

#include "NamedPipes.h"
#include "PushedMessagePage.h"

#include "Application.h"
#include "NavigationController.h"
#include "PushedNotificationViewController.h"
#include "URLConnection.h"
#include "URLPageLoader.h"
#include "WebView.h"
#include "WebError.h"

#include <fstream>
#include <optional>
#include <string>

namespace screen_test {
namespace {

// The pushed-message screen presented as the application delegate presents it: in a navigation
// controller of its own over a root screen, pages fetched from the lab over real HTTP.
class PushedMessageTest : public ScreenTest {
protected:
    PushedMessageTest() : page(tracking) {}

    void SetUp() override {
        ScreenTest::SetUp();
        ui::Application::sharedApplication().setWebPageLoader(ui::URLPageLoader::make());
        root = std::make_shared<ui::ViewController>();
        show(root);
    }
    void TearDown() override {
        screen.reset();
        root.reset();
        ScreenTest::TearDown();
    }

    void present(std::optional<std::string> message, std::optional<std::string> url) {
        screen = std::make_shared<PushedNotificationViewController>();
        screen->setMessage(std::move(message));
        screen->setUrl(std::move(url));
        root->presentViewController(std::make_shared<ui::NavigationController>(screen), true);
        settle();
    }
    bool activityShown() const { return ui::Application::sharedApplication().isNetworkActivityIndicatorVisible(); }
    // Which of the three views shows: "web", "failed" or "loading" (or several, joined).
    std::string shown() const {
        std::string views;
        if (!screen->webview()->isHidden()) views += "web ";
        if (!screen->failedView()->isHidden()) views += "failed ";
        if (!screen->loadingView()->isHidden()) views += "loading ";
        return views;
    }

    // Whether the printed screen shows the loading view's spinner or text.
    bool loadingIndicatorShown() const {
        const std::string screenText = driver.screen();
        return screenText.find("正在加载...") != std::string::npos || screenText.find("(...)") != std::string::npos;
    }

    lab::PushedMessagePage page;
    std::shared_ptr<ui::ViewController> root;
    std::shared_ptr<PushedNotificationViewController> screen;
};

TEST_F(PushedMessageTest, ShowsTheMessageAndThenThePageOfItsAddress) {
    page.setHeld(true);
    present("新热点上线", page.url());
    EXPECT_EQ(screen->title(), "消息中心");
    EXPECT_EQ(screen->messageLabel()->text(), "新热点上线");
    EXPECT_EQ(shown(), "loading ");
    EXPECT_TRUE(activityShown());
    EXPECT_TRUE(loadingIndicatorShown());

    ASSERT_TRUE(tracking.server().waitForRequests(1, test_support::kWaitLimit));
    tracking.server().release();
    ASSERT_TRUE(spinUntil([&] { return !screen->webview()->isHidden(); }));
    EXPECT_EQ(shown(), "web ");
    EXPECT_EQ(screen->webview()->pageTitle(), lab::PushedMessagePage::kTitle);
    EXPECT_FALSE(activityShown());
    EXPECT_EQ(screen->webview()->frame(), ui::Rect(0, 40, 320, 464));
}

// Nothing loads, so nothing says it is loading: the loading view stays, empty, under the message;
// the message sits below the bar with the title, not under it.
TEST_F(PushedMessageTest, WithoutAnAddressOnlyTheMessageAndTheLoadingViewShow) {
    present("只有文字", std::nullopt);
    driver.advance(15);
    EXPECT_EQ(screen->messageLabel()->text(), "只有文字");
    EXPECT_EQ(shown(), "loading ");
    EXPECT_FALSE(activityShown());
    EXPECT_FALSE(loadingIndicatorShown()) << driver.screen();
    EXPECT_EQ(driver.screen(), "=== [取消] 消息中心 ===\n只有文字\n");
    EXPECT_EQ(tracking.server().requestCount(), 0u);
}

// Only web pages load: an address of another kind shows the failure view at once, and a retry
// shows it again, instead of a loading view that never ends.
TEST_F(PushedMessageTest, AnAddressThatIsNoWebPageShowsTheFailureView) {
    for (const char* url : {"file:///etc/passwd", "javascript:alert(1)", "zivuduzade://pay", "message.html", ""}) {
        SCOPED_TRACE(url);
        present("消息", std::string(url));
        settle();
        EXPECT_EQ(shown(), "failed ");
        EXPECT_TRUE(driver.exists("页面加载失败"));
        EXPECT_FALSE(activityShown());
        EXPECT_FALSE(loadingIndicatorShown());
        EXPECT_EQ(screen->webview()->pageURL(), "about:blank");

        driver.tap("#refreash");
        settle();
        EXPECT_EQ(shown(), "failed ");
        EXPECT_FALSE(activityShown());
        screen->cancel();
        settle();
    }
    EXPECT_EQ(tracking.server().requestCount(), 0u);
}

TEST_F(PushedMessageTest, AFailedPageShowsTheFailureViewAndARetryLoadsIt) {
    tracking.server().enqueue("GET", lab::PushedMessagePage::kPath, lab::Answer::reset());
    present("消息", page.url());
    ASSERT_TRUE(spinUntil([&] { return !screen->failedView()->isHidden(); }));
    EXPECT_EQ(shown(), "failed ");
    EXPECT_FALSE(activityShown());

    ASSERT_TRUE(driver.exists("#refreash"));
    // The retry control's action, without serving the run loop (the page would arrive meanwhile).
    screen->refreash();
    EXPECT_EQ(shown(), "loading ");
    EXPECT_TRUE(activityShown());
    EXPECT_TRUE(loadingIndicatorShown());
    ASSERT_TRUE(spinUntil([&] { return !screen->webview()->isHidden(); }));
    EXPECT_EQ(shown(), "web ");
}

// A page that redirects to itself is asked for as often as URL loading follows redirects, then
// its failure shows; nothing asks for it again until a retry.
TEST_F(PushedMessageTest, APageThatRedirectsToItselfShowsTheFailureAfterBoundedRequests) {
    const auto loopRequests = [&] {
        std::size_t count = 0;
        for (const auto& request : tracking.server().requests())
            count += request.path == lab::PushedMessagePage::kLoopPath;
        return count;
    };
    const std::size_t bound = 1 + ui::WebView::kMaximumRedirects;
    present("消息", page.loopUrl());
    ASSERT_TRUE(spinUntil([&] { return !screen->failedView()->isHidden(); }));
    settle();
    EXPECT_EQ(shown(), "failed ");
    EXPECT_TRUE(driver.exists("页面加载失败"));
    EXPECT_FALSE(activityShown());
    EXPECT_EQ(loopRequests(), bound);
    // The page's own count, which a person trying the loop by hand reads, agrees.
    const auto counted = fnd::URLConnection::sendSynchronousRequest(
        fnd::URLRequest(tracking.url(lab::PushedMessagePage::kLoopCountPath)));
    EXPECT_EQ(counted.data, std::to_string(bound) + "\n");

    driver.tap("#refreash");
    ASSERT_TRUE(spinUntil([&] { return !screen->failedView()->isHidden(); }));
    settle();
    EXPECT_EQ(loopRequests(), 2 * bound);
}

// The message's page redirects to a file of this device: nothing of it is read or shown, however
// the file would read (a named pipe would hold the program, a device without end fill the memory);
// the failure view shows at once.
TEST_F(PushedMessageTest, APageThatRedirectsToALocalFileShowsTheFailureView) {
    const std::string secret = home.root() + "/secret.html";
    std::ofstream(secret) << "<title>机密</title><p>机密正文</p>";
    test_support::NamedPipes pipes;
    pipes.put(home.root() + "/pipe");
    for (const std::string& target : {secret, home.root() + "/pipe", std::string("/dev/zero")}) {
        SCOPED_TRACE(target);
        present("消息", page.redirectUrl("file://" + target));
        ASSERT_TRUE(spinUntil([&] { return !screen->failedView()->isHidden(); }));
        settle();
        EXPECT_EQ(shown(), "failed ");
        EXPECT_FALSE(activityShown());
        EXPECT_EQ(screen->webview()->pageURL(), "about:blank");
        EXPECT_EQ(driver.screen().find("机密"), std::string::npos);
        screen->cancel();
        settle();
    }
    EXPECT_FALSE(pipes.waited());
}

// A page that trickles a byte now and then never lets the idle limit run out: the limit of the
// whole load shows the failure view.
TEST_F(PushedMessageTest, ATricklingPageShowsTheFailureViewAtTheLimitOfTheLoad) {
    tracking.server().enqueue("GET", lab::PushedMessagePage::kPath,
                              lab::Answer::trickle("<p>慢", std::chrono::milliseconds(1)));
    present("消息", page.url());
    int elapsed = 0;
    while (screen->failedView()->isHidden() && elapsed < 3 * ui::WebView::kPageTimeLimit) {
        const std::size_t before = tracking.server().trickledBytes();
        ASSERT_TRUE(spinUntil([&] { return tracking.server().trickledBytes() > before; }));
        driver.advance(4);
        elapsed += 4;
    }
    EXPECT_EQ(elapsed, ui::WebView::kPageTimeLimit);
    EXPECT_EQ(shown(), "failed ");
    EXPECT_FALSE(activityShown());
}

// The page shows on the screen: its title and text below the message.
TEST_F(PushedMessageTest, ThePagesTextShowsOnTheScreen) {
    present("新热点上线", page.url());
    ASSERT_TRUE(spinUntil([&] { return !screen->webview()->isHidden(); }));
    settle();
    EXPECT_EQ(driver.screen(), "=== [取消] 消息中心 ===\n新热点上线\n<web " + page.url() +
                                   " \"消息详情\">\n  消息详情\n  Skarvent WiFi 新增热点覆盖，欢迎体验。\n");
}

TEST_F(PushedMessageTest, CancelDismissesTheScreen) {
    present("消息", std::nullopt);
    driver.tap("取消");
    EXPECT_EQ(root->presentedViewController(), nullptr);
}

}  // namespace
}  // namespace screen_test
