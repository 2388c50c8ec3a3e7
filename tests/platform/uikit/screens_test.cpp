/*
 * Drives sample screens through the test driver, which taps, types, deletes rows and presses alert
 * buttons, and reads back a text rendering of the window. The screens are an accounts list inside
 * a navigation controller, its add form with a text field, an alert and a web screen. Each sample
 * screen appends "title event" strings to a log vector owned by its fixture, and tests compare
 * that log with the exact order expected. Fixtures build and show the screen stack in SetUp and
 * then clear the log, so each test sees only the events it causes. Notification observers
 * registered under `this` are removed before the test returns, because their lambdas capture
 * locals by reference.
 */
#include "sample_screens.h"
#include "ui_test_support.h"

#include "DriverError.h"
#include "NotificationCenter.h"
#include "TextRenderer.h"
#include "TextView.h"
#include "URLError.h"

#include <gmock/gmock.h>

namespace ui::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// The accounts screen, holding three accounts, is the root of a navigation controller shown in the
// window; the form and the per-account screens are reached from it by taps.
class SampleScreensTest : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        // The screen keeps a pointer to log; log is declared before accounts and nav, so the
        // fixture destroys it after its own references to them.
        accounts = std::make_shared<AccountsScreen>(std::vector<std::string>{"13800000001", "13800000002", "CH12345678"},
                                                    &log);
        nav = std::make_shared<NavigationController>(accounts);
        show(nav);
        // Drops the load and appearance entries from showing the root, so tests start from an
        // empty log.
        log.clear();
    }

    std::vector<std::string> log;
    std::shared_ptr<AccountsScreen> accounts;
    std::shared_ptr<NavigationController> nav;
};

TEST_F(SampleScreensTest, PushAndPopChangeTheStackAndCallAppearanceInOrder) {
    driver.tap("13800000002");
    EXPECT_EQ(nav->viewControllers().size(), 2u);
    EXPECT_EQ(nav->topViewController()->title(), "13800000002");
    // The pushed screen loads first; then each phase runs on the old screen before the new one,
    // will-calls before did-calls.
    EXPECT_THAT(log, ElementsAre("13800000002 load", "我的时长卡 willDisappear", "13800000002 willAppear",
                                 "我的时长卡 didDisappear", "13800000002 didAppear"));
    // The title line puts the back button, labelled with the previous screen's title, in brackets
    // before the current title.
    EXPECT_THAT(driver.screen(), HasSubstr("=== [< 我的时长卡] 13800000002 ==="));
    EXPECT_TRUE(driver.exists("帐号 13800000002"));

    log.clear();
    driver.goBack();
    EXPECT_EQ(nav->viewControllers().size(), 1u);
    EXPECT_THAT(log, ElementsAre("13800000002 willDisappear", "我的时长卡 willAppear", "13800000002 didDisappear",
                                 "我的时长卡 didAppear"));
    // Popping with only the root left throws, and the stack is left unchanged at one screen.
    EXPECT_THROW(driver.goBack(), DriverError);
    EXPECT_EQ(nav->viewControllers().size(), 1u);
}

// A screen that notes where its view is when it hears that it will appear.
class PlaceRecordingScreen : public RecordingScreen {
public:
    PlaceRecordingScreen() : RecordingScreen("详情") {}
    // Takes the frame at viewWillAppear, so the test checks that the navigation controller has
    // placed the view before that call.
    void viewWillAppear(bool) override {
        top = view()->frame().y();
        height = view()->frame().height();
    }
    double top = 0;
    double height = 0;
};

TEST_F(SampleScreensTest, APushedScreenHasItsPlaceBelowTheBarWhenItHearsItWillAppear) {
    auto detail = std::make_shared<PlaceRecordingScreen>();
    nav->pushViewController(detail, true);
    EXPECT_EQ(detail->top, 64);
    // The view starts below the 64-point bar and fills the rest of the 568-point height, so 504
    // points.
    EXPECT_EQ(detail->height, 568 - 64);
}

