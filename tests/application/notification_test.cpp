/*
 * Drives the app with remote notifications, a share notification and opened URLs, and checks what
 * each leaves on screen. NotificationTest hands a user-info dictionary to the shared Application
 * and reads back the navigation controller that the root presents. Each test first launches to the
 * tabs, then advances the driver clock so the presentation can finish before it is inspected. A
 * parameterised suite checks which payload shapes open the message screen and that the others are
 * ignored without failing the run.
 */
#include "app_fixture.h"

#include "MainViewController.h"
#include "PushedNotificationViewController.h"
#include "ShareResultHandler.h"
#include "ShareViewController.h"
#include "WXApi.h"
#include "ZentravoAppDelegate.h"

#include "AlertView.h"
#include "Application.h"
#include "NavigationController.h"
#include "NotificationCenter.h"

namespace app_test {
namespace {

// Nests the given alert as payload["aps"]["alert"]; the alert can be a dictionary with a body or a
// plain string, and both forms are exercised below.
fnd::Value payload(fnd::Value alert) {
    return fnd::Value::dictionary({{"aps", fnd::Value::dictionary({{"alert", std::move(alert)}})}});
}

class NotificationTest : public AppTest {
protected:
    static void push(const fnd::Value& userInfo) { ui::Application::sharedApplication().receiveRemoteNotification(userInfo); }
    // Null when nothing is presented or the presented controller is not a navigation controller,
    // so callers assert on the result before they dereference it.
    ui::NavigationController* presented() {
        return dynamic_cast<ui::NavigationController*>(root().presentedViewController());
    }
};

TEST_F(NotificationTest, APushWithAMessageShowsTheMessageCentre) {
    launchToTabs();
    fnd::Value userInfo = payload(fnd::Value::dictionary({{"body", "今日免费上网"}}));
    // The url sits at the top level of the user info, beside "aps", not inside the alert.
    userInfo.set("url", "http://example.com/notice");
    push(userInfo);
    // Half a second of driver time lets the presentation finish before the presented controller is
    // read.
    driver.advance(0.5);
    ASSERT_NE(presented(), nullptr);
    EXPECT_EQ(presented()->modalTransitionStyle(), ui::ModalTransitionStyle::CoverVertical);
    auto* message = dynamic_cast<PushedNotificationViewController*>(presented()->topViewController());
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(message->title(), "消息中心");
    EXPECT_EQ(message->message(), "今日免费上网");
    EXPECT_EQ(message->url(), "http://example.com/notice");
    // The label on screen must carry the same body text as the stored message.
    EXPECT_EQ(message->messageLabel()->text(), "今日免费上网");
}

TEST_F(NotificationTest, APushWhileAScreenIsPresentedIsDropped) {
    launchToTabs();
    driver.tap("#share");
    driver.advance(0.5);
    ui::ViewController* share = root().presentedViewController();
    ASSERT_NE(share, nullptr);
    push(payload(fnd::Value::dictionary({{"body", "消息"}})));
    driver.advance(0.5);
    // Same pointer as before the push: the notification neither replaces the share screen nor
    // stacks a second presentation on it.
    EXPECT_EQ(root().presentedViewController(), share);
}

// One payload shape and whether it should open the message screen; name becomes the generated
// test's suffix.
struct PayloadCase {
    const char* name;
    fnd::Value userInfo;
    bool shown;
};

// Makes gtest print the case name in failure output instead of the raw bytes of the struct.
void PrintTo(const PayloadCase& c, std::ostream* os) { *os << c.name; }

class PayloadTest : public NotificationTest, public ::testing::WithParamInterface<PayloadCase> {};

TEST_P(PayloadTest, OnlyAPayloadWithAMessageOpensTheScreenAndNoneFails) {
    launchToTabs();
    push(GetParam().userInfo);
    driver.advance(0.5);
    // A case with shown false passes only if the push opened nothing and also raised no failure
    // along the way.
    EXPECT_EQ(presented() != nullptr, GetParam().shown);
}

// A plain string alert counts as a message and a missing url still shows the screen. A numeric
// body, a body-less alert, no aps key or a non-dictionary top level are all ignored.
INSTANTIATE_TEST_SUITE_P(
    Payloads, PayloadTest,
    ::testing::Values(PayloadCase{"NoAps", fnd::Value::dictionary({{"url", "http://example.com"}}), false},
                      PayloadCase{"NoBody", payload(fnd::Value::dictionary({{"title", "x"}})), false},
                      PayloadCase{"BodyNotText", payload(fnd::Value::dictionary({{"body", 5}})), false},
                      PayloadCase{"PlainTextAlert", payload(fnd::Value("你好")), true},
                      PayloadCase{"NoUrl", payload(fnd::Value::dictionary({{"body", "你好"}})), true},
                      PayloadCase{"NotADictionary", fnd::Value::array({fnd::Value("aps")}), false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(NotificationTest, APushInTheLaunchOptionsOpensTheMessageCentreAtStart) {
    // launch() is called directly because it accepts launch options, and here those options carry
    // the notification.
    store("version", kVersion);
    launch(fnd::Value::dictionary({{ui::Application::kLaunchOptionsRemoteNotificationKey,
                                    payload(fnd::Value::dictionary({{"body", "欢迎"}}))}}));
    driver.advance(0.5);
    ASSERT_NE(presented(), nullptr);
    auto* message = dynamic_cast<PushedNotificationViewController*>(presented()->topViewController());
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(message->message(), "欢迎");
    // Without a url in the user info, the screen's url is an empty optional rather than an empty
    // string.
    EXPECT_EQ(message->url(), std::nullopt);
}

TEST_F(NotificationTest, ACreditedShareIsAnnounced) {
    launchToTabs();
    // The alert is up as soon as the post returns, so no driver time is advanced before topPopup
    // is read.
    fnd::NotificationCenter::defaultCenter().post("shareSuccess");
    auto* alert = dynamic_cast<ui::AlertView*>(ui::Application::sharedApplication().topPopup());
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->title(), "提示");
    EXPECT_EQ(alert->message(), "内容已分享！");
    // Pressing the button dismisses the alert and leaves no popup behind.
    driver.pressAlertButton("确定");
    EXPECT_EQ(ui::Application::sharedApplication().topPopup(), nullptr);
}

TEST_F(NotificationTest, AnAddressNoPartTakesIsRefused) {
    launchToTabs();
    // handleOpenURL answers false for a scheme that no part of the app claims.
    EXPECT_FALSE(ui::Application::sharedApplication().handleOpenURL("unknown://nothing"));
}

TEST_F(NotificationTest, TheShareScreenSendsThroughTheApplicationsShareResultsAndWeChatsAnswerIsTaken) {
    launchToTabs();
    driver.tap("#share");
    driver.advance(0.5);
    auto* navigation = presented();
    ASSERT_NE(navigation, nullptr);
    auto* share = dynamic_cast<ShareViewController*>(navigation->topViewController());
    ASSERT_NE(share, nullptr);
    // The share screen reports its results to the delegate's shareResults object, which the steps
    // below drive directly.
    EXPECT_EQ(share->delegate(), delegate().shareResults());
    // Scene 1 is set before sending, so the final check shows that it survives the round trip.
    delegate().shareResults()->changeScene(1);
    // Registration must succeed before a send, and the registered identifier is also the scheme of
    // the answer URL below.
    ASSERT_TRUE(kits::WXApi::registerApp("wx3c5e7a9b1d2f4680"));
    delegate().shareResults()->sendTextContent("好东西");
    // The person sends in WeChat's sheet and WeChat answers the send it was handed; once taken, the
    // same answer again finds nothing awaited.
    driver.pressAlertButton("发送");
    driver.advance(0.1);
    // This replays an answer that was already delivered after the press, so nothing awaits it and
    // handleOpenURL reports false.
    EXPECT_FALSE(ui::Application::sharedApplication().handleOpenURL("wx3c5e7a9b1d2f4680://wechat/send?errCode=0",
                                                                    kits::WXApi::kSourceApplication));
    // The scene chosen before sending is unchanged after the answer is handled.
    EXPECT_EQ(delegate().shareResults()->scene(), 1);
}

}  // namespace
}  // namespace app_test
