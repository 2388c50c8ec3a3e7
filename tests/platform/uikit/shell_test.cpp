#include "sample_screens.h"
#include "ui_test_support.h"

#include "QuitSignals.h"
#include "Shell.h"

#include "ScrollView.h"
#include "ScrollViewDelegate.h"
#include "TableViewController.h"
#include "Timer.h"

#include <gmock/gmock.h>

#include <signal.h>

#include <algorithm>
#include <sstream>

namespace ui::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// How many times `part` stands in `text`.
std::size_t occurrences(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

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
    std::vector<std::string> positions;
    Shell shell{out, ShellHooks{[this](const std::optional<std::string>& ssid) { networks.push_back(ssid); },
                                [this](const std::optional<ShellHooks::Position>& position) {
                                    positions.push_back(position ? std::to_string(position->latitude) + "," +
                                                                       std::to_string(position->longitude)
                                                                 : "none");
                                }}};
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
    // 4294967297 is 1 once cut down to an int.
    std::string output = run("fly away\nrow x\nrow 4294967297\nrow 9\ntap 没有这个\nwait -1\nalert 确定\ntab 探索\n");
    EXPECT_THAT(output, HasSubstr("! unknown command \"fly\""));
    EXPECT_THAT(output, HasSubstr("! row needs N [SECTION] as numbers, not \"x\""));
    EXPECT_THAT(output, HasSubstr("! row needs N [SECTION] as numbers, not \"4294967297\""));
    EXPECT_THAT(output, HasSubstr("! section 0 has no row 9 (it has 2)"));
    EXPECT_THAT(output, HasSubstr("! no view shows \"没有这个\""));
    EXPECT_THAT(output, HasSubstr("! wait needs a number of seconds"));
    EXPECT_THAT(output, HasSubstr("! no alert, action sheet or pop-up is shown"));
    EXPECT_THAT(output, HasSubstr("! no tab bar on screen"));
    EXPECT_EQ(accounts->navigationController()->viewControllers().size(), 1u);
}

TEST_F(ShellTest, TypesIntoFieldsDeletesRowsAndHandsTheNetworkToTheHook) {
    std::string output = run("delete 0\ntap +添加帐号\ntype 手机号 = 139\ntype 00\nreturn\nssid Velantra\nssid none\n");
    EXPECT_THAT(output, HasSubstr("(swiped row 0 and pressed \"移除\")"));
    EXPECT_THAT(accounts->accounts, ElementsAre("13800000002"));
    EXPECT_EQ(accounts->form->field->text(), "13900");
    EXPECT_THAT(networks, ElementsAre(std::optional<std::string>("Velantra"), std::nullopt));
}

// A quit signal that comes while a long text is typed stops the typing at the driver's next piece,
// however long the input takes over each character, and no further command runs.
TEST_F(ShellTest, AQuitSignalStopsALongTextBeingTyped) {
    auto form = std::make_shared<RecordingScreen>("长文本");
    show(std::make_shared<NavigationController>(form));
    auto field = std::make_shared<TextField>(Rect{20, 20, 280, 31});
    field->setPlaceholder("内容");
    field->addTarget(ControlEvent::EditingChanged, [&field](Control&) {
        if (field->text().size() == 10) ::raise(SIGTERM);
    });
    form->view()->addSubview(field);
    driver.settle();

    QuitSignals signals;
    std::ostringstream printed;
    Shell signalled(printed);
    signalled.quitOnSignals(signals);
    std::istringstream in("type 内容 = " + std::string(3 * Driver::kTypingPiece, '1') + "\nscreen\n");
    signalled.runScript(in);
    EXPECT_EQ(signals.received(), SIGTERM);
    EXPECT_EQ(field->text(), std::string(Driver::kTypingPiece, '1'));
    EXPECT_THAT(printed.str(), ::testing::Not(HasSubstr("> screen")));
}

// Only a finite wait of no fewer than 0 seconds is taken; any other lets no time pass.
TEST_F(ShellTest, AWaitOfNoEndIsRefused) {
    QuitSignals signals;
    std::ostringstream printed;
    Shell signalled(printed);
    signalled.quitOnSignals(signals);
    // A wait of no end, were it taken, would end at this quit an hour on.
    auto quit = fnd::Timer::schedule(3600, false, [](fnd::Timer&) { ::raise(SIGTERM); });
    const double before = fnd::Clock::now();
    std::istringstream in("wait inf\nwait 1e9999\nwait infinity\nwait nan\nwait -1\nwait 0.5\n");
    signalled.runScript(in);
    quit->invalidate();
    EXPECT_EQ(occurrences(printed.str(), "! wait needs a number of seconds\n"), 5u) << printed.str();
    EXPECT_EQ(fnd::Clock::now(), before + 0.5);
    EXPECT_EQ(signals.received(), 0);
}

