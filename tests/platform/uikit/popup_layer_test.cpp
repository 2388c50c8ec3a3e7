#include "sample_screens.h"
#include "ui_test_support.h"

#include "DriverError.h"
#include "PopoverListView.h"
#include "PopoverListViewDataSource.h"
#include "PopoverListViewDelegate.h"
#include "Shell.h"
#include "TableViewCell.h"
#include "TapGestureRecognizer.h"

#include <gmock/gmock.h>

#include <sstream>

namespace ui::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// The dimming of the application's pop-ups: dark and half see-through.
const Color kDim{0.16, 0.17, 0.21, 0.5, {}};

// A pop-up as the application makes them: a view over the whole window in `colour` holding a panel
// with a title and a button "确定" that takes the pop-up off the window.
std::shared_ptr<View> makePopup(Window& window, std::shared_ptr<View> popup, std::optional<Color> colour) {
    popup->setBackgroundColor(std::move(colour));
    auto panel = std::make_shared<View>(Rect{15, 105, 290, 330});
    panel->setBackgroundColor(Color::whiteColor());
    popup->addSubview(panel);
    auto title = std::make_shared<Label>(Rect{0, 0, 290, 40});
    title->setText("签到送好礼");
    panel->addSubview(title);
    auto close = std::make_shared<Button>(Rect{10, 280, 270, 50});
    close->setTitle("确定", ControlState::Normal);
    std::weak_ptr<View> weak = popup;
    close->addTarget(ControlEvent::TouchUpInside, [weak](Control&) {
        if (auto shown = weak.lock()) {
            shown->removeFromSuperview();
        }
    });
    panel->addSubview(close);
    window.addSubview(popup);
    return popup;
}

std::shared_ptr<View> makePopup(Window& window, Rect frame, std::optional<Color> colour) {
    return makePopup(window, std::make_shared<View>(frame), std::move(colour));
}

// A pop-up that handles the touches on it itself, as the sign-in pop-up does: a touch beside its
// panel takes it off the window.
class TouchedPopup : public View {
public:
    using View::View;
    bool handlesTouches() const override { return true; }
    void touchesBegan(Point point) override {
        touched = point;
        if (!Rect{15, 105, 290, 330}.contains(point)) {
            removeFromSuperview();
        }
    }
    std::optional<Point> touched;
};

// The account list pushed over a first screen, so that its bar has a back button.
class PopupLayerTest : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        accounts = std::make_shared<AccountsScreen>(std::vector<std::string>{"13800000001", "13800000002"}, &log);
        auto nav = std::make_shared<NavigationController>(std::make_shared<RecordingScreen>("首页"));
        show(nav);
        nav->pushViewController(accounts, false);
        driver.settle();
    }
    std::string run(const std::string& script) {
        std::istringstream in(script);
        out.str("");
        shell.runScript(in);
        return out.str();
    }

    std::vector<std::string> log;
    std::shared_ptr<AccountsScreen> accounts;
    std::ostringstream out;
    Shell shell{out};
};

TEST_F(PopupLayerTest, ADimmedPopupIsPrintedAsABlockOfItsOwnAfterTheScreenUnderIt) {
    const std::string screen = driver.screen();
    makePopup(*window, window->bounds(), kDim);
    EXPECT_EQ(driver.screen(), screen +
                                   "+-- pop-up over the dimmed screen --\n"
                                   "| 签到送好礼\n"
                                   "| [确定]\n"
                                   "+----\n");
}

struct Refused {
    const char* name;
    const char* command;
    const char* message;
};

void PrintTo(const Refused& c, std::ostream* os) { *os << c.name; }

class PopupRefusalTest : public PopupLayerTest, public ::testing::WithParamInterface<Refused> {};

// What lies under the pop-up shows but does not take touches: every command on it says the pop-up
// covers it and changes nothing, until the pop-up's own button closes it.
TEST_P(PopupRefusalTest, TheScreenUnderAPopupIsOutOfReachUntilItCloses) {
    makePopup(*window, window->bounds(), kDim);
    std::string output = run(std::string(GetParam().command) + "\ntap 确定\n" + GetParam().command + "\n");
    EXPECT_THAT(output, HasSubstr(std::string("> ") + GetParam().command + "\n! " + GetParam().message + "\n"));
    EXPECT_EQ(output.find("! ", output.find("> tap 确定")), std::string::npos) << output;
}

