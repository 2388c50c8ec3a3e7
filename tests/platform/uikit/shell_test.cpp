#include "sample_screens.h"
#include "ui_test_support.h"

#include "Shell.h"

#include "Timer.h"

#include <gmock/gmock.h>

#include <sstream>

namespace ui::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

class ShellTest : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        accounts = std::make_shared<AccountsScreen>(std::vector<std::string>{"13800000001", "13800000002"}, &log);
        show(std::make_shared<NavigationController>(accounts));
    }
    std::string run(const std::string& script) {
        std::istringstream in(script);
        out.str("");
        EXPECT_EQ(shell.runScript(in), 0);
        return out.str();
    }
    std::vector<std::string> log;
    std::shared_ptr<AccountsScreen> accounts;
    std::ostringstream out;
    std::vector<std::optional<std::string>> networks;
    Shell shell{out, ShellHooks{[this](const std::optional<std::string>& ssid) { networks.push_back(ssid); }}};
};

TEST_F(ShellTest, AScriptEchoesEachCommandAndPrintsTheScreenAfterIt) {
    std::string output = run("# a comment\n\nrow 1\nback\nquit\nrow 0\n");
    EXPECT_THAT(output, HasSubstr("=== 我的时长卡 ===\n-- §0 帐号 --\n  0) 13800000001 >\n"));
    EXPECT_THAT(output, HasSubstr("> row 1\n=== [< 我的时长卡] 13800000002 ===\n"));
    EXPECT_THAT(output, HasSubstr("> back\n=== 我的时长卡 ===\n"));
    EXPECT_THAT(output, HasSubstr("> quit\n"));
    EXPECT_THAT(output, ::testing::Not(HasSubstr("> row 0")));  // nothing runs after quit
}

TEST_F(ShellTest, BadCommandsSayWhyAndChangeNothing) {
    std::string output = run("fly away\nrow x\nrow 9\ntap 没有这个\nwait -1\nalert 确定\ntab 探索\n");
    EXPECT_THAT(output, HasSubstr("! unknown command \"fly\""));
    EXPECT_THAT(output, HasSubstr("! row needs N [SECTION] as numbers"));
    EXPECT_THAT(output, HasSubstr("! section 0 has no row 9 (it has 2)"));
    EXPECT_THAT(output, HasSubstr("! no view shows \"没有这个\""));
    EXPECT_THAT(output, HasSubstr("! wait needs a number of seconds"));
    EXPECT_THAT(output, HasSubstr("! no alert or action sheet is shown"));
    EXPECT_THAT(output, HasSubstr("! no tab bar on screen"));
    EXPECT_EQ(accounts->navigationController()->viewControllers().size(), 1u);
}

TEST_F(ShellTest, TypesIntoFieldsDeletesRowsAndHandsTheNetworkToTheHook) {
    std::string output = run("delete 0\ntap +添加帐号\ntype 手机号 = 139\ntype 00\nreturn\nssid Velantra\nssid none\n");
    EXPECT_THAT(output, HasSubstr("(deleted with \"移除\")"));
    EXPECT_THAT(accounts->accounts, ElementsAre("13800000002"));
    EXPECT_EQ(accounts->form->field->text(), "13900");
    EXPECT_THAT(networks, ElementsAre(std::optional<std::string>("Velantra"), std::nullopt));
}

TEST_F(ShellTest, WithoutAWifiHookTheSsidCommandSaysSo) {
    std::ostringstream plainOut;
    Shell plain(plainOut);
    plain.execute("ssid Velantra");
    EXPECT_THAT(plainOut.str(), HasSubstr("! this program has no Wi-Fi layer"));
}

// A screen whose buttons start view animations: "下一页" moves a marker for 0.2 s and, once it
// arrives, shows the next page (as a paged view's tabs do); "闪烁" blinks for ever, each blink
// starting the next.
class AnimatedScreen : public RecordingScreen {
public:
    AnimatedScreen() : RecordingScreen("动画") {}
    void viewDidLoad() override {
        page = std::make_shared<Label>(Rect{20, 20, 280, 24});
        page->setText("第1页");
        view()->addSubview(page);
        marker = std::make_shared<View>(Rect{20, 50, 40, 2});
        view()->addSubview(marker);
        addButton("下一页", 60, [this] {
            View::animate(0.2, [this] { marker->setFrame({80, 50, 40, 2}); }, [this](bool) { page->setText("第2页"); });
        });
        addButton("闪烁", 110, [this] { blink(); });
    }
    void blink() {
        View::animate(0.4, [this] { marker->setAlpha(marker->alpha() > 0.5 ? 0.2 : 1); }, [this](bool) {
            if (blinking) {
                blink();
            }
        });
    }
    std::shared_ptr<Label> page;
    std::shared_ptr<View> marker;
    bool blinking = true;

private:
    void addButton(const std::string& title, double y, std::function<void()> action) {
        auto button = std::make_shared<Button>(Rect{20, y, 120, 40});
        button->setTitle(title, ControlState::Normal);
        button->addTarget(ControlEvent::TouchUpInside, [action = std::move(action)](Control&) { action(); });
        view()->addSubview(button);
    }
};