// A list that asks before it lets a row go: the deletion waits for the person's answer.
class AskingAccountsScreen : public AccountsScreen {
public:
    using AccountsScreen::AccountsScreen;
    void tableViewCommitEditingStyle(TableView&, TableViewCell::EditingStyle, IndexPath) override {
        std::make_shared<AlertView>("提示", "确定要删除该帐号吗？", nullptr, "取消", std::vector<std::string>{"确定"})->show();
    }
};

// "delete" says what the person did, not what the screen made of it: here the row stays while the
// screen asks.
TEST_F(ShellTest, DeleteSaysWhatWasPressedWhileTheScreenAsksFirst) {
    auto asking = std::make_shared<AskingAccountsScreen>(std::vector<std::string>{"13800000001"}, &log);
    show(std::make_shared<NavigationController>(asking));
    std::string output = run("delete 0\n");
    EXPECT_THAT(output, HasSubstr("> delete 0\n(swiped row 0 and pressed \"移除\")\n=== 我的时长卡 ===\n"));
    EXPECT_THAT(output, HasSubstr("  0) 13800000001 >\n"));
    EXPECT_THAT(output, HasSubstr("| 确定要删除该帐号吗？\n"));
    EXPECT_THAT(output, ::testing::Not(HasSubstr("deleted")));
}

// A screen of three pages side by side, and below them a list identified "endless" that loads more
// each time a swipe ends, for ever; at its second swipe a quit signal comes.
class ScrollingScreen : public RecordingScreen, public ScrollViewDelegate {
public:
    ScrollingScreen() : RecordingScreen("滚动") {}
    void viewDidLoad() override {
        pages = std::make_shared<ScrollView>(Rect{0, 0, 320, 100});
        pages->setPagingEnabled(true);
        pages->setContentSize({960, 100});
        view()->addSubview(pages);
        list = std::make_shared<ScrollView>(Rect{0, 120, 320, 300});
        list->setAccessibilityIdentifier("endless");
        list->setContentSize({320, 1000});
        list->setDelegate(this);
        view()->addSubview(list);
    }
    ~ScrollingScreen() override { list->setDelegate(nullptr); }
    void scrollViewWillBeginDragging(ScrollView&) override {
        if (++swipes == 2) ::raise(SIGTERM);
    }
    void scrollViewDidEndDragging(ScrollView& view, bool) override {
        view.setContentSize({320, view.contentSize().height + 300});
    }
    std::shared_ptr<ScrollView> pages;
    std::shared_ptr<ScrollView> list;
    int swipes = 0;
};

// A scroll of any number of pages ends on the last page there is; one on content without end ends
// at a quit signal, and no further command runs.
TEST_F(ShellTest, AScrollEndsWhereTheContentEndsOrAtAQuit) {
    auto scrolling = std::make_shared<ScrollingScreen>();
    show(std::make_shared<NavigationController>(scrolling));
    QuitSignals signals;
    std::ostringstream printed;
    Shell signalled(printed);
    signalled.quitOnSignals(signals);
    std::istringstream in("scroll 9223372036854775807\nscroll 1000 #endless\nscreen\n");
    signalled.runScript(in);
    EXPECT_EQ(scrolling->pages->contentOffset().x, 640);
    EXPECT_EQ(signals.received(), SIGTERM);
    EXPECT_EQ(scrolling->swipes, 2);
    EXPECT_THAT(printed.str(), ::testing::Not(HasSubstr("> screen")));
}

TEST_F(ShellTest, WithoutAWifiHookTheSsidCommandSaysSo) {
    std::ostringstream plainOut;
    Shell plain(plainOut);
    plain.execute("ssid Velantra");
    EXPECT_THAT(plainOut.str(), HasSubstr("! this program has no Wi-Fi layer"));
    plain.execute("position 30.66 104.06");
    EXPECT_THAT(plainOut.str(), HasSubstr("! this program has no location layer"));
}

