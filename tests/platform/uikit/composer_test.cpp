/*
 * Drives the mail and message composer sheets and a popover list through the test driver. The
 * driver prints the screen as text and taps or types by the labels it prints. SharingScreen
 * presents each composer and is also its delegate: it records the numeric result, records what a
 * sent composer held, and dismisses the sheet. Parameterized suites cover how a typed recipients'
 * line splits into entries, where the focus lands when a sheet opens, and when the send item is on
 * after each edit. A seeded random walk checks that last rule over many edits, and the last test
 * checks the popover list's single choice.
 */
#include "ui_test_support.h"

#include "DriverError.h"
#include "Label.h"
#include "MailComposeViewController.h"
#include "MessageComposeViewController.h"
#include "PopoverListView.h"
#include "PopoverListViewDataSource.h"
#include "PopoverListViewDelegate.h"

#include "TextField.h"

#include <gmock/gmock.h>

#include <random>

namespace ui::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Both delegate callbacks dismiss the composer themselves. That is why tests see
// presentedViewController become null after a tap on send or cancel.
class SharingScreen : public ViewController,
                      public MailComposeViewControllerDelegate,
                      public MessageComposeViewControllerDelegate {
public:
    void mailComposeControllerDidFinishWithResult(MailComposeViewController& composer, MailComposeResult result,
                                                  const std::string&) override {
        // The result is logged as its integer value. The tests expect 2 for a sent mail, 1 for a
        // sent message and 0 for a cancelled one of either kind.
        results.push_back("mail " + std::to_string(static_cast<int>(result)));
        if (result == MailComposeResult::Sent) {
            sent.push_back("mail " + composer.subject() + ": " + composer.messageBody());
        }
        composer.dismissViewControllerAnimated(false);
    }
    void messageComposeViewControllerDidFinishWithResult(MessageComposeViewController& composer,
                                                         MessageComposeResult result) override {
        results.push_back("sms " + std::to_string(static_cast<int>(result)));
        if (result == MessageComposeResult::Sent) {
            sent.push_back("sms " + composer.body());
        }
        composer.dismissViewControllerAnimated(false);
    }
    std::vector<std::string> results;
    // What each sent composer held: a mail's subject and text, a message's text.
    std::vector<std::string> sent;
};

TEST_F(UiTest, ComposersShowTheirFieldsAndTellTheResult) {
    auto screen = std::make_shared<SharingScreen>();
    show(screen);
    EXPECT_TRUE(MailComposeViewController::canSendMail());
    auto mail = std::make_shared<MailComposeViewController>();
    mail->setMailComposeDelegate(screen.get());
    mail->setSubject("我在用SkarventWiFi客户端");
    mail->setMessageBody("赶紧加入我们吧！", false);
    mail->setCcRecipients({"a@mail.example", "b@mail.example"});
    screen->presentViewController(mail, true);
    // In this rendering, braces mark an editable line and double braces the text area, and | is
    // the caret of the focused field. Dashes around the send item show that it is off. With no To
    // recipient, the caret sits on the empty recipients' line and send is off. The title repeats
    // the subject, and Cc shows as plain text.
    EXPECT_THAT(driver.screen(), HasSubstr("=== [取消] 我在用SkarventWiFi客户端 [-发送-] ===\n收件人:  {()|}\n"
                                           "抄送: a@mail.example, b@mail.example\n"
                                           "主题:  {我在用SkarventWiFi客户端}\n{{赶紧加入我们吧！}}\n(keyboard)\n"));
    // A line added while the sheet shows leaves the focus where it is.
    mail->addAttachmentData({1, 2, 3}, "image/png", "card.png");
    EXPECT_THAT(driver.screen(), HasSubstr("收件人:  {()|}\n抄送: a@mail.example, b@mail.example\n"
                                           "主题:  {我在用SkarventWiFi客户端}\n{{赶紧加入我们吧！}}\n附件: card.png\n"));
    // A typed recipient is read back through toRecipients as one parsed entry.
    driver.typeInto("收件人", "friend@mail.example");
    EXPECT_THAT(mail->toRecipients(), ElementsAre("friend@mail.example"));
    // Sending reaches the delegate, which dismisses the sheet.
    driver.tap("发送");
    EXPECT_EQ(screen->presentedViewController(), nullptr);

    auto sms = std::make_shared<MessageComposeViewController>();
    sms->setMessageComposeDelegate(screen.get());
    sms->setBody("分享");
    sms->setRecipients({"13800000001", "13800000002"});
    screen->presentViewController(sms, true);
    // Recipients given by the program put the caret at the end of the body, and the send item is
    // on.
    EXPECT_THAT(driver.screen(), HasSubstr("=== [取消] 新信息 [发送] ===\n收件人:  {13800000001, 13800000002}\n{{分享|}}\n"));
    driver.tap("取消");
    EXPECT_THAT(screen->results, ElementsAre("mail 2", "sms 0"));

    // Turning off text sending on the current device is read back by the composer's static check.
    Device::currentDevice().setCanSendText(false);
    EXPECT_FALSE(MessageComposeViewController::canSendText());
}

