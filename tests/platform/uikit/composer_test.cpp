#include "ui_test_support.h"

#include "DriverError.h"
#include "Label.h"
#include "MailComposeViewController.h"
#include "MessageComposeViewController.h"
#include "PopoverListView.h"
#include "PopoverListViewDataSource.h"
#include "PopoverListViewDelegate.h"

#include <gmock/gmock.h>

namespace ui::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

class SharingScreen : public ViewController,
                      public MailComposeViewControllerDelegate,
                      public MessageComposeViewControllerDelegate {
public:
    void mailComposeControllerDidFinishWithResult(MailComposeViewController& composer, MailComposeResult result,
                                                  const std::string&) override {
        results.push_back("mail " + std::to_string(static_cast<int>(result)));
        composer.dismissViewControllerAnimated(false);
    }
    void messageComposeViewControllerDidFinishWithResult(MessageComposeViewController& composer,
                                                         MessageComposeResult result) override {
        results.push_back("sms " + std::to_string(static_cast<int>(result)));
        composer.dismissViewControllerAnimated(false);
    }
    std::vector<std::string> results;
};

TEST_F(UiTest, ComposersShowTheirFieldsAndTellTheResult) {
    auto screen = std::make_shared<SharingScreen>();
    show(screen);
    EXPECT_TRUE(MailComposeViewController::canSendMail());
    auto mail = std::make_shared<MailComposeViewController>();
    mail->setMailComposeDelegate(screen.get());
    mail->setSubject("我在用SkarventWiFi客户端");
    mail->setMessageBody("赶紧加入我们吧！", false);
    screen->presentViewController(mail, true);
    EXPECT_THAT(driver.screen(), HasSubstr("=== [取消] 我在用SkarventWiFi客户端 [-发送-] ===\n收件人:  {()}\n主题: 我在用SkarventWiFi客户端\n赶紧加入我们吧！\n"));
    driver.typeInto("收件人", "friend@mail.example");
    EXPECT_THAT(mail->toRecipients(), ElementsAre("friend@mail.example"));
    driver.tap("发送");
    EXPECT_EQ(screen->presentedViewController(), nullptr);

    auto sms = std::make_shared<MessageComposeViewController>();
    sms->setMessageComposeDelegate(screen.get());
    sms->setBody("分享");
    sms->setRecipients({"13800000001", "13800000002"});
    screen->presentViewController(sms, true);
    EXPECT_THAT(driver.screen(), HasSubstr("=== [取消] 新信息 [发送] ===\n收件人:  {13800000001, 13800000002}\n分享\n"));
    driver.tap("取消");
    EXPECT_THAT(screen->results, ElementsAre("mail 2", "sms 0"));

    Device::currentDevice().setCanSendText(false);
    EXPECT_FALSE(MessageComposeViewController::canSendText());
}

struct RecipientsCase {
    const char* name;
    const char* typed;
    std::vector<std::string> recipients;
};

void PrintTo(const RecipientsCase& c, std::ostream* out) { *out << c.name; }

class ComposerRecipientsTest : public UiTest, public ::testing::WithParamInterface<RecipientsCase> {
protected:
    // Types the case's recipients into the composer on screen and taps "发送" (refused without a
    // recipient: the composer is cancelled then); the results heard.
    std::vector<std::string> typeAndSend() {
        driver.typeInto("收件人", GetParam().typed);
        if (GetParam().recipients.empty()) {
            EXPECT_THROW(driver.tap("发送"), DriverError);
            driver.tap("取消");
        } else {
            driver.tap("发送");
        }
        return screen->results;
    }

    std::shared_ptr<SharingScreen> screen = std::make_shared<SharingScreen>();
};

