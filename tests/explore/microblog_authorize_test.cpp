// The microblog web authorisation (OAuth 2 code grant against the lab's HTTPS microblog service)
// and the compose-and-send screen's microblog post.

#include "ShareTest.h"

#include "Application.h"
#include "Clock.h"
#include "KYAuthorizeController.h"
#include "KYAuthorizeDelegate.h"
#include "Keychain.h"
#include "KYShareViewController.h"
#include "Label.h"
#include "NavigationController.h"
#include "ProgressHUD.h"
#include "TextView.h"
#include "TrickleClock.h"
#include "URLPageLoader.h"
#include "URLRequest.h"
#include "WBEngine.h"
#include "WebView.h"

#include <chrono>

namespace explore_test {
namespace {

// Share-screen tests with the Weibo client marked as not installed, so the Weibo row leads to web
// authorisation in the composer.
class MicroblogTest : public ShareTest {
protected:
    void addSettings(lab::DeploymentSettings& settings) const override {
        ShareTest::addSettings(settings);
        settings.set("/kits/weibo/installed", false);
    }
    void SetUp() override {
        ShareTest::SetUp();
        // Installs an app-wide URL page loader so the authorisation web view really fetches pages
        // from the lab's HTTPS microblog service.
        ui::Application::sharedApplication().setWebPageLoader(ui::URLPageLoader::make());
    }

    // The share screen's Weibo row, which opens the composer of type 1 without the client.
    KYShareViewController& openComposer() {
        open();
        driver.selectRow(0, 1);
        settle();
        auto* composer = dynamic_cast<KYShareViewController*>(top());
        // EXPECT rather than ASSERT, because gtest's ASSERT macros can only be used in functions
        // returning void, and this helper returns a reference.
        EXPECT_NE(composer, nullptr);
        return *composer;
    }
    // Spins until the top screen is `screen` and nothing loads or exchanges.
    void waitForTop(const ui::ViewController* screen) {
        // Waits until `screen` is on top again and some popup, such as the bind result alert, is
        // showing.
        ASSERT_TRUE(spinUntil([&] { return top() == screen && !ui::Application::sharedApplication().popups().empty(); }));
        settle();
    }

    // The authorisation counts as kept when the keychain holds an item under the engine's service
    // and the fake's app key.
    static bool authorizationKept() {
        sec::KeychainItem item;
        item.service = kits::WBEngine::kKeychainService;
        item.account = lab::MicroblogServiceFake::kAppKey;
        return sec::Keychain().copy(item).status == sec::KeychainStatus::success;
    }
};

// Full bind flow: the label starts as unbound, tapping bind opens the consent page, and the caught
// code is exchanged exactly once.
TEST_F(MicroblogTest, BindingExchangesTheCaughtCodeAndThePostIsRewarded) {
    KYShareViewController& composer = openComposer();
    EXPECT_EQ(composer.stateLabel()->text(), "未绑定");
    driver.tap("#bind");
    // The consent page redirects to the registered address with the code; the code is exchanged
    // and the page goes.
    waitForTop(&composer);
    EXPECT_EQ(alertMessage(), "绑定成功！");
    driver.pressAlertButton("确定");
    EXPECT_EQ(microblog.exchangedCodes(), (std::vector<std::string>{"c0de1f9a3"}));
    EXPECT_EQ(composer.stateLabel()->text(), "已绑定");
    ASSERT_NE(composer.weiBoEngine(), nullptr);
    EXPECT_TRUE(composer.weiBoEngine()->isLoggedIn());
    EXPECT_EQ(composer.weiBoEngine()->userID(), lab::MicroblogServiceFake::kUid);
    EXPECT_TRUE(authorizationKept());
    // Exactly two HTTPS requests: the mobile-display authorize page, then the token exchange.
    const auto requests = microblog.https().requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].path, "/oauth2/authorize");
    EXPECT_NE(requests[0].query.find("display=mobile"), std::string::npos);
    EXPECT_EQ(requests[1].path, "/oauth2/access_token");
    // The redirect address itself was never fetched.
    for (const auto& request : microblog.https().requests()) EXPECT_EQ(request.path.find("/qvclient/"), std::string::npos);

    driver.tap("分享");
    // The post's answer asks for the reward, whose alert can come in the same pass of the run loop:
    // wait for the post, then for the reward and its alert.
    ASSERT_TRUE(spinUntil([&] { return !microblog.statuses().empty(); }));
    // The post sends the share screen's text, and the reward acknowledged afterwards is recorded
    // as "3".
    EXPECT_EQ(microblog.statuses(), (std::vector<std::string>{ShareViewController::shareText()}));
    acknowledgeReward(1);
    EXPECT_EQ(rewards(), (std::vector<std::string>{"3"}));
}