INSTANTIATE_TEST_SUITE_P(
    Commands, PopupRefusalTest,
    ::testing::Values(
        Refused{"Row", "row 1", "cannot select a row: the pop-up \"签到送好礼\" (buttons: 确定) covers the screen"},
        Refused{"TapByText", "tap 13800000002", "\"13800000002\" is covered by the pop-up \"签到送好礼\" (buttons: 确定)"},
        Refused{"Back", "back", "cannot go back: the pop-up \"签到送好礼\" (buttons: 确定) covers the screen"},
        Refused{"Delete", "delete 0", "cannot delete a row: the pop-up \"签到送好礼\" (buttons: 确定) covers the screen"}),
    [](const ::testing::TestParamInfo<Refused>& info) { return std::string(info.param.name); });

TEST_F(PopupLayerTest, AViewOnThePopupIsFoundWhereTheScreenUnderItShowsTheSameText) {
    // Above the pop-up's button, so first in reading order.
    auto under = std::make_shared<Button>(Rect{20, 80, 100, 40});
    under->setTitle("确定", ControlState::Normal);
    under->addTarget(ControlEvent::TouchUpInside, [this](Control&) { log.push_back("under"); });
    accounts->view()->addSubview(under);
    auto popup = makePopup(*window, window->bounds(), kDim);
    driver.tap("确定");
    EXPECT_EQ(popup->superview(), nullptr);
    EXPECT_THAT(log, ::testing::Not(::testing::Contains("under")));
}

struct PopupCommand {
    const char* name;
    const char* command;
    // The line the shell answers with ("" for none) and whether the pop-up is gone after it.
    const char* answer;
    bool closes;
};

void PrintTo(const PopupCommand& c, std::ostream* os) { *os << c.name; }

class PopupButtonTest : public PopupLayerTest, public ::testing::WithParamInterface<PopupCommand> {};

// The buttons the shell names on a pop-up are pressed with "alert" as an alert's are; a tap outside
// it does nothing where its dimming takes no taps.
TEST_P(PopupButtonTest, TheShellReachesWhatItNamesOnAPopup) {
    auto popup = makePopup(*window, window->bounds(), kDim);
    std::string output = run(GetParam().command);
    std::string answer = GetParam().answer;
    if (answer.empty()) {
        EXPECT_EQ(output.find("\n! "), std::string::npos) << output;
    } else {
        EXPECT_THAT(output, HasSubstr("\n! " + answer + "\n"));
    }
    EXPECT_EQ(popup->superview() == nullptr, GetParam().closes) << output;
}

INSTANTIATE_TEST_SUITE_P(
    Commands, PopupButtonTest,
    ::testing::Values(
        PopupCommand{"AlertByTitle", "alert 确定", "", true},
        PopupCommand{"AlertByIndex", "alert 0", "", true},
        PopupCommand{"AlertOtherTitle", "alert 取消", "no button \"取消\" on the pop-up \"签到送好礼\" (buttons: 确定)", false},
        PopupCommand{"TapOutside", "tap outside",
                     "a tap outside the pop-up \"签到送好礼\" (buttons: 确定) does nothing", false}),
    [](const ::testing::TestParamInfo<PopupCommand>& info) { return std::string(info.param.name); });

// A list of accounts popped up over the screen, which a tap outside it cancels.
class AccountDropDown : public PopoverListViewDataSource, public PopoverListViewDelegate {
public:
    int popoverListViewNumberOfRowsInSection(PopoverListView&, int) override { return 2; }
    std::shared_ptr<TableViewCell> popoverListViewCellForIndexPath(PopoverListView&, IndexPath indexPath) override {
        auto cell = std::make_shared<TableViewCell>(TableViewCell::Style::Default, "Cell");
        cell->textLabel().setText("1330000000" + std::to_string(indexPath.row));
        return cell;
    }
    void popoverListViewDidSelectIndexPath(PopoverListView&, IndexPath indexPath) override {
        events.push_back("picked " + std::to_string(indexPath.row));
    }
    void popoverListViewCancel(PopoverListView&) override { events.push_back("cancelled"); }

    std::vector<std::string> events;
};

