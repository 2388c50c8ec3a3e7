/*
 * Checks the shared Application singleton from outside. RecordingDelegate turns each delegate
 * callback into one line of text, so a test can compare the whole order of callbacks at once. The
 * ApplicationTest fixture attaches that delegate to the singleton once the base UiTest setup has
 * run. The tests drive the life cycle, local and remote notifications, URL opening and after-draw
 * work through the application's public calls. They let time pass and draw the screen through the
 * base fixture's driver.
 */
#include "ui_test_support.h"

#include "ApplicationDelegate.h"
#include "LocalNotification.h"

#include "NotificationCenter.h"
#include "Value.h"

#include <gmock/gmock.h>

namespace ui::testing {
namespace {

using ::testing::ElementsAre;

// Records every callback as one string in log, in the order the callbacks arrive. The two
// callbacks that answer return true, so launching and opening a URL are both accepted.
class RecordingDelegate : public ApplicationDelegate {
public:
    bool applicationDidFinishLaunchingWithOptions(Application&, const fnd::Value& options) override {
        log.push_back("launch " + options.description());
        return true;
    }
    void applicationDidBecomeActive(Application&) override { log.push_back("active"); }
    void applicationWillResignActive(Application&) override { log.push_back("resign"); }
    void applicationDidEnterBackground(Application&) override { log.push_back("background"); }
    void applicationWillEnterForeground(Application&) override { log.push_back("foreground"); }
    void applicationWillTerminate(Application&) override { log.push_back("terminate"); }
    void applicationDidReceiveLocalNotification(Application&, const LocalNotification& n) override {
        log.push_back("local " + n.alertBody());
    }
    void applicationDidReceiveRemoteNotification(Application&, const fnd::Value& info) override {
        // Reads the body at aps.alert.body of the payload. The remote-notification test builds
        // exactly that nesting, and a payload without it is never sent here.
        log.push_back("remote " + info["aps"]["alert"]["body"].stringValue());
    }
    void applicationDidRegisterForRemoteNotificationsWithDeviceToken(Application&,
                                                                     const std::vector<std::uint8_t>& token) override {
        // Only the token's length is logged. The push test expects 32 bytes once the driver has
        // settled.
        log.push_back("token " + std::to_string(token.size()));
    }
    bool applicationOpenURL(Application&, const std::string& url, const std::string& source,
                            const fnd::Value&) override {
        log.push_back("open " + url + " from " + source);
        return true;
    }
    std::vector<std::string> log;
};

class ApplicationTest : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        // Attached after UiTest::SetUp, so the delegate is in place before any test body calls
        // launch.
        app.setDelegate(&delegate);
    }
    // Builds a notification that falls due `after` seconds past the current clock. It always
    // carries badge number 1, which the background test reads back as the icon badge.
    LocalNotification reminder(double after, const std::string& body) {
        LocalNotification n;
        n.setFireDate(fnd::Clock::now() + after);
        n.setAlertBody(body);
        n.setApplicationIconBadgeNumber(1);
        return n;
    }
    // A reference to the process-wide singleton, so every test acts on the same application
    // object.
    Application& app = Application::sharedApplication();
    RecordingDelegate delegate;
};

TEST_F(ApplicationTest, TheLifeCycleCallsTheDelegateAndPostsTheNotifications) {
    std::vector<std::string> posted;
    auto& center = fnd::NotificationCenter::defaultCenter();
    // Observers are added only for these three names, so the foreground and termination steps add
    // nothing to posted.
    for (const char* name : {Application::kDidBecomeActiveNotification, Application::kWillResignActiveNotification,
                             Application::kDidEnterBackgroundNotification}) {
        // The lambda holds posted by reference. Removing the observer at the end keeps the center
        // from calling it once this test's locals are gone.
        center.addObserver(this, name, nullptr, [&](const fnd::Notification& n) { posted.push_back(n.name); });
    }
    app.launch(fnd::Value::dictionary({{Application::kLaunchOptionsURLKey, "tivorowifiAlipay://x"}}));
    app.resignActive();
    // The second call finds the application already inactive. It is expected to add no second
    // resign callback or notification.
    app.resignActive();
    // Entering the background from the inactive state logs only background, with no further
    // resign.
    app.enterBackground();
    app.enterForeground();
    app.terminate();
    // Foreground is followed by active again, and terminate from the active state resigns first.
    // Launch, active, resign, background, foreground, active, resign, terminate.
    EXPECT_THAT(delegate.log, ElementsAre(R"(launch {"UIApplicationLaunchOptionsURLKey":"tivorowifiAlipay://x"})", "active",
                                          "resign", "background", "foreground", "active", "resign", "terminate"));
    // Five posts: the active/resign pair twice, with one background between the pairs.
    EXPECT_THAT(posted, ElementsAre(Application::kDidBecomeActiveNotification, Application::kWillResignActiveNotification,
                                    Application::kDidEnterBackgroundNotification,
                                    Application::kDidBecomeActiveNotification, Application::kWillResignActiveNotification));
    center.removeObserver(this);
}