// One recipients' line to type and the entries it should split into. name labels the case.
struct RecipientsCase {
    const char* name;
    const char* typed;
    std::vector<std::string> recipients;
};

// Lets gtest print a failing case by its name instead of by its raw bytes.
void PrintTo(const RecipientsCase& c, std::ostream* out) { *out << c.name; }

class ComposerRecipientsTest : public UiTest, public ::testing::WithParamInterface<RecipientsCase> {
protected:
    // Types the case's recipients into the composer on screen and taps "发送" (refused without a
    // recipient: the composer is cancelled then); the results heard.
    std::vector<std::string> typeAndSend() {
        driver.typeInto("收件人", GetParam().typed);
        if (GetParam().recipients.empty()) {
            // With no recipient the send item is off, so tapping it is expected to throw
            // DriverError. Cancelling then closes the sheet, so the delegate still records a
            // result.
            EXPECT_THROW(driver.tap("发送"), DriverError);
            driver.tap("取消");
        } else {
            driver.tap("发送");
        }
        return screen->results;
    }

    // A fresh screen for each case, since gtest builds a new fixture for every parameter.
    std::shared_ptr<SharingScreen> screen = std::make_shared<SharingScreen>();
};

// A composer's recipients are what a person types on their line, and it sends only with one or
// more.
TEST_P(ComposerRecipientsTest, AComposerTakesTheTypedRecipientsAndSendsOnlyWithOne) {
    // Chooses which result each composer should report: the sent code for a case with recipients,
    // and cancel (0) otherwise.
    const bool sent = !GetParam().recipients.empty();
    show(screen);
    auto mail = std::make_shared<MailComposeViewController>();
    mail->setMailComposeDelegate(screen.get());
    screen->presentViewController(mail, true);
    EXPECT_THAT(typeAndSend(), ElementsAre(sent ? "mail 2" : "mail 0"));
    EXPECT_EQ(mail->toRecipients(), GetParam().recipients);

    // Cleared so the message composer's check sees only its own result.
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
    // The observer would report any opening outside the application. It is cleared before lines
    // goes out of scope.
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
    // No line at all: presenting and cancelling both sheets opens nothing outside the application.
    EXPECT_THAT(lines, ElementsAre());
}

// A person edits the subject and the text the program gave, each reached by what the sheet prints
// for it; the composer sends what they left there, and a mail's title follows its subject once
// the person leaves that line.
TEST_F(UiTest, APersonEditsTheSubjectAndTheTextBeforeSending) {
    auto screen = std::make_shared<SharingScreen>();
    show(screen);
    auto mail = std::make_shared<MailComposeViewController>();
    mail->setMailComposeDelegate(screen.get());
    mail->setSubject("我在用SkarventWiFi客户端");
    mail->setMessageBody("赶紧加入我们吧！", false);
    screen->presentViewController(mail, true);
    driver.typeInto("收件人", "friend@mail.example");
    // typeInto reaches the subject by its label and replaces the given text. Once focus moves on,
    // the title shows the new subject.
    driver.typeInto("主题", "周末见");
    // Tapping the body by the text it shows focuses it with the caret at the end, so the next
    // typed character is appended.
    driver.tap("赶紧加入我们吧！");
    // A four-byte UTF-8 character, expected to be appended whole.
    driver.type("\xf0\x9f\x98\x80");
    EXPECT_THAT(driver.screen(), HasSubstr("=== [取消] 周末见 [发送] ===\n收件人:  {friend@mail.example}\n"
                                           "主题:  {周末见}\n{{赶紧加入我们吧！\xf0\x9f\x98\x80|}}\n"));
    driver.tap("发送");

    auto sms = std::make_shared<MessageComposeViewController>();
    sms->setMessageComposeDelegate(screen.get());
    screen->presentViewController(sms, true);
    // With nothing given, the message composer focuses the empty recipients' line and keeps send
    // off. It shows a placeholder for the empty body, which typeInto then uses to reach the body.
    EXPECT_THAT(driver.screen(), HasSubstr("=== [取消] 新信息 [-发送-] ===\n收件人:  {()|}\n{{(正文)}}\n"));
    driver.typeInto("收件人", "13800000001");
    driver.typeInto("正文", "周末见");
    driver.tap("发送");
    // sent holds the edited subject and body, not what the program set.
    EXPECT_THAT(screen->sent, ElementsAre("mail 周末见: 赶紧加入我们吧！\xf0\x9f\x98\x80", "sms 周末见"));
}

