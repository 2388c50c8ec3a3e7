#include "StackTest.h"

#include "Bundle.h"
#include "FileManager.h"
#include "HelpViewController.h"
#include "WebView.h"

#include <string>

namespace screen_test {
namespace {

class HelpTest : public StackTest {
protected:
    void SetUp() override {
        StackTest::SetUp();
        script = fnd::FileManager::readFile(fnd::Bundle::main().pathForResource("qiehuan", "txt").value()).value();
        helpPage = "file://" + fnd::Bundle::main().pathForResource("help", "html").value();
    }
    void TearDown() override {
        screen.reset();
        StackTest::TearDown();
    }
    void open() {
        screen = std::make_shared<HelpViewController>();
        push(screen);
    }
    ui::WebView& web() { return *screen->webView(); }

    std::string script;
    std::string helpPage;
    std::shared_ptr<HelpViewController> screen;
};

TEST_F(HelpTest, TheHelpPageLoadsUnscaledAndItsScriptRunsOnceAfterTheLoad) {
    open();
    EXPECT_EQ(screen->title(), "帮助");
    EXPECT_EQ(web().pageURL(), helpPage);
    EXPECT_EQ(web().pageTitle(), "帮助");
    EXPECT_FALSE(web().scalesPageToFit());
    EXPECT_EQ(screen->webviewStacks(), 0);
    EXPECT_EQ(web().evaluatedScripts(), std::vector<std::string>{script});
    EXPECT_FALSE(script.empty());
}

TEST_F(HelpTest, AClickedLinkOpensScaledToFitWithoutTheScript) {
    open();
    const auto links = web().links();
    ASSERT_FALSE(links.empty());
    web().clickLink(links.back().url);
    settle();
    EXPECT_TRUE(web().scalesPageToFit());
    EXPECT_EQ(screen->webviewStacks(), 1);
    EXPECT_EQ(web().pageURL(), helpPage);
    EXPECT_EQ(web().evaluatedScripts().size(), 1u);

    // A step back shows the help page again, unscaled, and it gets its script again.
    screen->cancel();
    settle();
    EXPECT_FALSE(web().scalesPageToFit());
    EXPECT_EQ(screen->webviewStacks(), 0);
    EXPECT_EQ(web().pageURL(), helpPage);
    EXPECT_EQ(web().evaluatedScripts(), (std::vector<std::string>{script, script}));
}

TEST_F(HelpTest, ASecondCountedLoadBeforeTheFirstFinishesKeepsTheScriptFromRunning) {
    screen = std::make_shared<HelpViewController>();
    screen->view();
    ASSERT_TRUE(web().isLoading());
    web().loadHTMLString("<html><body>frame</body></html>", helpPage);
    push(screen);
    EXPECT_EQ(screen->webviewStacks(), 1);
    EXPECT_TRUE(web().evaluatedScripts().empty());
}

// The screen loads a clicked link itself, as a load of its own; a link of a page off the network
// still reads no local page that way.
TEST_F(HelpTest, APageOffTheNetworkCannotOpenALocalPageThroughTheScreen) {
    open();
    web().loadRequest(fnd::URLRequest("http://help.example/more.html"));
    ASSERT_TRUE(web().finishLoading("<a href=\"" + helpPage + "\">帮助</a>"));
    settle();
    web().clickLink(helpPage);
    settle();
    EXPECT_FALSE(web().isLoading());
    EXPECT_EQ(web().pageURL(), "http://help.example/more.html");
}

// The shell shows the help page as a person reads it: below the bar it lies under, its text, then
// its links.
TEST_F(HelpTest, TheScreenShowsTheHelpPagesText) {
    open();
    const std::string screen = driver.screen();
    EXPECT_EQ(screen.rfind("=== [返回] 帮助 ===\n<web " + helpPage + " \"帮助\">\n  Skarvent WiFi 使用帮助\n"
                           "  1、如何连接Velantra热点？\n",
                           0),
              0u)
        << screen;
    EXPECT_NE(screen.find("返回顶部\n  -> 返回顶部\n"), std::string::npos) << screen;
}

TEST_F(HelpTest, TheBackButtonPopsTheScreen) {
    open();
    driver.goBack();
    EXPECT_EQ(navigation->viewControllers().size(), 1u);
}

}  // namespace
}  // namespace screen_test