TEST_F(PopupLayerTest, AListThatATapOutsideCancelsSaysSoAndTheShellTapsOutside) {
    AccountDropDown dropDown;
    auto list = std::make_shared<PopoverListView>(Rect{25, 168, 270, 232});
    list->titleName().setText("请选择帐号");
    list->setDatasource(&dropDown);
    list->setDelegate(&dropDown);
    list->show();
    driver.settle();

    std::string output = run("back\nalert 取消\ntap outside\n");
    EXPECT_THAT(output, HasSubstr("> back\n! cannot go back: the pop-up \"请选择帐号\" (\"tap outside\" closes it) covers "
                                  "the screen\n"));
    EXPECT_THAT(output, HasSubstr("> alert 取消\n! no button \"取消\" on the pop-up \"请选择帐号\" (\"tap outside\" "
                                  "closes it)\n"));
    EXPECT_EQ(output.find("! ", output.find("> tap outside")), std::string::npos) << output;
    EXPECT_FALSE(list->isShown());
    EXPECT_THAT(dropDown.events, ElementsAre("cancelled"));
    EXPECT_THAT(output.substr(output.find("> tap outside")), ::testing::Not(HasSubstr("pop-up")));
}

// A pop-up whose dimming closes it on a tap: the tap lands beside the pop-up's panel.
TEST_F(PopupLayerTest, ATapOutsideLandsOnTheDimmingBesideThePanel) {
    auto popup = makePopup(*window, window->bounds(), kDim);
    std::optional<Point> landed;
    std::weak_ptr<View> weak = popup;
    popup->addGestureRecognizer(std::make_shared<TapGestureRecognizer>([&landed, weak](GestureRecognizer& tap) {
        landed = tap.locationInView(nullptr);
        if (auto shown = weak.lock()) {
            shown->removeFromSuperview();
        }
    }));
    std::string output = run("tap outside\n");
    EXPECT_EQ(output.find("! "), std::string::npos) << output;
    EXPECT_EQ(popup->superview(), nullptr);
    ASSERT_TRUE(landed.has_value());
    EXPECT_FALSE((Rect{15, 105, 290, 330}.contains(*landed)));
}

// A pop-up that handles touches itself is closed by "tap outside" too, which lands beside its panel,
// and says so while it shows.
TEST_F(PopupLayerTest, ATapOutsideTouchesAPopupThatHandlesTouchesItself) {
    auto popup = std::make_shared<TouchedPopup>(window->bounds());
    makePopup(*window, popup, kDim);
    std::string output = run("back\ntap outside\n");
    EXPECT_THAT(output, HasSubstr("> back\n! cannot go back: the pop-up \"签到送好礼\" (buttons: 确定; \"tap outside\" "
                                  "closes it) covers the screen\n"));
    EXPECT_EQ(output.find("! ", output.find("> tap outside")), std::string::npos) << output;
    EXPECT_EQ(popup->superview(), nullptr);
    ASSERT_TRUE(popup->touched.has_value());
    EXPECT_FALSE((Rect{15, 105, 290, 330}.contains(*popup->touched)));
}

struct Cover {
    const char* name;
    Rect frame;
    std::optional<Color> colour;
    bool dims;
};

void PrintTo(const Cover& c, std::ostream* os) { *os << c.name; }

class PopupCoverTest : public PopupLayerTest, public ::testing::WithParamInterface<Cover> {};

// Only a see-through cover of the whole window makes a pop-up of what lies on it; anything else
// added to the window is read with the screen.
TEST_P(PopupCoverTest, OnlyASeeThroughCoverOfTheWholeWindowDims) {
    makePopup(*window, GetParam().frame, GetParam().colour);
    EXPECT_EQ(driver.screen().find("+-- pop-up over the dimmed screen --") != std::string::npos, GetParam().dims);
    EXPECT_EQ(driver.exists("13800000001"), !GetParam().dims);
}

INSTANTIATE_TEST_SUITE_P(
    Covers, PopupCoverTest,
    ::testing::Values(Cover{"DimmedWindow", {0, 0, 320, 568}, kDim, true},
                      Cover{"DimmedBeyondTheWindow", {-10, -10, 340, 600}, Color::colorWithWhite(0, 0.5), true},
                      Cover{"DimmedPartOfTheWindow", {0, 64, 320, 504}, kDim, false},
                      Cover{"Clear", {0, 0, 320, 568}, Color::clearColor(), false},
                      Cover{"NoColour", {0, 0, 320, 568}, std::nullopt, false}),
    [](const ::testing::TestParamInfo<Cover>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace ui::testing