TEST_F(ApplicationTest, LocalNotificationsArriveOnTheClockUnlessCancelled) {
    app.launch();
    // Launching logs its own line and an active line. Clearing the log leaves only what the
    // notifications add.
    delegate.log.clear();
    app.scheduleLocalNotification(reminder(1800, "即将到期"));
    app.scheduleLocalNotification(reminder(60, "一分钟"));
    EXPECT_EQ(app.scheduledLocalNotifications().size(), 2u);

    // At 59.9 seconds the 60-second reminder is not yet due. The remaining 0.1 seconds bring the
    // clock to its fire date, and it is delivered then.
    driver.advance(59.9);
    EXPECT_TRUE(delegate.log.empty());
    driver.advance(0.1);
    EXPECT_THAT(delegate.log, ElementsAre("local 一分钟"));
    // The delivered reminder leaves the schedule, and only the 1800-second one remains.
    EXPECT_EQ(app.scheduledLocalNotifications().size(), 1u);

    // Cancelling everything drops the 1800-second reminder, so an hour of clock brings no new
    // line. The reminder already delivered stays in the delivered list.
    app.cancelAllLocalNotifications();
    driver.advance(3600);
    EXPECT_THAT(delegate.log, ElementsAre("local 一分钟"));
    EXPECT_EQ(app.deliveredLocalNotifications().size(), 1u);
}

TEST_F(ApplicationTest, ACancelledNotificationStaysQuietAndOneDueInTheBackgroundSetsTheBadge) {
    app.launch();
    delegate.log.clear();
    LocalNotification first = reminder(10, "甲");
    app.scheduleLocalNotification(first);
    app.scheduleLocalNotification(reminder(20, "乙"));
    // Cancelling with the same object that was scheduled removes the 10-second reminder. Only the
    // 20-second one is still pending.
    app.cancelLocalNotification(first);
    // Entering the background from the active state logs resign, then background.
    app.enterBackground();
    // After 30 seconds the 20-second reminder falls due in the background. It is not passed to the
    // delegate, so there is no local line, but it lands in the delivered list. It also sets the
    // badge from its badge number 1.
    driver.advance(30);
    EXPECT_THAT(delegate.log, ElementsAre("resign", "background"));
    ASSERT_EQ(app.deliveredLocalNotifications().size(), 1u);
    EXPECT_EQ(app.deliveredLocalNotifications().front().alertBody(), "乙");
    EXPECT_EQ(app.applicationIconBadgeNumber(), 1);
}

TEST_F(ApplicationTest, PushesTokensAndOpenedAddressesReachTheDelegate) {
    app.launch();
    delegate.log.clear();
    // The three flags are combined with |. The enabled set is expected to read as 7 at once,
    // before the token arrives.
    app.registerForRemoteNotificationTypes(Application::Badge | Application::Sound | Application::Alert);
    EXPECT_EQ(app.enabledRemoteNotificationTypes(), 7u);
    // Settling lets the registration finish, so the token line comes first in the log.
    driver.settle();
    app.receiveRemoteNotification(
        fnd::Value::dictionary({{"aps", fnd::Value::dictionary({{"alert", fnd::Value::dictionary({{"body", "新消息"}})}})}}));
    // handleOpenURL passes the URL and the source application to the delegate and returns the
    // delegate's true.
    EXPECT_TRUE(app.handleOpenURL("tivorowifiAlipay://safepay?x=1", "com.alipay.iphoneclient"));
    EXPECT_THAT(delegate.log, ElementsAre("token 32", "remote 新消息",
                                          "open tivorowifiAlipay://safepay?x=1 from com.alipay.iphoneclient"));
}