struct FocusCase {
    const char* name;
    // Chooses the mail composer when true, the message composer otherwise.
    bool mail;
    std::vector<std::string> recipients;
    // Where what a person types goes first.
    const char* focused;
};

void PrintTo(const FocusCase& c, std::ostream* out) { *out << c.name; }

class ComposerFocusTest : public UiTest, public ::testing::WithParamInterface<FocusCase> {};

// A composer opens with the focus where a person writes next: on the recipients' line while it
// names nobody, else at the end of the text.
TEST_P(ComposerFocusTest, AComposerOpensWithTheFocusWhereAPersonWritesNext) {
    auto screen = std::make_shared<SharingScreen>();
    show(screen);
    std::shared_ptr<ViewController> composer;
    if (GetParam().mail) {
        auto mail = std::make_shared<MailComposeViewController>();
        // Recipients are set before presenting, since the focus is chosen when the sheet opens.
        mail->setToRecipients(GetParam().recipients);
        mail->setMessageBody("分享", false);
        composer = mail;
    } else {
        auto sms = std::make_shared<MessageComposeViewController>();
        sms->setRecipients(GetParam().recipients);
        sms->setBody("分享");
        composer = sms;
    }
    screen->presentViewController(composer, true);
    // focused is a label the driver looks up, the same way taps find a view.
    EXPECT_TRUE(driver.get(GetParam().focused).isFirstResponder());
    driver.type("x");
    const View& focused = driver.get(GetParam().focused);
    // The recipients' line is a TextField shown in single braces, so the typed x closes with x|}.
    // The body is the other kind of view and already holds the given text, so the x follows that
    // text inside double braces.
    EXPECT_THAT(driver.screen(), HasSubstr(std::string(dynamic_cast<const TextField*>(&focused) ? "x|}\n" : "分享x|}}\n")));
}

// Blank entries such as " " and "" name nobody, so the mail case given them still focuses the
// recipients' line.
INSTANTIATE_TEST_SUITE_P(
    Opening, ComposerFocusTest,
    ::testing::Values(FocusCase{"MailWithoutRecipients", true, {}, "收件人"},
                      FocusCase{"MailWithBlankRecipients", true, {" ", ""}, "收件人"},
                      FocusCase{"MailWithARecipient", true, {"friend@mail.example"}, "正文"},
                      FocusCase{"MessageWithoutRecipients", false, {}, "收件人"},
                      FocusCase{"MessageWithRecipients", false, {"13800000001", "13800000002"}, "正文"}),
    [](const ::testing::TestParamInfo<FocusCase>& info) { return std::string(info.param.name); });

// The send item follows the recipients' line through a person's edits: it is on exactly while the
// line, read whole, names a recipient. Each edit is typing at the end, "-" a deleted last
// character, "=TEXT" TEXT typed over the line and "x" the clear button.
struct SendItemCase {
    const char* name;
    std::vector<std::string> given;  // by the program
    std::vector<std::string> edits;
    bool sends;                      // after the last edit
};

void PrintTo(const SendItemCase& c, std::ostream* out) { *out << c.name; }

class SendItemTest : public UiTest, public ::testing::WithParamInterface<SendItemCase> {
protected:
    void SetUp() override {
        UiTest::SetUp();
        show(screen);
        // Given recipients are set before the composer is presented, so the send item's first
        // state comes from them.
        mail->setToRecipients(GetParam().given);
        screen->presentViewController(mail, true);
    }

    // Makes `edit` on the recipients' line as a person would.
    void edit(const std::string& edit) {
        // Looked up again for each edit. The reference form of dynamic_cast throws std::bad_cast
        // if the view is not a TextField.
        auto& line = dynamic_cast<TextField&>(driver.get("收件人"));
        if (edit == "-") {
            line.deleteBackward();
        } else if (edit == "x") {
            line.clearText();
        } else if (edit.starts_with("=")) {
            line.replaceAllText(edit.substr(1));
        } else {
            line.insertText(edit);
        }
    }
    // The send item is the right bar button of the composer's top view controller.
    bool sendIsOn() const { return mail->topViewController()->navigationItem().rightBarButtonItem()->isEnabled(); }

    std::shared_ptr<SharingScreen> screen = std::make_shared<SharingScreen>();
    std::shared_ptr<MailComposeViewController> mail = std::make_shared<MailComposeViewController>();
};

