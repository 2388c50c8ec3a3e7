/*
 * Drives the feedback form and its type picker against the lab service, checking what a submission
 * sends, which inputs are refused before anything is sent, and which alert each reply or failure
 * brings. FeedbackTest opens a fresh form per test, and UserCommentHandler records each comment
 * the service receives. Tests fill the two inputs by selector, tap the submit button and wait for
 * the alert that ends a submission. Parameterised suites cover refused inputs, emptying the number
 * from the shell, and replies the form cannot read.
 */
#include "StackTest.h"

#include "UserCommentHandler.h"

#include "FeedbackTypeViewController.h"
#include "FeedbackViewController.h"
#include "InstanceObject.h"
#include "ProgressHUD.h"
#include "Shell.h"

#include <chrono>
#include <optional>
#include <sstream>
#include <string>

namespace screen_test {
namespace {

class FeedbackTest : public StackTest {
protected:
    // The handler is attached to the shared service as the fixture is built, before any test opens
    // the form.
    FeedbackTest() : comments(ownService) {}

    void TearDown() override {
        form.reset();
        StackTest::TearDown();
    }
    void open() {
        form = std::make_shared<FeedbackViewController>();
        push(form);
    }
    // An empty argument is not typed at all and leaves that input as it was; tests rely on this to
    // keep the number blank.
    void fill(const std::string& content, const std::string& number) {
        if (!content.empty()) driver.typeInto("#feedText", content);
        if (!number.empty()) driver.typeInto("#feedNumber", number);
    }
    // Taps "提交" and waits for the alert that ends the submission.
    void submitAndWait() {
        driver.tap("提交");
        ASSERT_TRUE(spinUntil([] { return alert() != nullptr; }));
        // settle lets the screen finish reacting before the test reads the alert.
        settle();
    }

