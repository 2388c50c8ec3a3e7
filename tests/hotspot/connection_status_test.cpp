/*
 * Tests of the connection screen's status strip, fed directly through the screen's status-message,
 * status-view and login-state callbacks while the fake clock is advanced by hand. A success text
 * schedules the strip to close six seconds later: the label and strip fade to zero, the icon
 * clears, and the container moves up by the strip's height less one. A different later text
 * reopens it and cancels that close, as the dial button does. Status codes pick the strip's colour
 * and icon.
 */
#include "screen_fixture.h"

#include "ActivityIndicatorView.h"
#include "Clock.h"
#include "VelantraWifi.h"
#include "ZentravoViewController.h"

namespace screen_test {
namespace {

class StatusStripTest : public ConnectionTest {
protected:
    void SetUp() override {
        ConnectionTest::SetUp();
        // On the hotspot without a login the watch's ticks send no texts of their own before the
        // tenth, whose probe is answered by the gateway's portal page.
        open();
        settle();
        // Advancing by the animation duration finishes the opening animation, so each test starts
        // with the label at alpha 1.
        fnd::Clock::advance(ZentravoViewController::kStatusAnimationDuration);
    }

    void say(const std::string& text) {
        screen().velantraWifiDidChangeStatusMessage(text);
        // Settles after each text so the strip's changes have applied before any check.
        settle();
    }
    double labelAlpha() { return screen().statusLabel()->alpha(); }
    std::string icon() {
        const auto& image = screen().statusImage()->image();
        // Empty when no image is shown.
        return image ? image->name() : std::string();
    }
};

TEST_F(StatusStripTest, ABusyTextTurnsTheSpinnerOnAndAnyOtherTextOff) {
    say("正在查找网络认证入口...");
    EXPECT_TRUE(screen().indicatorView()->isAnimating());
    EXPECT_FALSE(screen().indicatorView()->isHidden());
    say("连接失败(30102)");
    EXPECT_FALSE(screen().indicatorView()->isAnimating());
    EXPECT_TRUE(screen().indicatorView()->isHidden());
}

TEST_F(StatusStripTest, ASuccessTextClosesTheStripSixSecondsLaterAndANewTextOpensIt) {
    ASSERT_EQ(labelAlpha(), 1);
    const double openY = screen().containerView()->frame().y();
    // The closed strip leaves one point showing, so the container moves up by the strip's height
    // minus one.
    const double shift = screen().statuesView()->frame().height() - 1;
    say("您已成功断开网络");
    fnd::Clock::advance(5);
    // At five seconds the close has not run yet; at six it has.
    EXPECT_EQ(labelAlpha(), 1);
    fnd::Clock::advance(1);
    EXPECT_EQ(labelAlpha(), 0);
    EXPECT_EQ(screen().statuesView()->alpha(), 0);
    EXPECT_EQ(icon(), "");
    EXPECT_EQ(screen().containerView()->frame().y(), openY - shift);

    say("正在查找网络认证入口...");
    // A new text reopens the strip: the container moves back at once, and the label starts at 0.8
    // and reaches 1 once the animation ends.
    EXPECT_EQ(labelAlpha(), 0.8);
    EXPECT_EQ(screen().containerView()->frame().y(), openY);
    fnd::Clock::advance(ZentravoViewController::kStatusAnimationDuration);
    EXPECT_EQ(labelAlpha(), 1);
}

TEST_F(StatusStripTest, TheSameTextOnAClosedStripShowsWithoutOpeningIt) {
    say("您已成功断开网络");
    fnd::Clock::advance(6);
    ASSERT_EQ(labelAlpha(), 0);
    say("您已成功断开网络");
    // The repeated text updates the label's text but leaves it at alpha 0.
    EXPECT_EQ(labelAlpha(), 0);
    EXPECT_EQ(screen().statusLabel()->text(), "您已成功断开网络");
}

// The close six seconds after a success text closed whatever the strip showed by then: a login
// refused two seconds after a logoff left a blank strip (and the same failure text again then did
// not open it). Another success text closes the strip six seconds after itself; the same one again
// leaves the first one's close.
TEST_F(StatusStripTest, ATextAfterASuccessTextKeepsTheStripOpenPastThatTextsClose) {
    for (const char* later : {"国际漫游热点连接失败", "正在断开网络，请稍候...", "您已连接到合作伙伴Harbour-WiFi的WiFi，请点击上网!"}) {
        SCOPED_TRACE(later);
        say("您已成功断开网络");
        fnd::Clock::advance(2);
        say(later);
        fnd::Clock::advance(10);
        EXPECT_EQ(labelAlpha(), 1);
        EXPECT_EQ(screen().statusLabel()->text(), later);
    }
    // The second success text comes at t=2 and moves the close to t=8, so the strip is still open
    // at t=7 and closed at t=8.
    say("您已成功断开网络");
    fnd::Clock::advance(2);
    say("您已成功连接网络");
    fnd::Clock::advance(5);
    EXPECT_EQ(labelAlpha(), 1);
    fnd::Clock::advance(1);
    EXPECT_EQ(labelAlpha(), 0);

    say("国际漫游热点连接失败");
    fnd::Clock::advance(ZentravoViewController::kStatusAnimationDuration);
    // A repeat of the same success text three seconds later keeps the first text's close, so the
    // strip closes six seconds after the first one.
    say("您已成功连接网络");
    fnd::Clock::advance(3);
    say("您已成功连接网络");
    fnd::Clock::advance(3);
    EXPECT_EQ(labelAlpha(), 0);
}

TEST_F(StatusStripTest, TheDialButtonCancelsAPendingClose) {
    say("您已成功连接网络");
    fnd::Clock::advance(1);
    // The dial button cancels the close scheduled one second earlier, so the strip is still open
    // at seven seconds.
    screen().DailClicked();
    fnd::Clock::advance(6);
    EXPECT_EQ(labelAlpha(), 1);
}

TEST_F(StatusStripTest, EachLookColoursTheStripAndShowsItsIcon) {
    struct Look {
        int code;
        ui::Color strip;
        std::string icon;
    };
    for (const Look& look : {Look{VelantraWifi::kStatusBusy, ui::Color::rgb(197, 222, 186), ""},
                             Look{VelantraWifi::kStatusSuccess, ui::Color::rgb(197, 222, 186), "chenggong.png"},
                             Look{VelantraWifi::kStatusFailure, ui::Color::rgb(254, 217, 180), "shibai.png"},
                             Look{7, ui::Color::rgb(254, 217, 180), "shibai.png"}}) {
        SCOPED_TRACE(look.code);
        // Each look is preceded by the busy look, so its icon is not already showing; a look whose
        // icon already shows changes nothing.
        screen().velantraWifiDidChangeStatusView(VelantraWifi::kStatusBusy);
        screen().velantraWifiDidChangeStatusView(look.code);
        EXPECT_EQ(screen().statuesView()->backgroundColor(), look.strip);
        EXPECT_EQ(icon(), look.icon);
    }
}

TEST_F(StatusStripTest, ALookWhoseIconAlreadyShowsChangesNothing) {
    screen().velantraWifiDidChangeStatusView(VelantraWifi::kStatusSuccess);
    screen().statuesView()->setBackgroundColor(ui::Color::blackColor());
    screen().velantraWifiDidChangeStatusView(VelantraWifi::kStatusSuccess);
    EXPECT_EQ(screen().statuesView()->backgroundColor(), ui::Color::blackColor());
}

TEST_F(StatusStripTest, AnOfflineReportWithNoLoginUpChangesNothing) {
    say("已连接Velantra热点，请“点击上网”。");
    // No login is up, so the offline report leaves the last text in place.
    screen().velantraWifiDidLoginStateChanged(VelantraWifi::kLoginOffline);
    settle();
    EXPECT_EQ(screen().statusLabel()->text(), "已连接Velantra热点，请“点击上网”。");
}

}  // namespace
}  // namespace screen_test