// A service that trickles its answer to a post, a byte at a time, never lets the wait for progress
// run out; the kit's request still fails a minute after it began, and the composer's overlay goes.
TEST_F(MicroblogTest, APostTheServiceTricklesFailsAfterAMinute) {
    KYShareViewController& composer = openComposer();
    driver.tap("#bind");
    waitForTop(&composer);
    driver.pressAlertButton("确定");
    // Queues a trickling answer for the next status update POST only, so the bind exchange above
    // is unaffected.
    microblog.https().enqueue("POST", "/2/statuses/update.json",
                              lab::Answer::trickle("{", std::chrono::milliseconds(1), "application/json"));

    // Elapsed time is measured on fnd::Clock, which the trickle clock drives while the answer
    // drips in; the check is that the request ends between 60 and 65 seconds after the tap.
    const double start = fnd::Clock::now();
    test_support::TrickleClock clock(microblog.https(), 5, 30);
    driver.tap("分享");
    // The failure alert is the signal that the request has ended.
    ASSERT_TRUE(spinUntil([&] { return !ui::Application::sharedApplication().popups().empty(); }));
    const double elapsed = fnd::Clock::now() - start;
    clock.stop();
    EXPECT_GE(elapsed, 60);
    EXPECT_LE(elapsed, 65) << "the clock may take one more step before the request ends";
    EXPECT_EQ(alertMessage(), "分享失败！");
    // The progress overlay has been removed from the composer's view, and nothing was posted or
    // rewarded.
    EXPECT_EQ(ui::ProgressHUD::HUDForView(*composer.view()), nullptr);
    EXPECT_TRUE(microblog.statuses().empty());
    EXPECT_TRUE(rewards().empty());
}

TEST_F(MicroblogTest, ARefusalClosesThePageWithoutAnExchange) {
    KYShareViewController& composer = openComposer();
    // The refusal is armed for the next authorisation only; afterwards the composer returns to the
    // top with no exchange, still unbound, and nothing in the keychain.
    microblog.refuseNextAuthorization();
    driver.tap("#bind");
    ASSERT_TRUE(spinUntil([&] { return top() == &composer; }));
    settle();
    EXPECT_TRUE(microblog.exchangedCodes().empty());
    EXPECT_EQ(composer.stateLabel()->text(), "未绑定");
    EXPECT_FALSE(authorizationKept());
}

TEST_F(MicroblogTest, AStoredAuthorizationIsUsedAndLoggingOutForgetsIt) {
    {
        KYShareViewController& composer = openComposer();
        driver.tap("#bind");
        waitForTop(&composer);
        driver.pressAlertButton("确定");
    }
    share.reset();
    navigation.reset();
    window->setRootViewController(nullptr);

    // A fresh composer reads the kept authorisation and shows bound; tapping bind a second time
    // logs out and deletes the keychain item.
    KYShareViewController& again = openComposer();
    EXPECT_EQ(again.stateLabel()->text(), "已绑定");
    driver.tap("#bind");
    EXPECT_EQ(alertMessage(), "登出成功！");
    driver.pressAlertButton("确定");
    EXPECT_EQ(again.stateLabel()->text(), "未绑定");
    EXPECT_FALSE(authorizationKept());
}

// Catching the code: only the registered redirect address counts.

class CodeRecorder : public KYAuthorizeDelegate {
public:
    // Keeps every code the controller hands over, in order, so the tests can check both count and
    // content.
    void didReceiveAuthorizeCode(const std::string& code) override { codes.push_back(code); }
    std::vector<std::string> codes;
};

struct RedirectCase {
    const char* name;
    const char* url;
    bool isRedirect;
};

void PrintTo(const RedirectCase& c, std::ostream* out) { *out << c.name; }

class RedirectMatchTest : public ::testing::TestWithParam<RedirectCase> {};

TEST_P(RedirectMatchTest, ComparesSchemeHostPortAndPath) {
    // isRedirect must match the fake's registered redirect exactly in scheme, host, port and path.
    EXPECT_EQ(KYAuthorizeController::isRedirect(GetParam().url, lab::MicroblogServiceFake::kRedirectUri), GetParam().isRedirect);
}