    lab::UserCommentHandler comments;
    std::shared_ptr<FeedbackViewController> form;
};

TEST_F(FeedbackTest, SendsTheCommentAndShowsTheServiceDescription) {
    // The bound phone set here is sent as the phone field, separately from the contact typed into
    // the form.
    InstanceObject::setBindPhoneString("13301234567");
    open();
    EXPECT_EQ(form->title(), "用户反馈");
    fill("连上热点后打不开网页", "13912345678");
    // The answer is held, so the progress shown while it is awaited cannot be gone already.
    const std::size_t requestsBefore = ownService.http().requestCount();
    ownService.holdNext(lab::UserCommentHandler::kOperation);
    driver.tap("提交");
    // Submitting shows the progress HUD and takes the focus from the text view while the answer is
    // still held.
    EXPECT_NE(ui::ProgressHUD::HUDForView(*form->view()), nullptr);
    EXPECT_EQ(form->feedTextView()->isFirstResponder(), false);
    // Waiting for one more request ensures the held request has arrived before it is released.
    ASSERT_TRUE(ownService.http().waitForRequests(requestsBefore + 1, std::chrono::seconds(10)));
    ownService.http().release();
    ASSERT_TRUE(spinUntil([] { return alert() != nullptr; }));

    EXPECT_EQ(alertText(), std::string("提示|") + lab::UserCommentHandler::kThanks + "|确定");
    EXPECT_EQ(ui::ProgressHUD::HUDForView(*form->view()), nullptr);
    ASSERT_EQ(comments.comments().size(), 1u);
    const auto comment = comments.comments().front();
    EXPECT_EQ(comment.content, "连上热点后打不开网页");
    EXPECT_EQ(comment.contact, std::optional<std::string>("13912345678"));
    // The default type, the first type text, is sent as "0".
    EXPECT_EQ(comment.type, "0");
    EXPECT_EQ(comment.phone, std::optional<std::string>("13301234567"));
    // The form keeps what was typed.
    EXPECT_EQ(form->feedTextView()->text(), "连上热点后打不开网页");
}

// Both inputs clear the keyboard where the form rests below the bar, so the form stays there while
// they are typed into and after sending has put the keyboard away.
TEST_F(FeedbackTest, TheFormStaysBelowTheBarWhileTypingAndAfterSending) {
    open();
    // 64 is where the form rests below the bar; it is checked before typing, after typing and
    // after sending.
    EXPECT_EQ(form->view()->frame().y(), 64);
    fill("信号太弱了", "13301234567");
    EXPECT_EQ(form->view()->frame().y(), 64);
    submitAndWait();
    driver.pressAlertButton("确定");
    EXPECT_EQ(form->view()->frame().y(), 64);
    // rfind at position 0 checks that the screen text starts with the bar line.
    EXPECT_EQ(driver.screen().rfind("=== [返回] 用户反馈 [提交] ===\n", 0), 0u) << driver.screen();
}

// The form prints what a person sees of it (the text view by what it is for, no names of the
// code), and a tap beside its inputs puts the keyboard away.
TEST_F(FeedbackTest, TheFormPrintsWhatAPersonSeesAndATapBesideItsInputsPutsTheKeyboardAway) {
    open();
    const std::string screen = driver.screen();
    // The text view prints as its placeholder in double braces, the number field in single braces.
    EXPECT_NE(screen.find("反馈类型:  [信号太弱，无法连接]\n{{(反馈内容)}}\n{(您的手机号码(选填))}\n"), std::string::npos)
        << screen;
    // No control names from the code may appear in the printed screen.
    EXPECT_EQ(screen.find("tapBackground"), std::string::npos) << screen;
    EXPECT_EQ(screen.find("feedText"), std::string::npos) << screen;

    driver.tap("反馈内容");
    ASSERT_TRUE(form->feedTextView()->isFirstResponder());
    driver.type("很慢");
    // The tap outside ends editing but keeps the typed text.
    driver.tapOutside();
    EXPECT_FALSE(form->feedTextView()->isFirstResponder());
    EXPECT_EQ(driver.screen().find("(keyboard)"), std::string::npos) << driver.screen();
    EXPECT_EQ(form->feedTextView()->text(), "很慢");
}

// An empty number is sent as an empty contact, not left out, while a missing bound phone leaves
// the phone field out entirely.
TEST_F(FeedbackTest, AnEmptyContactIsSentEmptyAndWithoutABoundPhoneThereIsNoP) {
    open();
    fill("信号时有时无", "");
    submitAndWait();
    ASSERT_EQ(comments.comments().size(), 1u);
    EXPECT_EQ(comments.comments().front().contact, std::optional<std::string>(""));
    EXPECT_EQ(comments.comments().front().phone, std::nullopt);
}

// A complaint of 2,600 Chinese characters makes an envelope of some 9 KB, which the service takes.
TEST_F(FeedbackTest, AFeedbackOfThousandsOfChineseCharactersIsSentWholeAndThanked) {
    std::string content;
    // 260 repetitions of a ten-character phrase give 2,600 characters.
    for (int i = 0; i < 260; ++i) content += "信号太弱，无法连接。";
    open();
    fill(content, "");
    submitAndWait();
    EXPECT_EQ(alertText(), std::string("提示|") + lab::UserCommentHandler::kThanks + "|确定");
    ASSERT_EQ(comments.comments().size(), 1u);
    EXPECT_EQ(comments.comments().front().content, content);
}

TEST_F(FeedbackTest, AReplyThatSignalsAnErrorStillShowsOnlyItsDescription) {
    // The reply carries code 109 and its own description; the form shows that description in the
    // usual alert.
    comments.setReply(109, "今天已反馈过，请明天再来");
    open();
    fill("认证页面打不开", "");
    submitAndWait();
    EXPECT_EQ(alertText(), "提示|今天已反馈过，请明天再来|确定");
}

// One refused input: the content and number typed, and the message the alert must show.
struct Refusal {
    const char* name;
    const char* content;
    const char* number;
    const char* message;
};

void PrintTo(const Refusal& c, std::ostream* os) { *os << c.name; }

class FeedbackRefusalTest : public FeedbackTest, public ::testing::WithParamInterface<Refusal> {};

TEST_P(FeedbackRefusalTest, BadInputIsRefusedBeforeAnythingIsSent) {
    open();
    fill(GetParam().content, GetParam().number);
    driver.tap("提交");
    EXPECT_EQ(alertText(), std::string("提示|") + GetParam().message + "|确定");
    // settle gives any request time to go out; the check after it requires that none did.
    settle();
    EXPECT_TRUE(ownService.envelopes().empty());
}

// Empty content is refused first, even with a bad number. Numbers are refused for a second digit
// of 2, for ten digits and for a non-digit.
INSTANTIATE_TEST_SUITE_P(
    Inputs, FeedbackRefusalTest,
    ::testing::Values(Refusal{"EmptyContent", "", "", "反馈内容不能为空！"},
                      Refusal{"EmptyContentWithBadNumber", "", "123", "反馈内容不能为空！"},
                      Refusal{"SecondDigitTwo", "很慢", "12301234567", "请输入正确格式的手机号码！"},
                      Refusal{"TenDigits", "很慢", "1330123456", "请输入正确格式的手机号码！"},
                      Refusal{"NotDigits", "很慢", "1330123456x", "请输入正确格式的手机号码！"}),
    [](const ::testing::TestParamInfo<Refusal>& info) { return std::string(info.param.name); });

// One shell command meant to empty the number field.
struct Emptying {
    const char* name;
    const char* command;
};

void PrintTo(const Emptying& c, std::ostream* os) { *os << c.name; }

class FeedbackShellTest : public FeedbackTest, public ::testing::WithParamInterface<Emptying> {};

// A wrong optional number typed from the shell is taken away again by typing nothing over it, and
// the feedback then goes without one.
TEST_P(FeedbackShellTest, AWrongNumberEmptiedFromTheShellLetsTheFeedbackGo) {
    open();
    std::ostringstream out;
    ui::Shell shell(out);
    shell.execute("type #feedText = 信号时有时无");
    shell.execute("type #feedNumber = 123");
    shell.execute("tap 提交");
    ASSERT_EQ(alertText(), "提示|请输入正确格式的手机号码！|确定");
    shell.execute("alert 确定");

    shell.execute(GetParam().command);
    EXPECT_EQ(form->feedNumberField()->text(), "");
    // The emptied field prints with its placeholder again.
    EXPECT_NE(driver.screen().find("{(您的手机号码(选填))|}"), std::string::npos) << driver.screen();
    shell.execute("tap 提交");

    ASSERT_TRUE(spinUntil([] { return alert() != nullptr; }));
    EXPECT_EQ(alertText(), std::string("提示|") + lab::UserCommentHandler::kThanks + "|确定");
    ASSERT_EQ(comments.comments().size(), 1u);
    EXPECT_EQ(comments.comments().front().contact, std::optional<std::string>(""));
    // Every command was taken: the shell said nothing.
    EXPECT_EQ(out.str(), "");
}

// The field empties both when the command ends at '=' and when a single space follows it.
INSTANTIATE_TEST_SUITE_P(Commands, FeedbackShellTest,
                         ::testing::Values(Emptying{"NothingAfterTheEquals", "type #feedNumber ="},
                                           Emptying{"TheSeparatorsSpaceAlone", "type #feedNumber = "}),
                         [](const ::testing::TestParamInfo<Emptying>& info) { return std::string(info.param.name); });

// Numbers starting 13, 14, 15 and 18 are each accepted; each round dismisses the thanks alert
// before the next submission.
TEST_F(FeedbackTest, MobileNumbersOfEveryPrefixAreAccepted) {
    open();
    for (const char* number : {"13301234567", "14501234567", "15301234567", "18901234567"}) {
        SCOPED_TRACE(number);
        fill("很慢", number);
        submitAndWait();
        driver.pressAlertButton("确定");
    }
    EXPECT_EQ(comments.comments().size(), 4u);
}

// One unreadable reply: the failure the service gives and the message expected, where an empty
// message means no alert.
struct FailedReply {
    const char* name;
    lab::OwnServiceFake::Failure failure;
    const char* message;  // empty: no alert
};

void PrintTo(const FailedReply& c, std::ostream* os) { *os << c.name; }

class FeedbackReplyTest : public FeedbackTest, public ::testing::WithParamInterface<FailedReply> {};

TEST_P(FeedbackReplyTest, RepliesThatCannotBeReadAreToldOrIgnored) {
    ownService.failNext(lab::UserCommentHandler::kOperation, GetParam().failure);
    open();
    fill("很慢", "");
    driver.tap("提交");
    // The HUD going away marks the end of the submission, whether or not an alert follows.
    ASSERT_TRUE(spinUntil([&] { return ui::ProgressHUD::HUDForView(*form->view()) == nullptr; }));
    settle();
    if (*GetParam().message == '\0') {
        EXPECT_EQ(alert(), nullptr);
    } else {
        EXPECT_EQ(alertText(), std::string("提示|") + GetParam().message + "|确定");
    }
}

// Only a server error is told; empty, undecryptable, result-less and non-object replies end with
// no alert.
INSTANTIATE_TEST_SUITE_P(
    Replies, FeedbackReplyTest,
    ::testing::Values(FailedReply{"ServerError", lab::OwnServiceFake::Failure::ServerError, "提交失败"},
                      FailedReply{"Empty", lab::OwnServiceFake::Failure::Empty, ""},
                      FailedReply{"Undecryptable", lab::OwnServiceFake::Failure::Undecryptable, ""},
                      FailedReply{"NoResult", lab::OwnServiceFake::Failure::NoResult, ""},
                      FailedReply{"NotObject", lab::OwnServiceFake::Failure::NotObject, ""}),
    [](const ::testing::TestParamInfo<FailedReply>& info) { return std::string(info.param.name); });

TEST_F(FeedbackTest, ATransportFailureIsToldAsANetworkProblem) {
    // A reset connection on the service path is told as a network problem, and the HUD is removed.
    ownService.http().enqueue("POST", "/wlanapi/eservice", lab::Answer::reset());
    open();
    fill("很慢", "");
    submitAndWait();
    EXPECT_EQ(alertText(), "提示|网络异常，请您检查网络设置，或使用3G网络访问.|确定");
    EXPECT_EQ(ui::ProgressHUD::HUDForView(*form->view()), nullptr);
}

// Picking row 2 in the picker pops back to the form, sets fbType to 2, retitles the button and
// sends "2".
TEST_F(FeedbackTest, TheChosenTypeIsShownAndSent) {
    open();
    EXPECT_EQ(form->typeBtn()->titleForState(ui::ControlState::Normal), "信号太弱，无法连接");
    driver.tap("#typeBtn");
    auto* picker = dynamic_cast<FeedbackTypeViewController*>(top());
    ASSERT_NE(picker, nullptr);
    EXPECT_EQ(picker->title(), "反馈类型");
    driver.selectRow(2);
    EXPECT_EQ(top(), form.get());
    EXPECT_EQ(form->fbType(), 2);
    EXPECT_EQ(form->typeBtn()->titleForState(ui::ControlState::Normal), "信号质量太差");

    fill("很卡", "");
    submitAndWait();
    ASSERT_EQ(comments.comments().size(), 1u);
    EXPECT_EQ(comments.comments().front().type, "2");
}

// Codes 0 and 1 have their own texts, while 3 and 4 both read as the same "other" text.
TEST(FeedbackTypeText, EveryCodeAboveTheTableReadsOther) {
    EXPECT_EQ(FeedbackTypeViewController::typeText(0), "信号太弱，无法连接");
    EXPECT_EQ(FeedbackTypeViewController::typeText(1), "认证失败");
    EXPECT_EQ(FeedbackTypeViewController::typeText(3), "其他");
    EXPECT_EQ(FeedbackTypeViewController::typeText(4), "其他");
}

// Pushed alone, with no form as delegate, a picked row neither changes the picker's type nor pops
// the picker.
TEST_F(FeedbackTest, APickerWithoutDelegateChangesNothing) {
    auto picker = std::make_shared<FeedbackTypeViewController>();
    push(picker);
    driver.selectRow(1);
    EXPECT_EQ(picker->feedbacktype(), 0);
    EXPECT_EQ(top(), picker.get());
}

}  // namespace
}  // namespace screen_test