TEST_F(SampleScreensTest, SwipeToDeleteUsesTheCustomTitleAndKeepsTheOtherCells) {
    int cellsBefore = accounts->cellsMade;
    // deleteRow returns the title of the delete button it pressed, which here comes from the
    // screen rather than a default.
    EXPECT_EQ(driver.deleteRow(0), "移除");
    EXPECT_THAT(accounts->accounts, ElementsAre("13800000002", "CH12345678"));
    EXPECT_EQ(accounts->table->numberOfRowsInSection(0), 2);
    // The rows below moved up with their cells; none was asked for again.
    EXPECT_EQ(accounts->cellsMade, cellsBefore);
    EXPECT_EQ(accounts->table->cellForRowAtIndexPath({0, 0})->textLabel().text(), "13800000002");
    EXPECT_THAT(driver.screen(), HasSubstr("  0) 13800000002 >\n  1) CH12345678 >\n"));

    EXPECT_THROW(driver.deleteRow(0, 1), DriverError);  // the add row cannot be edited
    // Row 5 of section 0 does not exist in a list of three.
    EXPECT_THROW(driver.deleteRow(5, 0), DriverError);
}

TEST_F(SampleScreensTest, ADeletionTheDataSourceDidNotMakeIsAnInvalidUpdate) {
    // The data source still reports the removed row, so the table's count after the deletion does
    // not match and it throws.
    accounts->forgetsToRemove = true;
    EXPECT_THROW(driver.deleteRow(1), std::logic_error);
}

TEST_F(SampleScreensTest, ModalPresentationRunsItsCompletionAndDismissalItsOwn) {
    driver.tap("+添加帐号");
    ASSERT_NE(accounts->presentedViewController(), nullptr);
    // The form's presenter is the navigation controller, not the accounts screen that asked for
    // the presentation.
    EXPECT_EQ(accounts->form->presentingViewController(), nav.get());
    EXPECT_THAT(log, ::testing::Contains("我的时长卡 presented"));
    EXPECT_THAT(driver.screen(), HasSubstr("=== 添加帐号 [完成] ==="));
    EXPECT_FALSE(driver.exists("13800000001"));  // covered by the presented screen
    EXPECT_FALSE(accounts->isVisible());

    log.clear();
    driver.tap("完成");
    EXPECT_EQ(nav->presentedViewController(), nullptr);
    // The dismissal completion ("dismissed") runs only after every appearance call of both
    // screens.
    EXPECT_THAT(log, ElementsAre("添加帐号 willDisappear", "我的时长卡 willAppear", "添加帐号 didDisappear",
                                 "我的时长卡 didAppear", "添加帐号 dismissed"));
    EXPECT_TRUE(driver.exists("13800000001"));
}

TEST_F(SampleScreensTest, AnAlertIsPressedByTitleAndBlocksTheScreenUntilThen) {
    driver.tap("13800000001");
    log.clear();
    driver.tap("提示");
    ASSERT_NE(Application::sharedApplication().topPopup(), nullptr);
    // The alert is drawn as a box with its title, message and buttons, bracketed in order.
    EXPECT_THAT(driver.screen(), HasSubstr("+-- 提示 --\n| 确定要删除吗？\n| [取消] [确定]\n+----\n"));
    EXPECT_THROW(driver.tap("帐号 13800000001"), DriverError);
    EXPECT_THROW(driver.goBack(), DriverError);
    // Pressing a title that is not one of the alert's buttons throws, and the alert stays up.
    EXPECT_THROW(driver.pressAlertButton("删除"), DriverError);

    driver.pressAlertButton("确定");
    // Both entries end with the same number, tied to the button pressed.
    EXPECT_THAT(log, ElementsAre("13800000001 clicked 988 1", "13800000001 dismissed 1"));
    EXPECT_EQ(Application::sharedApplication().topPopup(), nullptr);
    // With the alert gone, no button is left to press.
    EXPECT_THROW(driver.pressAlertButton("确定"), DriverError);
}

