/*
 * Tests of the dynamic-password button on the connection screen, using the password service's fake
 * HTTPS queue and fixture ticks. After a valid number is typed and its lookups finish, a tap
 * clears and focuses the password field, disables the button and shows a countdown in the disabled
 * title. The tests cover the countdown's length, its early end when the service answers, the toast
 * for refused numbers, and where that toast prints relative to the home-area picker.
 */
#include <ostream>
#include "screen_fixture.h"

#include "AlertView.h"
#include "Application.h"
#include "ZentravoViewController.h"

namespace screen_test {
namespace {

class DynamicPasswordTest : public ConnectionTest {
protected:
    ui::Button& button() { return *screen().passwordBtn(); }
    // The countdown is shown through the Disabled-state title, since the button stays disabled
    // while it runs.
    std::string countdownTitle() { return button().titleForState(ui::ControlState::Disabled); }
    static ui::AlertView* alert() { return dynamic_cast<ui::AlertView*>(ui::Application::sharedApplication().topPopup()); }
};

TEST_F(DynamicPasswordTest, TheButtonCountsDownFromFifteenAndIsUsableAgainAtTheSixteenthTick) {
    // The request is never answered, so only the ticks decide when the button comes back.
    passwordService.https().enqueue("GET", lab::PasswordServiceFake::kPath, lab::Answer::hang());
    open();
    settle();
    driver.typeInto("#account", kMobile);
    // The tap comes only after the lookups for the typed number have finished.
    ASSERT_TRUE(spinUntil([&] { return screen().pendingLookups() == 0; }));
    driver.typeInto("#password", "old password");
    driver.tap("获取密码");

    EXPECT_EQ(screen().passwordTextField()->text(), "");
    EXPECT_TRUE(screen().passwordTextField()->isFirstResponder());
    EXPECT_FALSE(button().isEnabled());
    ASSERT_TRUE(spinUntil([&] { return passwordService.https().requestCount() == 1; }));
    EXPECT_EQ(passwordService.https().requests().front().query, "MobileNumber=13301234567");
    // Ticks one through fifteen show 15 down to 1, and the button stays visible but disabled
    // throughout.
    for (int shown = 15; shown >= 1; --shown) {
        tick();
        EXPECT_EQ(countdownTitle(), std::to_string(shown));
        EXPECT_FALSE(button().isEnabled());
        EXPECT_FALSE(button().isHidden());
    }
    tick();
    EXPECT_TRUE(button().isEnabled());
    EXPECT_EQ(countdownTitle(), "获取密码");
    // Releases the hanging request so it does not outlive the test.
    passwordService.https().release();
}

TEST_F(DynamicPasswordTest, TheServicesMessageEndsTheCountdownAtOnce) {
    passwordService.https().enqueue("GET", lab::PasswordServiceFake::kPath,
                                    lab::Answer::make(200, lab::PasswordServiceFake::codeDocument(0), "text/xml")
                                        .heldUntilRelease());
    open();
    settle();
    driver.typeInto("#account", kMobile);
    ASSERT_TRUE(spinUntil([&] { return screen().pendingLookups() == 0; }));
    driver.tap("获取密码");
    // Three ticks show 15, 14, then 13.
    tick(3);
    ASSERT_EQ(countdownTitle(), "13");

    ASSERT_TRUE(spinUntil([&] { return passwordService.https().requestCount() == 1; }));
    passwordService.https().release();
    ASSERT_TRUE(spinUntil([] { return alert() != nullptr; }));
    EXPECT_EQ(alert()->title(), "提示");
    EXPECT_TRUE(button().isEnabled());
    EXPECT_EQ(countdownTitle(), "获取密码");
    // Once the answer has ended the countdown, a later tick does not start it again.
    tick();
    EXPECT_EQ(countdownTitle(), "获取密码");
}

// The toast of a refused number stands over the home-area picker opened while it shows: it prints
// after the picker's rows, which follow one another.
TEST_F(DynamicPasswordTest, TheToastPrintsAfterThePickerOpenedUnderIt) {
    open();
    settle();
    // No number has been typed, so the tap is refused with the wrong-number toast.
    driver.tap("获取密码");
    ASSERT_EQ(toast(), "尊敬的用户：您输入的号码有误，请您核对您的手机号。");
    driver.tap("[location_drop.png]");
    const std::string shown = driver.screen();
    EXPECT_NE(shown.find("  8) 上海\n  9) 江苏\n"), std::string::npos) << shown;
    // rfind starts at size - 2 so it skips the dump's trailing newline; the text after the newline
    // it finds is the dump's last line, which must be the toast.
    EXPECT_EQ(shown.substr(shown.rfind('\n', shown.size() - 2) + 1), toast() + "\n") << shown;
}

// One case of the refused-number suite: its test name, the account typed, and the toast expected.
struct RefusedNumber {
    const char* name;
    const char* account;
    const char* toast;
};

// Printed as words in test listings and failures (never as a byte dump).
void PrintTo(const RefusedNumber& c, std::ostream* os) { *os << c.name; }

class RefusedNumberTest : public DynamicPasswordTest, public ::testing::WithParamInterface<RefusedNumber> {};

// The button can still be enabled from an earlier text when the field holds one of these.
TEST_P(RefusedNumberTest, ANumberThatCannotGetAPasswordShowsItsToastAndSendsNothing) {
    open();
    settle();
    screen().accountTextField()->setText(GetParam().account);
    // fetchcode is called directly on the set text, so no typing events change the button first.
    screen().fetchcode();
    EXPECT_EQ(toast(), GetParam().toast);
    EXPECT_EQ(passwordService.https().requestCount(), 0u);
    EXPECT_TRUE(screen().passwordBtn()->isEnabled());
}

// The first number is not accepted as a mobile number; the second is a mobile number that belongs
// to another operator.
INSTANTIATE_TEST_SUITE_P(
    Numbers, RefusedNumberTest,
    ::testing::Values(RefusedNumber{"NotAMobileNumber", "12301234567", "尊敬的用户：您输入的号码有误，请您核对您的手机号。"},
                      RefusedNumber{"AnotherOperator", "13912345678",
                                    "尊敬的用户：您还不是Skarvent用户，暂不能使用该功能，欢迎您前往Corvanta营业厅或拨打"
                                    "10000号办理成为CorvantaSkarvent用户。"}),
    [](const ::testing::TestParamInfo<RefusedNumber>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace screen_test