// "position" moves the device or takes its position away; anything but two numbers of degrees
// within their ranges, or "none", is refused and reaches nothing.
TEST_F(ShellTest, PositionHandsTheDevicesPlaceToTheHook) {
    std::string output = run(
        "position 30.66 104.06\nposition -33.87 151.21\nposition none\nposition 91 0\nposition 0 -180.5\n"
        "position 30.66\nposition north east\nposition 30.66 104.06 0\nposition nan 0\nposition\nhelp\n");
    EXPECT_THAT(positions, ElementsAre("30.660000,104.060000", "-33.870000,151.210000", "none"));
    EXPECT_EQ(occurrences(output, "! position needs a latitude (-90 to 90) and a longitude (-180 to 180) in degrees, or none"),
              6u)
        << output;
    EXPECT_THAT(output, HasSubstr("! position needs a latitude and a longitude, or none"));
    EXPECT_THAT(output, HasSubstr("  position LAT LON | none   move the device to that latitude and longitude"));
}

// Texts from outside (here the names of a list's rows) reach the terminal with what it would act on
// shown as escapes, on the screen and in the lines the shell prints beside it: no control character
// but tab and line feed is ever written.
TEST_F(ShellTest, TextFromOutsideIsPrintedWithVisibleEscapes) {
    accounts->accounts = {"\x1b]0;pwned\x07" "138", "\xe2\x80\xae" "139\xc2\x9b" "2J"};
    accounts->table->reloadData();
    const std::string output = run("screen\ntap \x1b[2J\n");
    EXPECT_THAT(output, HasSubstr("  0) \\u001b]0;pwned\\u0007138 >\n  1) \\u202e139\\u009b2J >\n"));
    EXPECT_THAT(output, HasSubstr("> tap \\u001b[2J\n! no view shows \"\\u001b[2J\"\n"));
    EXPECT_EQ(std::count_if(output.begin(), output.end(),
                            [](char c) { return c != '\n' && static_cast<unsigned char>(c) < 0x20; }),
              0);
    EXPECT_EQ(output.find("\xc2\x9b"), std::string::npos);
}

// A list whose first two rows carry a detail button (i), as the hotspot list's rows do.
class DetailListScreen : public TableViewController {
public:
    explicit DetailListScreen(std::vector<std::string>* log) : log_(log) { setTitle("热点列表"); }
    int tableViewNumberOfRowsInSection(TableView&, int) override { return 3; }
    std::shared_ptr<TableViewCell> tableViewCellForRowAtIndexPath(TableView&, IndexPath indexPath) override {
        auto cell = std::make_shared<TableViewCell>(TableViewCell::Style::Subtitle, "Cell");
        cell->textLabel().setText(indexPath.row < 2 ? "热点" + std::to_string(indexPath.row) : "附近");
        if (indexPath.row < 2) {
            cell->setAccessoryType(TableViewCell::AccessoryType::DetailDisclosureButton);
        }
        return cell;
    }
    void tableViewDidSelectRowAtIndexPath(TableView&, IndexPath indexPath) override {
        log_->push_back("row " + std::to_string(indexPath.row));
    }
    void tableViewAccessoryButtonTappedForRowWithIndexPath(TableView&, IndexPath indexPath) override {
        log_->push_back("detail " + std::to_string(indexPath.row));
    }

private:
    std::vector<std::string>* log_;
};

// The detail button a row prints as "(i)" is tapped by "row N (i)", or by its mark (the first one
// in reading order, as for any text several views show).
TEST_F(UiTest, TheDetailButtonOfARowIsTappedByTheRowsNumber) {
    std::vector<std::string> log;
    auto list = std::make_shared<DetailListScreen>(&log);
    show(std::make_shared<NavigationController>(list));
    std::ostringstream out;
    Shell shell{out};
    std::istringstream script("row 1 (i)\nrow 2 (i)\nrow 0 0 (i)\ntap (i)\nrow 2\n");
    shell.runScript(script);
    EXPECT_THAT(out.str(), HasSubstr("  0) 热点0 (i) >\n"));
    EXPECT_THAT(out.str(), HasSubstr("> row 2 (i)\n! row 2 of section 0 has no detail button\n"));
    EXPECT_THAT(log, ElementsAre("detail 1", "detail 0", "detail 0", "row 2"));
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