TEST_F(SampleScreensTest, TypingAsksTheDelegateForEveryCharacterAndSendsEditingEvents) {
    driver.tap("+添加帐号");
    std::vector<std::string> keyboard;
    auto& center = fnd::NotificationCenter::defaultCenter();
    // Records the y of the keyboard's end frame, its top edge once shown.
    center.addObserver(this, Keyboard::kWillShowNotification, nullptr, [&](const fnd::Notification& n) {
        keyboard.push_back("show " + std::to_string(static_cast<int>(Keyboard::rectFromValue(
                                         n.userInfo[Keyboard::kFrameEndUserInfoKey]).y())));
    });
    center.addObserver(this, Keyboard::kWillHideNotification, nullptr, [&](const fnd::Notification&) {
        keyboard.push_back("hide");
    });
    log.clear();

    driver.typeInto("手机号", "1391234567");
    // "1391234567" is ten characters; "8" makes eleven and is taken, and "9" is offered at
    // location 11 but refused, so the field keeps 11 characters.
    driver.type("89");  // the twelfth character is refused
    EXPECT_EQ(accounts->form->field->text(), "13912345678");
    ASSERT_GE(log.size(), 4u);
    EXPECT_THAT(std::vector<std::string>(log.begin(), log.begin() + 4),
                ElementsAre("添加帐号 shouldBegin", "添加帐号 didBegin", "添加帐号 EditingDidBegin",
                            "添加帐号 shouldChange 0,0 1"));
    EXPECT_THAT(log, ::testing::Contains("添加帐号 shouldChange 10,0 8"));
    EXPECT_THAT(log, ::testing::Contains("添加帐号 shouldChange 11,0 9"));
    // One EditingChanged per accepted character: 10 from typeInto plus the "8", so 11.
    EXPECT_EQ(std::count_if(log.begin(), log.end(), [](const std::string& l) { return l.find("EditingChanged") != std::string::npos; }),
              11);
    // A focused field is drawn in braces with a "|" caret after its text.
    EXPECT_THAT(driver.screen(), HasSubstr("{13912345678|}"));

    log.clear();
    driver.pressReturn();
    EXPECT_THAT(log, ElementsAre("添加帐号 shouldReturn", "添加帐号 didEnd", "添加帐号 EditingDidEnd"));
    // The keyboard shows once for the whole editing session, not once per character, and hides on
    // return.
    EXPECT_THAT(keyboard, ElementsAre("show 352", "hide"));
    // Return ended editing, so nothing is first responder and typing has no target.
    EXPECT_THROW(driver.type("1"), DriverError);
    center.removeObserver(this);
}

TEST_F(SampleScreensTest, TypingOverAFieldReplacesItsText) {
    driver.tap("+添加帐号");
    driver.typeInto("手机号", "13900000000");
    log.clear();
    // The field is found by its current text; its first change replaces the whole 11-character
    // range with "1".
    driver.typeInto("13900000000", "13");
    EXPECT_EQ(accounts->form->field->text(), "13");
    EXPECT_EQ(log.front(), "添加帐号 shouldChange 0,11 1");
}

// An empty text typed over a field deletes its text as a person does who selects it all: the
// delegate is asked once about the whole of it, the field tells the change as any typing does, and
// the screen prints it empty, its placeholder showing.
TEST_F(SampleScreensTest, AnEmptyTextTypedOverAFieldDeletesItsText) {
    driver.tap("+添加帐号");
    driver.typeInto("手机号", "139");
    int changes = 0;
    auto& center = fnd::NotificationCenter::defaultCenter();
    center.addObserver(this, TextField::kTextDidChangeNotification, nullptr,
                       [&changes](const fnd::Notification&) { ++changes; });
    log.clear();

    driver.typeInto("手机号", "");

    center.removeObserver(this);
    EXPECT_EQ(accounts->form->field->text(), "");
    // The replacement text is empty, so each entry ends in a bare space after the range.
    EXPECT_THAT(log, ElementsAre("添加帐号 shouldChange 0,3 ", "添加帐号 EditingChanged "));
    EXPECT_EQ(changes, 1);
    // An empty field shows its placeholder in parentheses.
    EXPECT_THAT(driver.screen(), HasSubstr("{(手机号)|}"));
}