TEST_F(ApplicationTest, OpeningAnAddressIsRecordedAndAnsweredBySchemeNames) {
    // A telephone URL opens with the default schemes, and so does an uppercase HTTP scheme, so
    // scheme matching ignores case.
    EXPECT_TRUE(app.openURL("tel:10086"));
    EXPECT_TRUE(app.openURL("HTTP://example.com"));
    // A refused URL returns false but is still recorded, as the last expectation shows.
    EXPECT_FALSE(app.openURL("weixin://app/wx1/"));
    app.setOpenableSchemes({"weixin"});
    // canOpenURL only answers and records nothing, so openedURLs keeps just the three openURL
    // calls.
    EXPECT_TRUE(app.canOpenURL("weixin://app/wx1/"));
    EXPECT_FALSE(app.canOpenURL("mailto:?subject=x"));
    EXPECT_THAT(app.openedURLs(), ElementsAre("tel:10086", "HTTP://example.com", "weixin://app/wx1/"));
}

TEST_F(ApplicationTest, EveryOpeningOutsideTheApplicationIsToldAsOneLineSayingWhatOpened) {
    std::vector<std::string> lines;
    // Reports each opening as one text line. The lambda holds lines by reference, so it is cleared
    // before the test ends.
    app.setOutsideOpeningObserver([&](const std::string& line) { lines.push_back(line); });
    app.setOpenableSchemes({"http", "https", "tel", "sms", "mailto", "itms-apps", "maps", "weixin"});
    for (const char* url : {"https://example.com/help", "tel:10000", "sms:10086", "mailto:?subject=x",
                            "itms-apps://apps.example/id1", "maps://?saddr=here", "weixin://app/wx1/", "unknown://x"}) {
        app.openURL(url);
    }
    // openedOutside takes a free description rather than a URL, and that description gets the same
    // prefix.
    app.openedOutside("the offer wall pointswall");
    app.reset();  // the observer belongs to whoever set it
    // The observer survives reset, so this call is still reported. The call after the observer is
    // cleared is not.
    app.openURL("tel:110");
    app.setOutsideOpeningObserver(nullptr);
    app.openURL("tel:120");
    EXPECT_THAT(lines, ElementsAre("(opened outside the application: a browser page, https://example.com/help)",
                                   "(opened outside the application: the telephone, tel:10000)",
                                   "(opened outside the application: messages, sms:10086)",
                                   "(opened outside the application: mail, mailto:?subject=x)",
                                   "(opened outside the application: the App Store, itms-apps://apps.example/id1)",
                                   "(opened outside the application: maps, maps://?saddr=here)",
                                   "(opened outside the application: another application, weixin://app/wx1/)",
                                   "(nothing outside the application opens unknown://x)",
                                   "(opened outside the application: the offer wall pointswall)",
                                   "(opened outside the application: the telephone, tel:110)"));
}

// What a screen asks to do once it shows waits until the screen has been drawn, then runs on a
// later pass of the main loop; the call of a screen gone by then does not run.
TEST_F(ApplicationTest, WorkForAfterTheScreenRunsOnceTheScreenHasBeenDrawn) {
    std::vector<std::string> ran;
    auto kept = std::make_shared<int>(1);
    auto gone = std::make_shared<int>(2);
    // Each call is tied to an owner held by a shared_ptr. The second owner is dropped before any
    // drawing.
    app.performAfterScreenUpdate(kept, [&] { ran.push_back("kept"); });
    app.performAfterScreenUpdate(gone, [&] { ran.push_back("gone"); });
    // Runs passes of the main loop until runOnce reports false.
    while (fnd::RunLoop::main().runOnce(0)) {
    }
    EXPECT_TRUE(ran.empty()) << "nothing runs before the screen is drawn";

    // The owner is dropped after its call was registered and still stops that call. The owner is
    // therefore checked when the call would run, not when it was queued.
    gone.reset();
    // Work queued from inside a running call belongs to the next drawn screen, not to the one
    // being handled.
    app.performAfterScreenUpdate(kept, [&] {
        ran.push_back("during");
        app.performAfterScreenUpdate(kept, [&] { ran.push_back("next screen"); });
    });
    driver.settle();
    EXPECT_TRUE(ran.empty()) << "the drawing itself runs none of them";
    while (fnd::RunLoop::main().runOnce(0)) {
    }
    // kept runs before during because they were queued in that order, and gone is skipped.
    EXPECT_THAT(ran, ElementsAre("kept", "during"));
    // A second draw and drain is needed for the call queued during the first round.
    driver.settle();
    while (fnd::RunLoop::main().runOnce(0)) {
    }
    EXPECT_THAT(ran, ElementsAre("kept", "during", "next screen"));
}

}  // namespace
}  // namespace ui::testing