class ShellAnimationTest : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        screen = std::make_shared<AnimatedScreen>();
        show(screen);
    }
    // The last blink ends before the screen goes, so that no completion of it is left for later.
    void TearDown() override {
        screen->blinking = false;
        driver.finishAnimations(1);
        UiTest::TearDown();
    }
    std::string run(const std::string& script) {
        std::istringstream in(script);
        out.str("");
        EXPECT_EQ(shell.runScript(in), 0);
        return out.str();
    }
    std::shared_ptr<AnimatedScreen> screen;
    std::ostringstream out;
    Shell shell{out};
};

TEST_F(ShellAnimationTest, TheScreenAfterACommandIsTheOneAtRestOnceItsAnimationsEnded) {
    std::string output = run("tap 下一页\n");
    EXPECT_THAT(output, HasSubstr("> tap 下一页\n第2页\n"));
    EXPECT_NEAR(fnd::Clock::now(), kStart + 0.2, 1e-6);
}

TEST_F(ShellAnimationTest, EndlessAnimationsHoldACommandForASecondAtMostAndAWaitForItsOwnTime) {
    std::string output = run("tap 闪烁\nwait 0.1\ntap 下一页\n");
    EXPECT_THAT(output, HasSubstr("> tap 下一页\n第2页\n"));
    // A second after each tap, and the wait's own tenth between them.
    EXPECT_NEAR(fnd::Clock::now(), kStart + 2.1, 1e-6);
}


// A screen that moves on by itself as a launch with a splash picture does: after four seconds the
// picture gives way to the home page, which asks for its items once it has been drawn; they arrive
// two seconds later.
class SplashScreen : public RecordingScreen {
public:
    SplashScreen() : RecordingScreen("启动") {}
    void viewDidLoad() override {
        page = std::make_shared<Label>(Rect{20, 20, 280, 24});
        page->setText("广告");
        view()->addSubview(page);
        splash = fnd::Timer::schedule(4, false, [this](fnd::Timer&) {
            page->setText("首页");
            Application::sharedApplication().performAfterScreenUpdate(weak_from_this(), [this] {
                items = fnd::Timer::schedule(2, false, [this](fnd::Timer&) { page->setText("首页 四项"); });
            });
        });
    }
    ~SplashScreen() override {
        splash->invalidate();
        if (items) {
            items->invalidate();
        }
    }
    std::shared_ptr<Label> page;
    std::shared_ptr<fnd::Timer> splash;
    std::shared_ptr<fnd::Timer> items;
};

struct WaitCase {
    const char* name;
    const char* script;
    const char* shown;  // the screen after the last wait
};

void PrintTo(const WaitCase& c, std::ostream* os) { *os << c.name; }

class ShellWaitTest : public UiTest, public ::testing::WithParamInterface<WaitCase> {};

// Whatever falls due within a wait happens within it, also what the screen's drawing sets off and
// what that in turn makes due, however the time is cut into waits.
TEST_P(ShellWaitTest, AWaitLetsEverythingDueWithinItHappen) {
    show(std::make_shared<SplashScreen>());
    std::ostringstream out;
    Shell shell{out};
    std::istringstream in(GetParam().script);
    shell.runScript(in);
    std::string output = out.str();
    std::string last = output.substr(output.rfind("> "));
    EXPECT_THAT(last, HasSubstr(std::string("\n") + GetParam().shown + "\n"));
}

INSTANTIATE_TEST_SUITE_P(Waits, ShellWaitTest,
                         ::testing::Values(WaitCase{"OneLongWait", "wait 12\n", "首页 四项"},
                                           WaitCase{"TwoShortWaits", "wait 5\nwait 5\n", "首页 四项"},
                                           WaitCase{"UpToTheItems", "wait 6.1\n", "首页 四项"},
                                           WaitCase{"PastTheSplashOnly", "wait 5\n", "首页"}),
                         [](const ::testing::TestParamInfo<WaitCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace ui::testing
