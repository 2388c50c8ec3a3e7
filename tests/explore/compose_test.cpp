// The compose-and-send screen: the counting rule, the share button's limits, and the Tencent
// microblog road through the QQ glue's sign-in object.

#include "ShareTest.h"

#include "Application.h"
#include "BarButtonItem.h"
#include "Clock.h"
#include "KYShareViewController.h"
#include "Label.h"
#include "NavigationItem.h"
#include "ProgressHUD.h"
#include "Reachability.h"
#include "TextView.h"
#include "TencentOAuth.h"
#include "sdkCall.h"

namespace explore_test {
namespace {

// One text and the count that wordCount must give for it.
struct CountCase {
    const char* name;
    std::string text;
    int count;
};

// Lets gtest name a failing case by its name field rather than by printing the struct's bytes.
void PrintTo(const CountCase& c, std::ostream* out) { *out << c.name; }

class WordCountTest : public ::testing::TestWithParam<CountCase> {};

TEST_P(WordCountTest, CountsTwoNarrowUnitsOrOneWideUnitAsOne) {
    EXPECT_EQ(KYShareViewController::wordCount(GetParam().text), GetParam().count);
}

// Traced by the rule: "abc" is three narrow units, rounded up to 2. "中a" is one wide and one
// narrow unit, 2. Blanks alone give 0, but "a " still gives 1. 281 letters give 141, one over the
// 140 at which the share button test turns sharing off.
INSTANTIATE_TEST_SUITE_P(Texts, WordCountTest,
                         ::testing::Values(CountCase{"Empty", "", 0}, CountCase{"BlanksOnly", "  \t ", 0},
                                           CountCase{"TwoLetters", "ab", 1}, CountCase{"ThreeLetters", "abc", 2},
                                           CountCase{"ChineseAndLetter", "中a", 2}, CountCase{"LetterAndBlank", "a ", 1},
                                           CountCase{"Letters280", std::string(280, 'x'), 140},
                                           CountCase{"Letters281", std::string(281, 'x'), 141},
                                           CountCase{"Chinese", "分享到微博", 5}),
                         [](const ::testing::TestParamInfo<CountCase>& info) { return std::string(info.param.name); });

// Adds the compose screen, pushed on the share screen, with helpers to type, tap share and sign in
// to QQ.
class ComposeTest : public ShareTest {
protected:
    void TearDown() override {
        // The composer goes first, before the QQ sign-in is cleared and the share screen is
        // released.
        composer.reset();
        // The QQ glue's sign-in outlives the test.
        sdkCall::getinstance().oauth().logout(nullptr);
        ShareTest::TearDown();
    }
    // The composer of `type` pushed on the share screen.
    void openComposer(int type) {
        // The share screen must exist first, since the composer is pushed onto its navigation
        // controller.
        open();
        composer = std::make_shared<KYShareViewController>();
        composer->setShareType(type);
        composer->setTitle("分享");
        // Pushed without animation; settle then lets the push take effect before the test reads
        // the composer.
        navigation->pushViewController(composer, false);
        settle();
    }
    void type(const std::string& text) {
        // Replaces the whole text, so each call sets the full content rather than adding to it.
        composer->textView()->replaceAllText(text);
        settle();
    }
    void tapShare() {
        driver.tap("分享");
        settle();
    }
    // Signs in to QQ through the QQ app's sheet.
    void signInToQQ() {
        driver.tap("#bind");
        // Taps bind, then authorises on the QQ login sheet and closes the success alert.
        answerInApp("QQ登录", "授权");
        ASSERT_EQ(alertMessage(), "登录成功");
        driver.pressAlertButton("确定");
    }