// While a presented screen covers the form, the keyboard is gone and nothing a person types or the
// covered screen does puts a character into the form's field.
TEST_F(SampleScreensTest, APresentedScreenTakesTheKeyboardAndTypingReachesNoFieldBelowIt) {
    driver.tap("+添加帐号");
    driver.typeInto("手机号", "1330");
    ASSERT_TRUE(Keyboard::shared().isVisible());
    log.clear();
    auto messages = std::make_shared<RecordingScreen>("消息中心");
    // Presenting over the form makes the field resign, which ends editing and hides the keyboard.
    accounts->form->presentViewController(messages, true);
    EXPECT_FALSE(Keyboard::shared().isVisible());
    EXPECT_FALSE(accounts->form->field->isFirstResponder());
    EXPECT_THAT(log, ::testing::Contains("添加帐号 EditingDidEnd"));
    EXPECT_THAT(driver.screen(), ::testing::Not(HasSubstr("(keyboard)")));
    EXPECT_THROW(driver.type("5"), DriverError);
    // While covered, the field refuses to become first responder again.
    EXPECT_FALSE(accounts->form->field->becomeFirstResponder());
    EXPECT_FALSE(Keyboard::shared().isVisible());

    messages->dismissViewControllerAnimated(false);
    // settle lets the dismissal finish before the screen is read.
    driver.settle();
    EXPECT_EQ(accounts->form->field->text(), "1330");
    // The field is not focused after the dismissal, so it is drawn without the caret.
    EXPECT_THAT(driver.screen(), HasSubstr("{1330}"));
    driver.typeInto("手机号", "13305");
    EXPECT_EQ(accounts->form->field->text(), "13305");
}

// A screen that makes its text view the first responder while it builds its views.
class NoteScreen : public RecordingScreen {
public:
    NoteScreen() : RecordingScreen("加一句") {}
    void viewDidLoad() override {
        text = std::make_shared<TextView>(Rect{10, 10, 300, 90});
        view()->addSubview(text);
        // Called during viewDidLoad, before the screen is in the window; the test checks the focus
        // takes effect once it shows.
        text->becomeFirstResponder();
    }
    std::shared_ptr<TextView> text;
};

TEST_F(SampleScreensTest, AnInputMadeFirstResponderWhileItsScreenIsBuiltHasTheFocusOnceItShows) {
    auto pushed = std::make_shared<NoteScreen>();
    nav->pushViewController(pushed, true);
    EXPECT_TRUE(pushed->text->isFirstResponder());
    EXPECT_TRUE(Keyboard::shared().isVisible());
    driver.type("加一句");
    EXPECT_EQ(pushed->text->text(), "加一句");

    // Presented: the presentation takes the focus from the screen below, the new screen's input has it.
    auto presented = std::make_shared<NoteScreen>();
    pushed->presentViewController(presented, true);
    EXPECT_TRUE(presented->text->isFirstResponder());
    EXPECT_FALSE(pushed->text->isFirstResponder());
    driver.type("好");
    EXPECT_EQ(presented->text->text(), "好");
    presented->dismissViewControllerAnimated(false);
    driver.settle();

    // An input that gave the focus up again before its screen showed does not take it.
    auto changedMind = std::make_shared<NoteScreen>();
    // Calling view() loads it, which runs viewDidLoad and so asks for the focus.
    changedMind->view();  // built, not shown
    changedMind->text->resignFirstResponder();
    nav->pushViewController(changedMind, true);
    EXPECT_FALSE(changedMind->text->isFirstResponder());
    EXPECT_FALSE(Keyboard::shared().isVisible());
}

// A web screen inside a navigation controller that has already loaded a page with three links.
class WebScreenTest : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        screen = std::make_shared<WebScreen>(&log);
        show(std::make_shared<NavigationController>(screen));
        screen->web->loadRequest(fnd::URLRequest("http://portal.example/act/index.html"));
        // finishLoading supplies the page's HTML as if it had arrived for the pending request.
        screen->web->finishLoading(
            "<html><head><title>活动页</title></head><body>"
            "<a href=\"zivuduzade:%7B%22sumpoints%22%3A5%7D\">领取</a> <a href='tel:10086'>客服</a>"
            " <a href=\"next.html\">下一页</a></body></html>");
        driver.settle();
    }

    std::vector<std::string> log;
    std::shared_ptr<WebScreen> screen;
};

TEST_F(WebScreenTest, ALoadAsksFirstThenStartsAndFinishes) {
    EXPECT_THAT(log, ElementsAre("活动 load", "活动 willAppear", "活动 didAppear",
                                 "活动 shouldStart http://portal.example/act/index.html 5", "活动 didStart",
                                 "活动 didFinish 活动页"));
    EXPECT_THAT(driver.screen(), HasSubstr("<web http://portal.example/act/index.html \"活动页\">\n  领取 客服 下一页\n"
                                           "  -> 领取\n  -> 客服\n  -> 下一页\n"));
}