TEST_P(SendItemTest, TheSendItemIsOnWhileTheLineNamesARecipient) {
    // The rule is checked before any edit and after each one, and the final state is checked
    // against the case.
    EXPECT_EQ(sendIsOn(), !mail->toRecipients().empty());
    for (const std::string& step : GetParam().edits) {
        edit(step);
        EXPECT_EQ(sendIsOn(), !mail->toRecipients().empty()) << "after " << step << " the line is " << mail->toRecipients().size();
    }
    EXPECT_EQ(sendIsOn(), GetParam().sends);
}

// DeletedBackToSeparators types ",, a" (on), deletes the a and leaves only separators (off), then
// types b (on). AnEntryOutsideTheBasicPlane expects one "-" to remove the whole four-byte
// character, leaving a blank, and an added tab is still blank. GivenEntryDeleted starts on with
// the program's number and stays on through two deletions. It goes off when "=" empties the line
// and on again with "1". GivenDamagedText expects a line holding the invalid byte 0xFF to count as
// a recipient.
INSTANTIATE_TEST_SUITE_P(
    Edits, SendItemTest,
    ::testing::Values(
        SendItemCase{"TheOnlyEntryDeleted", {}, {"a", "-"}, false},
        SendItemCase{"DeletedBackToSeparators", {}, {",, a", "-", "b"}, true},
        SendItemCase{"SeparatorsAfterAnEntryDeleted", {}, {"a,; ", "-", "-", "-"}, true},
        SendItemCase{"WideSeparatorsDeleted", {}, {"，；a", "-", "-", "b"}, true},
        SendItemCase{"AnEntryOutsideTheBasicPlane", {}, {" \xf0\x9f\x98\x80", "-", "\t", "\xf0\x9f\x98\x80", "-"}, false},
        SendItemCase{"TypedOver", {}, {"a", "=,,", "=b", "=；"}, false},
        SendItemCase{"Cleared", {}, {"a", "x", ",", "x"}, false},
        SendItemCase{"GivenEntryDeleted", {"13800000001"}, {"-", "-", "=", "1"}, true},
        SendItemCase{"GivenBlankEntries", {"", " "}, {"-", "a"}, true},
        SendItemCase{"GivenDamagedText", {",\xff"}, {"-", "\xff"}, true}),
    [](const ::testing::TestParamInfo<SendItemCase>& info) { return std::string(info.param.name); });

// The same over a long walk of random edits, with characters of every kind the line tells apart.
TEST_F(UiTest, TheSendItemFollowsARandomWalkOfEdits) {
    auto screen = std::make_shared<SharingScreen>();
    show(screen);
    auto mail = std::make_shared<MailComposeViewController>();
    screen->presentViewController(mail, true);
    // The line and the send item are fetched once and used by reference for every step.
    auto& line = dynamic_cast<TextField&>(driver.get("收件人"));
    const BarButtonItem& send = *mail->topViewController()->navigationItem().rightBarButtonItem();
    // One of each kind the line tells apart: a letter, ASCII and wide separators, a space and a
    // tab, a four-byte character and a CJK character.
    const std::vector<std::string> typed = {"a", ",", ";", " ", "\t", "，", "；", "\xf0\x9f\x98\x80", "天"};
    // A fixed seed makes every run take the same walk, since the standard fixes std::mt19937's
    // output sequence.
    std::mt19937 random(7);
    for (int step = 0; step < 3000; ++step) {
        // Out of 20 rolls, 8 delete a character, 1 replaces the whole line with one typed entry,
        // and 11 insert one.
        const unsigned roll = random() % 20;
        if (roll < 8) {
            line.deleteBackward();
        } else if (roll == 8) {
            line.replaceAllText(typed[random() % typed.size()]);
        } else {
            line.insertText(typed[random() % typed.size()]);
        }
        // ASSERT stops at the first step that breaks the rule and reports the step and the line's
        // text.
        ASSERT_EQ(send.isEnabled(), !mail->toRecipients().empty()) << "step " << step << ": " << line.text();
    }
}

// Serves two fixed rows and records each outcome: the chosen row, or -1 for cancel.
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
    // Shown as a titled box over the dimmed screen, with rows numbered from 0 and carrying the
    // data source's text.
    EXPECT_THAT(driver.screen(),
                HasSubstr("+-- pop-up over the dimmed screen --\n| 请选择帐号\n|   0) 13800000001\n|   1) 13800000002\n+----\n"));
    // Selecting row 1 tells the delegate and closes the list.
    driver.selectRow(1);
    EXPECT_THAT(picker.chosen, ElementsAre(1));
    EXPECT_FALSE(list->isShown());
    // Shown again, the list can be cancelled, which the delegate records as -1.
    list->show();
    list->cancel();
    EXPECT_THAT(picker.chosen, ElementsAre(1, -1));
}

}  // namespace
}  // namespace ui::testing