// Each rejected case differs in a single respect: a different host, the redirect only inside the
// query, another path, a longer path, another port, another scheme, text before an '@' in the host
// position, or no address at all.
INSTANTIATE_TEST_SUITE_P(
    Addresses, RedirectMatchTest,
    ::testing::Values(RedirectCase{"Registered", "http://127.0.0.1:9/qvclient/SkarventBB/wifi/?code=abc", true},
                      RedirectCase{"LookAlikeHost", "https://evil.example/?code=x", false},
                      RedirectCase{"RedirectInsideQuery", "https://evil.example/?next=http://127.0.0.1:9/qvclient/SkarventBB/wifi/&code=x", false},
                      RedirectCase{"OtherPath", "http://127.0.0.1:9/qvclient/SkarventBB/other/?code=x", false},
                      RedirectCase{"PathPrefixOnly", "http://127.0.0.1:9/qvclient/SkarventBB/wifi/more?code=x", false},
                      RedirectCase{"OtherPort", "http://127.0.0.1:10/qvclient/SkarventBB/wifi/?code=x", false},
                      RedirectCase{"OtherScheme", "https://127.0.0.1:9/qvclient/SkarventBB/wifi/?code=x", false},
                      RedirectCase{"UserInfoTrick", "http://127.0.0.1:9@evil.example/qvclient/SkarventBB/wifi/?code=x", false},
                      RedirectCase{"NoAddress", "code=x", false}),
    [](const ::testing::TestParamInfo<RedirectCase>& info) { return std::string(info.param.name); });

class AuthorizePageTest : public ExploreTest {
protected:
    // Builds a new page each time, with the recorder as delegate and the fake's redirect, and
    // pushes it over a plain root so that popping it leaves a screen behind.
    void open(int shareType) {
        page = std::make_shared<KYAuthorizeController>();
        page->setDelegate(&recorder);
        page->setShareType(shareType);
        page->setRedirectURI(lab::MicroblogServiceFake::kRedirectUri);
        page->setAuthorizeURL("https://api.microblog.example/oauth2/authorize?client_id=1");
        navigation = std::make_shared<ui::NavigationController>(std::make_shared<ui::ViewController>());
        show(navigation);
        navigation->pushViewController(page, false);
        settle();
    }
    void load(const std::string& url) {
        page->webView()->loadRequest(fnd::URLRequest(url));
        settle();
    }
    void TearDown() override {
        // The page and navigation are released before the base teardown.
        page.reset();
        navigation.reset();
        ExploreTest::TearDown();
    }

    CodeRecorder recorder;
    std::shared_ptr<KYAuthorizeController> page;
    std::shared_ptr<ui::NavigationController> navigation;
};

TEST_F(AuthorizePageTest, IgnoresLookAlikesAndTakesTheCodeOfTheRealRedirectOnly) {
    open(1);
    load("https://evil.example/?code=x");
    EXPECT_TRUE(recorder.codes.empty());
    // Look-alike addresses load normally; the web view's current request becomes that address.
    EXPECT_EQ(page->webView()->request().url(), "https://evil.example/?code=x");
    load("http://127.0.0.1:9/qvclient/SkarventBB/other/?code=y");
    EXPECT_TRUE(recorder.codes.empty());

    load("http://127.0.0.1:9/qvclient/SkarventBB/wifi/?state=1&code=abc%2B1&extra=2");
    // The code is taken from the real redirect with its percent-escapes decoded ("%2B" becomes
    // "+"), and the other query parameters are ignored.
    EXPECT_EQ(recorder.codes, (std::vector<std::string>{"abc+1"}));
    // The redirect load itself is refused.
    EXPECT_NE(page->webView()->request().url().find("/other/"), std::string::npos);
}

TEST_F(AuthorizePageTest, ARefusalOrAnErrorPopsThePageWithoutACode) {
    // Each answer pops the page without delivering a code, including one that also carries a code
    // parameter next to an error_code; each round opens a new page.
    for (const char* answer : {"?error=access_denied&error_code=21330", "?error_code=21330&code=21330", "?error=server_error"}) {
        SCOPED_TRACE(answer);
        open(1);
        load(std::string(lab::MicroblogServiceFake::kRedirectUri) + answer);
        EXPECT_TRUE(recorder.codes.empty());
        EXPECT_NE(navigation->topViewController(), page.get());
    }
}

TEST_F(AuthorizePageTest, WithAnotherShareTypeEveryNavigationPasses) {
    open(0);
    // With share type 0 nothing is loading right after open(), and the redirect is neither
    // intercepted nor turned into a code; it loads like any other page.
    EXPECT_FALSE(page->webView()->isLoading());
    load(std::string(lab::MicroblogServiceFake::kRedirectUri) + "?code=abc");
    EXPECT_TRUE(recorder.codes.empty());
    EXPECT_TRUE(page->webView()->isLoading());
}

}  // namespace
}  // namespace explore_test