    std::shared_ptr<KYShareViewController> composer;
};

TEST_F(ComposeTest, TheShareButtonFollowsTheLimit) {
    openComposer(KYShareViewController::TencentMicroblog);
    // A new composer starts with the share screen's own share text.
    EXPECT_EQ(composer->textView()->text(), ShareViewController::shareText());
    // 280 narrow letters count 140, which leaves 0 to type and keeps sharing on. 281 count 141, so
    // the label turns to the over-by-1 form and share goes off.
    type(std::string(280, 'a'));
    EXPECT_EQ(composer->countLabel()->text(), "还可以输入0字");
    EXPECT_TRUE(composer->isShareEnabled());
    type(std::string(281, 'a'));
    EXPECT_EQ(composer->countLabel()->text(), "已经超过1字");
    EXPECT_FALSE(composer->isShareEnabled());
    // Blanks only change nothing.
    type("   ");
    EXPECT_EQ(composer->countLabel()->text(), "已经超过1字");
    EXPECT_FALSE(composer->isShareEnabled());
}

TEST_F(ComposeTest, WithoutNetworkSharingOnlySaysSo) {
    openComposer(KYShareViewController::Weibo);
    // Set after the composer is shown and before the tap, so only the share step meets the missing
    // network.
    net::Reachability::setStatusOverride(net::Reachability::Status::NotReachable);
    tapShare();
    EXPECT_EQ(alertMessage(), "当前没有网络连接");
    driver.pressAlertButton("确定");
    // The share sent nothing to the microblog service.
    EXPECT_TRUE(microblog.https().requests().empty());
}

TEST_F(ComposeTest, ATencentMicroblogPostAfterSigningInIsRewardedWithChannelFour) {
    openComposer(KYShareViewController::TencentMicroblog);
    EXPECT_EQ(composer->stateLabel()->text(), "未登录");
    // Sharing before signing in asks for the authorisation instead.
    tapShare();
    answerInApp("QQ登录", "授权");
    // Closes the sign-in alert. Signing in alone sends no reward.
    driver.pressAlertButton("确定");
    EXPECT_EQ(composer->stateLabel()->text(), "已登录");
    EXPECT_TRUE(rewards().empty());

    tapShare();
    // The progress overlay is up right after the tap, and gone once the virtual clock moves 0.1 s
    // and the loop settles.
    ASSERT_NE(ui::ProgressHUD::HUDForView(*composer->view()), nullptr);
    fnd::Clock::advance(0.1);
    settle();
    EXPECT_EQ(ui::ProgressHUD::HUDForView(*composer->view()), nullptr);
    acknowledgeReward(1);
    // The Tencent microblog reward carries "4" in the request's ex.st field.
    EXPECT_EQ(rewards(), (std::vector<std::string>{"4"}));

    // An empty text sends nothing and shows no overlay.
    type("");
    tapShare();
    EXPECT_EQ(ui::ProgressHUD::HUDForView(*composer->view()), nullptr);
    fnd::Clock::advance(0.1);
    settle();
    // Still one reward: the empty send added none.
    EXPECT_EQ(rewards().size(), 1u);

    // Tapped while signed in, bind signs out instead.
    driver.tap("#bind");
    EXPECT_EQ(alertMessage(), "登出成功！");
    driver.pressAlertButton("确定");
    EXPECT_EQ(composer->stateLabel()->text(), "未登录");
}

TEST_F(ComposeTest, AQQZonePostIsRewardedWhenQQAnswers) {
    openComposer(KYShareViewController::QQZone);
    signInToQQ();
    tapShare();
    fnd::Clock::advance(0.1);
    settle();
    // A QZone share changes the SDK scene from the 0 set in SetUp to 1.
    EXPECT_EQ(sdkCall::getinstance().scene(), 1);
    // QQ's "send" answer brings the reward, with channel "5".
    answerInApp("QQ", "发送");
    acknowledgeReward(1);
    EXPECT_EQ(rewards(), (std::vector<std::string>{"5"}));
    // Logs out through the SDK and closes the alert that follows, once the loop has settled.
    sdkCall::getinstance().Logout();
    settle();
    driver.pressAlertButton("确定");
}

// While the QQ app's sheet asks for the authorisation, only QQ's own answer signs in: the same
// answer from another application, from an unknown one or under another scheme is passed over, and
// QQ's answer opened again once the sign-in has ended is too.
TEST_F(ComposeTest, OnlyQQsOwnAnswerToTheSignInItAwaitsSignsIn) {
    openComposer(KYShareViewController::QQZone);
    driver.tap("#bind");
    // One answer, tried with several senders and schemes; the right scheme is "tencent" followed
    // by the registered app id.
    const std::string answer = "://qzapp/auth?result=ok&access_token=t&openid=o&expires_in=7776000";
    const std::string scheme = "tencent" + kits::TencentOAuth::registeredAppId();
    ui::Application& application = ui::Application::sharedApplication();
    // The wrong source application, an empty source and a scheme with another app id are each
    // refused.
    EXPECT_FALSE(application.handleOpenURL(scheme + answer, "com.example.other"));
    EXPECT_FALSE(application.handleOpenURL(scheme + answer, ""));
    EXPECT_FALSE(application.handleOpenURL("tencent1" + answer, kits::TencentOAuth::kSourceApplication));
    settle();
    // None of the three refused answers signed in or changed the state label.
    EXPECT_FALSE(sdkCall::getinstance().oauth().isSessionValid());
    EXPECT_EQ(composer->stateLabel()->text(), "未登录");

    answerInApp("QQ登录", "授权");
    EXPECT_EQ(alertMessage(), "登录成功");
    driver.pressAlertButton("确定");
    // Once logout has ended the sign-in, QQ's own answer replayed is refused as well.
    sdkCall::getinstance().oauth().logout(nullptr);
    EXPECT_FALSE(application.handleOpenURL(scheme + answer, kits::TencentOAuth::kSourceApplication));
    settle();
    EXPECT_FALSE(sdkCall::getinstance().oauth().isSessionValid());
}

TEST_F(ComposeTest, ACancelledQQSignInFailsTheLogin) {
    openComposer(KYShareViewController::QQZone);
    driver.tap("#bind");
    // Cancelling on the QQ sheet gives the failure alert and leaves the state at not signed in.
    answerInApp("QQ登录", "取消");
    EXPECT_EQ(alertMessage(), "qq认证失败或当前网络无法连接");
    driver.pressAlertButton("确定");
    EXPECT_EQ(composer->stateLabel()->text(), "未登录");
}

}  // namespace
}  // namespace explore_test
