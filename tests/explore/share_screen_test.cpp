// The share screen: its table, mail and SMS, the WeChat, Weibo-client and QQ routes through the
// kits' sheets and the opened-URL answers, and the rewards each route earns once.

#include "ShareTest.h"

#include "ActionSheet.h"
#include "AlertView.h"
#include "Application.h"
#include "Device.h"
#include "InstanceObject.h"
#include "KYShareViewController.h"
#include "MailComposeViewController.h"
#include "NotificationCenter.h"
#include "QQApiInterface.h"
#include "Settings.h"
#include "TableView.h"
#include "TencentOAuth.h"
#include "TextView.h"
#include "TextViewController.h"
#include "WXApi.h"
#include "WeiboSDK.h"
#include "sdkCall.h"

namespace explore_test {
namespace {

// Tests of the share screen, each driven through ShareTest's driver: open() shows the screen,
// tapRow selects a table row, and choose picks a button on the screen's action sheet. Every step
// is followed by settle() so that queued work has run before the next check. A social route is
// driven through its sheet and composer to answerInApp with the social app's name and a button.
// acknowledgeReward(n) and rewards() then check which channel codes were earned. Subclasses
// override addSettings to switch a kit off before the screen opens.
class ShareScreenTest : public ShareTest {
protected:
    void tapRow(int section, int row) {
        // The driver takes the row before the section, the reverse of tapRow's order.
        driver.selectRow(row, section);
        settle();
    }
    // Null when nothing is shown; the QQ facts test relies on that once the alert is closed.
    ui::Popup* popup() const { return ui::Application::sharedApplication().topPopup(); }
    // Chooses `button` on the share screen's own action sheet.
    void choose(const std::string& button) {
        // A fatal assertion here only returns from choose, so the calling test goes on without the
        // button being pressed.
        ASSERT_NE(dynamic_cast<ui::ActionSheet*>(popup()), nullptr);
        driver.pressAlertButton(button);
        settle();
    }
    // Null unless a TextViewController is on top, which is why callers assert before dereferencing
    // it.
    TextViewController* composer() const { return dynamic_cast<TextViewController*>(top()); }
};

TEST_F(ShareScreenTest, ShowsMailSocialAndSmsSectionsOnlyWhereSmsCanBeSent) {
    struct Case {
        const char* name;
        bool canSendText;
        ui::Device::InterfaceIdiom idiom;
        int sections;
    };
    // Three sections need both SMS sending and the phone idiom; losing either leaves two. The
    // social section keeps its three rows in every case.
    for (const Case& c : {Case{"phone", true, ui::Device::InterfaceIdiom::Phone, 3},
                          Case{"no SMS", false, ui::Device::InterfaceIdiom::Phone, 2},
                          Case{"tablet", true, ui::Device::InterfaceIdiom::Pad, 2}}) {
        SCOPED_TRACE(c.name);
        // The device is set before open(), so the table is counted for that device.
        ui::Device::currentDevice().setCanSendText(c.canSendText);
        ui::Device::currentDevice().setUserInterfaceIdiom(c.idiom);
        open();
        EXPECT_EQ(share->tableView()->numberOfSections(), c.sections);
        EXPECT_EQ(share->tableView()->numberOfRowsInSection(1), 3);
    }
}

// Friend sends give scene 0 and reward "0"; the timeline send afterwards gives scene 1 and "1", so
// each scene earns once.
TEST_F(ShareScreenTest, WeChatSharesAreRewardedOncePerSceneAfterWeChatAnswers) {
    open();
    tapRow(1, 2);
    choose("微信好友");
    ASSERT_NE(composer(), nullptr);
    EXPECT_EQ(composer()->m_textView()->text(), ShareViewController::shareText());
    driver.tap("发送");
    answerInApp("微信", "发送");
    EXPECT_EQ(handler.scene(), 0);
    // The argument is the running count of rewards, 1 after the first send and 2 after the second.
    acknowledgeReward(1);
    // The composer stays after sending; its back button returns to the list.
    ASSERT_NE(composer(), nullptr);
    // Going back lands on the share list again, so the second tapRow hits the table rather than
    // the composer.
    driver.goBack();
    settle();

    tapRow(1, 2);
    choose("微信朋友圈");
    driver.tap("发送");
    answerInApp("微信", "发送");
    EXPECT_EQ(handler.scene(), 1);
    acknowledgeReward(2);
    EXPECT_EQ(rewards(), (std::vector<std::string>{"0", "1"}));
}

TEST_F(ShareScreenTest, ACancelledWeChatSendEarnsNothing) {
    open();
    tapRow(1, 2);
    choose("微信好友");
    driver.tap("发送");
    answerInApp("微信", "取消");
    EXPECT_TRUE(rewards().empty());
}

// Row 0 answers straight from the Weibo client, with no sheet, and earns "3".
TEST_F(ShareScreenTest, AWeiboClientShareIsRewardedWithChannelThree) {
    open();
    tapRow(1, 0);
    answerInApp("微博", "发送");
    acknowledgeReward(1);
    EXPECT_EQ(rewards(), (std::vector<std::string>{"3"}));
}

// The friend choice sets scene 0 and earns "2"; the zone choice sets scene 1 and earns "5".
TEST_F(ShareScreenTest, QQFriendAndZoneSharesAreRewardedByTheSceneSetLast) {
    open();
    tapRow(1, 1);
    choose("QQ好友");
    EXPECT_EQ(sdkCall::getinstance().scene(), 0);
    answerInApp("QQ", "发送");
    acknowledgeReward(1);
    tapRow(1, 1);
    choose("QQ空间");
    EXPECT_EQ(sdkCall::getinstance().scene(), 1);
    answerInApp("QQ", "发送");
    acknowledgeReward(2);
    EXPECT_EQ(rewards(), (std::vector<std::string>{"2", "5"}));
}

TEST_F(ShareScreenTest, ALateAnswerToAFriendHandOffCountsAsTheZoneSetSince) {
    open();
    tapRow(1, 1);
    choose("QQ好友");
    // The friend hand-off's answer comes after the person went on to QQ Zone.
    sdkCall::getinstance().setScene(1);
    answerInApp("QQ", "发送");
    acknowledgeReward(1);
    EXPECT_EQ(rewards(), (std::vector<std::string>{"5"}));
}

// Any application may open the kits' answer addresses: only a kit's own application's answer to a
// request the kit awaits is taken; the rest are refused quietly and earn nothing.
TEST_F(ShareScreenTest, OnlyTheSocialAppsOwnAnswersToTheirOwnRequestsAreTaken) {
    ui::Application& application = ui::Application::sharedApplication();
    // The failure message carries the address and its source, so each refusal can be told apart.
    const auto refused = [&](const std::string& url, const std::string& sourceApplication) {
        EXPECT_FALSE(application.handleOpenURL(url, sourceApplication)) << url << " from \"" << sourceApplication << "\"";
    };
    // The answer addresses are built from the kits' settings, with an empty default when a key is
    // missing.
    const std::string weChat = fnd::Settings::shared().stringOr("kits.wechat.appId", "") + "://wechat/send?errCode=0";
    const std::string weibo = "wb" + fnd::Settings::shared().stringOr("kits.weibo.appKey", "") + "://response/send?statusCode=0";
    open();

    tapRow(1, 2);
    choose("微信好友");
    driver.tap("发送");
    // An empty source and a foreign application are refused even while WeChat's request is
    // awaited.
    refused(weChat, "");
    refused(weChat, "com.example.other");
    answerInApp("微信", "取消");
    // The right source is refused too, because the cancel answer just above ended the request.
    refused(weChat, kits::WXApi::kSourceApplication);
    driver.goBack();
    settle();

    tapRow(1, 0);
    refused(weibo, "");
    answerInApp("微博", "取消");
    refused(weibo, kits::WeiboSDK::kSourceApplication);

    tapRow(1, 1);
    choose("QQ好友");
    const std::string qq = "tencent" + kits::TencentOAuth::registeredAppId();
    refused(qq + "://response/send?type=2&result=0", "");
    answerInApp("QQ", "取消");
    refused(qq + "://response/send?type=2&result=0", kits::QQApiInterface::kSourceApplication);
    // No sign-in was asked for.
    refused(qq + "://qzapp/auth?result=ok&access_token=t&openid=o&expires_in=7776000", kits::TencentOAuth::kSourceApplication);
    EXPECT_FALSE(sdkCall::getinstance().oauth().isSessionValid());

    // Settling first lets any late reward work run before the list is checked for emptiness.
    settle();
    EXPECT_TRUE(rewards().empty());
}

TEST_F(ShareScreenTest, TheEditedWeChatTextIsTheNextComposersStart) {
    open();
    tapRow(1, 2);
    choose("微信好友");
    // The edited text is kept on the screen, and the next composer starts from it.
    driver.typeInto("#text", "改过的分享");
    driver.tap("发送");
    answerInApp("微信", "取消");
    driver.goBack();
    settle();
    tapRow(1, 2);
    choose("微信朋友圈");
    ASSERT_NE(composer(), nullptr);
    EXPECT_EQ(composer()->m_textView()->text(), share->m_nsLastText());
    // Guards against the edit being lost, which would make the equality above hold trivially.
    EXPECT_NE(share->m_nsLastText(), ShareViewController::shareText());
}

TEST_F(ShareScreenTest, CancellingTheWeChatSheetOpensNoComposer) {
    open();
    tapRow(1, 2);
    // Cancelling the sheet leaves the share screen itself on top.
    choose("取消");
    EXPECT_EQ(top(), share.get());
}

class WeChatMissingTest : public ShareScreenTest {
protected:
    void addSettings(lab::DeploymentSettings& settings) const override {
        ShareScreenTest::addSettings(settings);
        // WeChat counts as not installed, so sending stops at an alert instead of handing off.
        settings.set("/kits/wechat/installed", false);
    }
};

TEST_F(WeChatMissingTest, SendingSaysToInstallWeChat) {
    open();
    tapRow(1, 2);
    choose("微信好友");
    driver.tap("发送");
    EXPECT_EQ(alertMessage(), "请先安装微信客户端");
    driver.pressAlertButton("确定");
    EXPECT_TRUE(rewards().empty());
}

TEST_F(ShareScreenTest, TencentMicroblogOpensTheComposerOfTypeThree) {
    open();
    tapRow(1, 1);
    choose("腾讯微博");
    auto* composer = dynamic_cast<KYShareViewController*>(top());
    ASSERT_NE(composer, nullptr);
    EXPECT_EQ(composer->shareType(), KYShareViewController::TencentMicroblog);
    EXPECT_EQ(composer->title(), "分享到腾讯微博");
}

struct SendResultCase {
    const char* name;
    int code;
    const char* text;
};

// Lets gtest print a case by its name in failure messages.
void PrintTo(const SendResultCase& c, std::ostream* out) { *out << c.name; }

class SendResultTest : public ::testing::TestWithParam<SendResultCase> {};

TEST_P(SendResultTest, NamesTheQQSendFailure) {
    EXPECT_EQ(ShareViewController::sendResultText(GetParam().code), GetParam().text);
}

// Codes 3 and 5 give the same text; 0 and the unlisted 42 both give an empty string.
INSTANTIATE_TEST_SUITE_P(Codes, SendResultTest,
                         ::testing::Values(SendResultCase{"Sent", 0, ""}, SendResultCase{"Failed", -1, "发送失败"},
                                           SendResultCase{"NoQQ", 1, "未安装手Q"}, SendResultCase{"OldApi", 2, "API接口不支持"},
                                           SendResultCase{"BadType", 3, "发送参数错误"},
                                           SendResultCase{"BadContent", 5, "发送参数错误"},
                                           SendResultCase{"NotRegistered", 6, "App未注册"},
                                           SendResultCase{"Unknown", 42, ""}),
                         [](const ::testing::TestParamInfo<SendResultCase>& info) { return std::string(info.param.name); });

class QQFactsTest : public ShareScreenTest, public ::testing::WithParamInterface<bool> {
protected:
    void addSettings(lab::DeploymentSettings& settings) const override {
        ShareScreenTest::addSettings(settings);
        // True marks QQ as not installed; false keeps it installed but without API support.
        if (GetParam()) {
            settings.set("/kits/qq/installed", false);
        } else {
            settings.set("/kits/qq/supportsApi", false);
        }
    }
};

TEST_P(QQFactsTest, AMissingOrOldQQIsSaidAndNothingIsSent) {
    open();
    tapRow(1, 1);
    // A missing QQ is reported as soon as the row is tapped; only the too-old case gets as far as
    // the sheet.
    if (!GetParam()) choose("QQ好友");
    EXPECT_EQ(alertMessage(), GetParam() ? "您还尚未安装手机版qq，请先去appstore下载安装吧！" : "您的当前qq版本过低");
    driver.pressAlertButton("确定");
    EXPECT_EQ(ui::Application::sharedApplication().topPopup(), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Facts, QQFactsTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "NotInstalled" : "TooOld"; });

TEST_F(ShareScreenTest, MailAndSmsEarnNothing) {
    ui::Device::currentDevice().setCanSendMail(true);
    ui::Device::currentDevice().setCanSendText(true);
    open();
    tapRow(0, 0);
    // Mail is presented modally from the share screen, not pushed onto the navigation stack.
    auto* mail = dynamic_cast<ui::MailComposeViewController*>(share->presentedViewController());
    ASSERT_NE(mail, nullptr);
    EXPECT_EQ(mail->subject(), ShareViewController::kMailSubject);
    mail->finishWithResult(ui::MailComposeResult::Sent);
    settle();
    EXPECT_EQ(alertMessage(), "已发送");
    driver.pressAlertButton("OK");
    // Closing the sent alert also dismisses the mail composer.
    EXPECT_EQ(share->presentedViewController(), nullptr);
    EXPECT_TRUE(rewards().empty());
}

TEST_F(ShareScreenTest, WithoutAMailAccountTheMailRowSaysSo) {
    ui::Device::currentDevice().setCanSendMail(false);
    open();
    tapRow(0, 0);
    EXPECT_EQ(alertMessage(), "您尚未在系统中配置邮件帐号，请先到Mail程序中配置您的邮件帐号");
    driver.pressAlertButton("关闭");
}

TEST_F(ShareScreenTest, SharedSuccessShowsTheSharedAlert) {
    // The notification alone brings up the alert, without the screen being opened.
    fnd::NotificationCenter::defaultCenter().post("shareSuccess");
    EXPECT_EQ(alertMessage(), "内容已分享！");
    driver.pressAlertButton("确定");
}

TEST_F(ShareScreenTest, ClosingWithABoundPhoneAsksForItsBalanceOnce) {
    int shown = 0;
    // The lambda captures `shown` by reference, so the observer is removed before `shown` is read
    // and before the test's frame ends.
    fnd::NotificationCenter::defaultCenter().addObserver(this, "showrootnavbar", nullptr,
                                                         [&](const fnd::Notification&) { ++shown; });
    InstanceObject::setBindPhoneString("13301234567");
    auto root = std::make_shared<ui::ViewController>();
    show(root);
    share = std::make_shared<ShareViewController>();
    navigation = std::make_shared<ui::NavigationController>(share);
    // The share screen is presented inside a navigation controller from a root, so backAction has
    // something to dismiss.
    root->presentViewController(navigation, false);
    settle();
    share->backAction();
    settle();
    fnd::NotificationCenter::defaultCenter().removeObserver(this);
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(root->presentedViewController(), nullptr);
    // The balance request runs asynchronously; the loop waits until exactly one operation is
    // recorded and then checks that it is the point query.
    ASSERT_TRUE(spinUntil([&] { return operations().size() == 1; }));
    EXPECT_EQ(operations(), (std::vector<std::string>{"point.query"}));
}

struct ComposerCase {
    const char* name;
    int row;
    const char* button;  // on the share screen's sheet, or nullptr
};

void PrintTo(const ComposerCase& c, std::ostream* out) { *out << c.name; }

class ComposerFocusTest : public ShareScreenTest, public ::testing::WithParamInterface<ComposerCase> {
protected:
    void addSettings(lab::DeploymentSettings& settings) const override {
        ShareScreenTest::addSettings(settings);
        // With the Weibo client missing, row 0 opens a composer instead of handing off to the app.
        settings.set("/kits/weibo/installed", false);
    }
};

// Each share composer opens with its text view as the first responder: what a person types goes
// into the text at once.
TEST_P(ComposerFocusTest, TheComposerOpensWithTheFocusOnItsText) {
    open();
    tapRow(1, GetParam().row);
    // A null button means the row opens its composer directly, with no sheet.
    if (GetParam().button != nullptr) choose(GetParam().button);
    auto& text = dynamic_cast<ui::TextView&>(driver.get("#text"));
    ASSERT_TRUE(text.isFirstResponder());
    driver.type("加一句");
    // Typed text is appended after the share text, which shows the cursor starts at its end.
    EXPECT_EQ(text.text(), ShareViewController::shareText() + "加一句");
}

INSTANTIATE_TEST_SUITE_P(Channels, ComposerFocusTest,
                         ::testing::Values(ComposerCase{"WeChatFriend", 2, "微信好友"},
                                           ComposerCase{"TencentMicroblog", 1, "腾讯微博"},
                                           ComposerCase{"WeiboWithoutItsClient", 0, nullptr}),
                         [](const ::testing::TestParamInfo<ComposerCase>& info) { return std::string(info.param.name); });

TEST_F(ShareScreenTest, AnAddressNoKitKnowsIsRefused) {
    // Neither address is a kit's answer address, so both are refused even with WeChat's own source
    // application.
    EXPECT_FALSE(handler.handleOpenURL("alipay-result://pay?status=9000", kits::WXApi::kSourceApplication));
    EXPECT_FALSE(handler.handleOpenURL("https://evil.example/?errCode=0", kits::WXApi::kSourceApplication));
}

}  // namespace
}  // namespace explore_test