// A composer's recipients are what a person types on their line, and it sends only with one or
// more.
TEST_P(ComposerRecipientsTest, AComposerTakesTheTypedRecipientsAndSendsOnlyWithOne) {
    const bool sent = !GetParam().recipients.empty();
    show(screen);
    auto mail = std::make_shared<MailComposeViewController>();
    mail->setMailComposeDelegate(screen.get());
    screen->presentViewController(mail, true);
    EXPECT_THAT(typeAndSend(), ElementsAre(sent ? "mail 2" : "mail 0"));
    EXPECT_EQ(mail->toRecipients(), GetParam().recipients);

    screen->results.clear();
    auto sms = std::make_shared<MessageComposeViewController>();
    sms->setMessageComposeDelegate(screen.get());
    screen->presentViewController(sms, true);
    EXPECT_THAT(typeAndSend(), ElementsAre(sent ? "sms 1" : "sms 0"));
    EXPECT_EQ(sms->recipients(), GetParam().recipients);
}

INSTANTIATE_TEST_SUITE_P(
    Typed, ComposerRecipientsTest,
    ::testing::Values(RecipientsCase{"One", "13800000001", {"13800000001"}},
                      RecipientsCase{"ApartByCommasAndSemicolons", " a@mail.example ,b@mail.example；c@mail.example; ",
                                     {"a@mail.example", "b@mail.example", "c@mail.example"}},
                      RecipientsCase{"ApartByWideCommas", "13800000001，13800000002", {"13800000001", "13800000002"}},
                      RecipientsCase{"Blanks", "   ", {}}, RecipientsCase{"SeparatorsOnly", ",; ，", {}}),
    [](const ::testing::TestParamInfo<RecipientsCase>& info) { return std::string(info.param.name); });

// The composers are the system's sheets shown inside the application: nothing opens outside it.
TEST_F(UiTest, ComposersShowInsideTheApplication) {
    std::vector<std::string> lines;
    Application::sharedApplication().setOutsideOpeningObserver([&](const std::string& line) { lines.push_back(line); });
    auto screen = std::make_shared<SharingScreen>();
    show(screen);
    auto mail = std::make_shared<MailComposeViewController>();
    mail->setMailComposeDelegate(screen.get());
    screen->presentViewController(mail, true);
    EXPECT_EQ(screen->presentedViewController(), mail.get());
    driver.tap("取消");
    auto sms = std::make_shared<MessageComposeViewController>();
    sms->setMessageComposeDelegate(screen.get());
    screen->presentViewController(sms, true);
    EXPECT_EQ(screen->presentedViewController(), sms.get());
    driver.tap("取消");
    Application::sharedApplication().setOutsideOpeningObserver(nullptr);
    EXPECT_THAT(lines, ElementsAre());
}

class AccountPicker : public PopoverListViewDataSource, public PopoverListViewDelegate {
public:
    int popoverListViewNumberOfRowsInSection(PopoverListView&, int) override { return 2; }
    std::shared_ptr<TableViewCell> popoverListViewCellForIndexPath(PopoverListView&, IndexPath indexPath) override {
        auto cell = std::make_shared<TableViewCell>(TableViewCell::Style::Default, "");
        cell->textLabel().setText(indexPath.row == 0 ? "13800000001" : "13800000002");
        return cell;
    }
    void popoverListViewDidSelectIndexPath(PopoverListView&, IndexPath indexPath) override { chosen.push_back(indexPath.row); }
    void popoverListViewCancel(PopoverListView&) override { chosen.push_back(-1); }
    std::vector<int> chosen;
};

TEST_F(UiTest, APopoverListTakesOneChoiceAndCloses) {
    show(std::make_shared<ViewController>());
    AccountPicker picker;
    auto list = std::make_shared<PopoverListView>(Rect{25, 168, 270, 232});
    list->titleName().setText("请选择帐号");
    list->setDatasource(&picker);
    list->setDelegate(&picker);
    list->show();
    EXPECT_THAT(driver.screen(),
                HasSubstr("+-- pop-up over the dimmed screen --\n| 请选择帐号\n|   0) 13800000001\n|   1) 13800000002\n+----\n"));
    driver.selectRow(1);
    EXPECT_THAT(picker.chosen, ElementsAre(1));
    EXPECT_FALSE(list->isShown());
    list->show();
    list->cancel();
    EXPECT_THAT(picker.chosen, ElementsAre(1, -1));
}

}  // namespace
}  // namespace ui::testing