TEST_F(WebScreenTest, RefusedSchemesLeaveThePageAsItIs) {
    log.clear();
    driver.tap("领取");
    driver.tap("客服");
    // Neither link loads: the first scheme is handed to the screen's bridge, the tel link to the
    // application's openURL list.
    EXPECT_THAT(screen->bridged, ElementsAre("zivuduzade:%7B%22sumpoints%22%3A5%7D"));
    EXPECT_THAT(Application::sharedApplication().openedURLs(), ElementsAre("tel:10086"));
    EXPECT_THAT(log, ElementsAre("活动 shouldStart zivuduzade:%7B%22sumpoints%22%3A5%7D 0", "活动 shouldStart tel:10086 0"));
    EXPECT_FALSE(screen->web->isLoading());
    EXPECT_EQ(screen->web->pageURL(), "http://portal.example/act/index.html");
}

TEST_F(WebScreenTest, LinksResolveAgainstThePageAndBuildAHistory) {
    driver.tap("下一页");
    EXPECT_TRUE(screen->web->isLoading());
    // The relative href is resolved against the page's directory.
    EXPECT_EQ(screen->web->request().url(), "http://portal.example/act/next.html");
    EXPECT_TRUE(screen->web->finishLoading("<title>第二页</title>"));
    EXPECT_TRUE(screen->web->canGoBack());
    log.clear();
    // Going back asks the delegate again before reloading the earlier page.
    screen->web->goBack();
    driver.settle();
    EXPECT_THAT(log, ElementsAre("活动 shouldStart http://portal.example/act/index.html 2", "活动 didStart",
                                 "活动 didFinish 活动页"));
    EXPECT_TRUE(screen->web->canGoForward());
}

TEST_F(WebScreenTest, ARefusedRedirectInterruptsTheLoadAndANewLoadCancelsTheRunningOne) {
    driver.tap("下一页");
    log.clear();
    // redirect returns true although the delegate refuses the target; the refusal shows as a
    // failure that ends the load.
    EXPECT_TRUE(screen->web->redirect("zivuduzade:%7B%7D"));
    EXPECT_THAT(log, ElementsAre("活动 shouldStart zivuduzade:%7B%7D 5", "活动 didFail WebKitErrorDomain 102"));
    EXPECT_FALSE(screen->web->isLoading());

    screen->web->loadRequest(fnd::URLRequest("http://portal.example/a"));
    log.clear();
    screen->web->loadRequest(fnd::URLRequest("http://portal.example/b"));
    // The new load fails the running one with the cancellation code before it starts.
    EXPECT_THAT(log, ElementsAre("活动 shouldStart http://portal.example/b 5",
                                 std::string("活动 didFail ") + fnd::URLError::kDomain + " -999", "活动 didStart"));
}

// A page that keeps redirecting, to itself or elsewhere, is followed as far as URL loading follows
// redirects and then fails; the next load counts afresh.
TEST_F(WebScreenTest, RedirectsOfOneLoadAreBoundedAndTheLoadThenFails) {
    const std::string tooMany = std::string("活动 didFail ") + fnd::URLError::kDomain + " " +
                                std::to_string(fnd::URLError::HTTPTooManyRedirects);
    // Two loads in a row: the second reaching the same limit shows that the count restarts.
    for (int load = 0; load < 2; ++load) {
        SCOPED_TRACE(load);
        driver.tap("下一页");
        // Up to kMaximumRedirects hops are followed, whether they alternate pages or return to the
        // same one.
        for (int hop = 0; hop < WebView::kMaximumRedirects; ++hop) {
            EXPECT_TRUE(screen->web->redirect(hop % 2 ? "next.html" : "loop.html"));
            ASSERT_TRUE(screen->web->isLoading()) << hop;
        }
        log.clear();
        // One more hop passes the limit and fails the load.
        EXPECT_TRUE(screen->web->redirect("loop.html"));
        EXPECT_THAT(log, ElementsAre(tooMany));
        EXPECT_FALSE(screen->web->isLoading());
        // The second page never finished loading, so the page URL is still the first page.
        EXPECT_EQ(screen->web->pageURL(), "http://portal.example/act/index.html");
    }
}

}  // namespace
}  // namespace ui::testing
