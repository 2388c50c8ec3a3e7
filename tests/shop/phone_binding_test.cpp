/*
 * Drives the profile screen that binds a phone number through a UI driver, against a lab binding
 * service and points ledger, and checks what the screen shows, says and sends. The fixture opens a
 * fresh screen in each test, and its helpers ask for a code and submit it. The tests cover a start
 * with and without a bound phone, and the code button's countdown against held, answered and hung
 * requests. They also cover input checks that send nothing, the profile choices, and accepted and
 * refused bindings.
 */
#include "ShopTest.h"

#include "IdentifierAddition.h"

#include <chrono>

#include "BindingPhoneViewController.h"
#include "Button.h"
#include "InstanceObject.h"
#include "UserDefaults.h"

#include "PhoneBindingHandler.h"
#include "PointsLedger.h"

namespace shop_test {
namespace {

class PhoneBindingTest : public ShopTest {
protected:
    // The service is given the ledger. This works only because `ledger` is declared before
    // `service` and so is constructed first; swapping the two declarations would hand the service
    // an unbuilt ledger.
    PhoneBindingTest() : ledger(ownService), service(ownService, ledger) {}

    void open() {
        // Each call makes a new screen and the fixture keeps a shared hold on it. A test can drop
        // that hold, so that only the navigation controller holds the screen.
        screen = std::make_shared<BindingPhoneViewController>();
        push(screen);
    }
    // Types the phone, asks for a code and closes the alert that tells it was sent.
    void askForCode() {
        driver.typeInto("#phone", kMobile);
        driver.tap("获取验证码");
        // A failed ASSERT here returns only from this helper, which is why callers wrap it in
        // ASSERT_NO_FATAL_FAILURE.
        ASSERT_TRUE(spinUntil([] { return alert() != nullptr; }));
        driver.pressAlertButton("确定");
    }
    // Types the code the binding service sent and submits the form.
    void submitCode() {
        driver.typeInto("#code", lab::PhoneBindingHandler::kCode);
        driver.tap("完善信息");
    }
    ui::Button& codeButton() { return *screen->vercodeBtn(); }
    // The countdown writes into the Disabled-state title. Once the countdown ends, that title
    // reads "验证码" again.
    std::string disabledTitle() { return codeButton().titleForState(ui::ControlState::Disabled); }

    lab::PointsLedger ledger;
    lab::PhoneBindingHandler service;
    std::shared_ptr<BindingPhoneViewController> screen;
};

TEST_F(PhoneBindingTest, WithoutABoundPhoneItAsksForTheProfile) {
    open();
    EXPECT_EQ(screen->title(), "完善个人信息");
    EXPECT_EQ(toast(), "您尚未完善个人信息，赶紧完善吧");
    EXPECT_TRUE(screen->phoneTextField()->isEnabled());
    EXPECT_EQ(screen->sexType(), 1);
    EXPECT_EQ(screen->ageGroupType(), 0);
    EXPECT_EQ(screen->careerType(), 0);
}

TEST_F(PhoneBindingTest, ABoundPhoneIsShownReadOnly) {
    bindPhone(kMobile);
    open();
    EXPECT_EQ(screen->phoneTextField()->text(), kMobile);
    EXPECT_FALSE(screen->phoneTextField()->isEnabled());
    EXPECT_EQ(toast(), "");
}

TEST_F(PhoneBindingTest, TheCodeButtonCountsDownFromSixtyUntilTheReply) {
    open();
    driver.typeInto("#phone", kMobile);
    // Holding the reply keeps the countdown running. After one tick the title reads 60; after 20
    // more it reads 40 while countNum already reads 39.
    ownService.holdNext("get.sms");
    driver.tap("获取验证码");
    tick();
    EXPECT_EQ(disabledTitle(), "60");
    EXPECT_FALSE(codeButton().isEnabled());
    tick(20);
    EXPECT_EQ(disabledTitle(), "40");
    EXPECT_EQ(screen->countNum(), 39);
    // The request is released only once the lab has received it, so the release frees this held
    // request.
    ASSERT_TRUE(ownService.http().waitForRequests(1, std::chrono::seconds(10)));
    ownService.http().release();
    ASSERT_TRUE(spinUntil([&] { return codeButton().isEnabled(); }));
    EXPECT_EQ(disabledTitle(), "验证码");
    // countNum reads -1 once the reply has stopped the countdown.
    EXPECT_EQ(screen->countNum(), -1);
    ASSERT_NE(alert(), nullptr);
    EXPECT_EQ(alert()->message(), "验证码已发送");
}

TEST_F(PhoneBindingTest, TheCodeReplyEndsTheCountdownAndTellsTheServicesText) {
    open();
    driver.typeInto("#phone", kMobile);
    driver.tap("获取验证码");
    ASSERT_TRUE(spinUntil([] { return alert() != nullptr; }));
    EXPECT_EQ(alert()->message(), "验证码已发送");
    EXPECT_TRUE(codeButton().isEnabled());
    EXPECT_EQ(lastParameters("get.sms"), fnd::Value::dictionary({{"userPhone", kMobile}}));
}

TEST_F(PhoneBindingTest, ACodeRequestThatTimesOutEndsTheCountdownWithTheNetworkText) {
    open();
    driver.typeInto("#phone", kMobile);
    // A hung answer never replies. The 45 ticks carry the wait past the request's timeout, so the
    // network text is shown and the button comes back.
    ownService.http().enqueue("POST", "/wlanapi/eservice", lab::Answer::hang());
    driver.tap("获取验证码");
    tick(45);
    ASSERT_TRUE(spinUntil([] { return alert() != nullptr; }));
    EXPECT_EQ(alert()->message(), "网络异常，请您检查网络设置，或使用3G网络访问.");
    EXPECT_TRUE(codeButton().isEnabled());
    EXPECT_EQ(disabledTitle(), "验证码");
    // The hung request is released so that it does not outlast the test.
    ownService.http().release();
}

struct InputCase {
    const char* name;
    const char* phone;
    const char* code;
    const char* toast;
};

// gtest uses this to print only the case name in listings and failures.
void PrintTo(const InputCase& c, std::ostream* os) { *os << c.name; }

class BindingInputTest : public PhoneBindingTest, public ::testing::WithParamInterface<InputCase> {};

TEST_P(BindingInputTest, BadInputIsToldAndSendsNothing) {
    open();
    driver.typeInto("#phone", GetParam().phone);
    driver.typeInto("#code", GetParam().code);
    driver.tap("完善信息");
    EXPECT_EQ(toast(), GetParam().toast);
    settle();
    EXPECT_TRUE(operations().empty());
}

// Each case is refused on the screen before any request goes out. The lambda names each
// instantiation after its case.
INSTANTIATE_TEST_SUITE_P(Inputs, BindingInputTest,
                         ::testing::Values(InputCase{"EmptyPhone", "", "246810", "手机号不能为空!"},
                                           InputCase{"SecondDigitTwo", "12301234567", "246810", "手机号格式非法!"},
                                           InputCase{"TenDigits", "1330123456", "246810", "手机号格式非法!"},
                                           InputCase{"EmptyCode", "13301234567", "", "验证码不能为空哦!"}),
                         [](const ::testing::TestParamInfo<InputCase>& info) { return std::string(info.param.name); });

TEST_F(PhoneBindingTest, AnInvalidPhoneAsksForNoCode) {
    open();
    driver.typeInto("#phone", "12301234567");
    driver.tap("获取验证码");
    EXPECT_EQ(toast(), "手机号格式非法!");
    settle();
    EXPECT_TRUE(operations().empty());
}

TEST_F(PhoneBindingTest, UncheckingTheFirstAgeGroupChecksTheOthersAndTheSecondCounts) {
    open();
    // The age groups start at 0 and tapping "18岁以下" moves them to 1. The sex starts at 1 and
    // becomes 0 for "女"; the career starts at 0 and becomes 2 for "自由职业者".
    driver.tap("18岁以下");
    EXPECT_EQ(screen->ageGroupType(), 1);
    driver.tap("女");
    EXPECT_EQ(screen->sexType(), 0);
    driver.tap("自由职业者");
    EXPECT_EQ(screen->careerType(), 2);
}

TEST_F(PhoneBindingTest, AnAcceptedBindingStoresThePhoneAndTheBalanceAndCloses) {
    // Seeds 30 points on both the device and the phone. After the binding, lastPoints reads 80,
    // which is these 30 plus the 50 the toast reports, and cuidpoints is gone.
    fnd::UserDefaults::standardUserDefaults().setInteger("cuidpoints", 30);
    ledger.setPhonePoints(kMobile, 30);
    const int* refreshes = countPosts("refreashPoints");
    open();
    ASSERT_NO_FATAL_FAILURE(askForCode());
    driver.tap("30岁以上");
    submitCode();
    ASSERT_TRUE(spinUntil([&] { return navigation->topViewController() != screen.get(); }));
    // Without a device identifier, the lookup uses the empty string.
    EXPECT_EQ(ledger.boundPhone(IdentifierAddition::uniqueDeviceIdentifier().value_or("")), kMobile);
    // "30岁以上" gives ageGroup 2, while gender 1 and professionInfo 0 stay at their starting values.
    EXPECT_EQ(ledger.lastProfile(), R"({"ageGroup":2,"gender":1,"professionInfo":0})");
    EXPECT_EQ(InstanceObject::bindPhoneString(), kMobile);
    EXPECT_EQ(defaultsValue("lastPoints"), fnd::Value(80));
    EXPECT_TRUE(defaultsValue("cuidpoints").isNull());
    EXPECT_EQ(*refreshes, 1);
    EXPECT_EQ(toast(), "完善个人信息成功,获得50时长豆");
}

TEST_F(PhoneBindingTest, ABindingWithoutGiftToastsTheServicesText) {
    // With no gift points the toast carries only the service's text, without the points part.
    ledger.setGiftPoints(0);
    open();
    ASSERT_NO_FATAL_FAILURE(askForCode());
    submitCode();
    ASSERT_TRUE(spinUntil([&] { return navigation->topViewController() != screen.get(); }));
    EXPECT_EQ(toast(), "完善个人信息成功");
}

// The personal centre pushes the screen and keeps no hold on it: the navigation controller's is
// the last, and the accepted binding closes the screen and still toasts.
TEST_F(PhoneBindingTest, AScreenHeldOnlyByItsNavigationClosesAndToasts) {
    open();
    // The weak pointer sees whether the screen outlives the navigation once the fixture's hold is
    // dropped. The raw pointer is used only to compare against the top controller.
    const std::weak_ptr<BindingPhoneViewController> opened = screen;
    const ui::ViewController* const shown = screen.get();
    screen.reset();
    ASSERT_NO_FATAL_FAILURE(askForCode());
    submitCode();
    ASSERT_TRUE(spinUntil([&] { return navigation->topViewController() != shown; }));
    EXPECT_TRUE(opened.expired());
    EXPECT_EQ(toast(), "完善个人信息成功,获得50时长豆");
}

TEST_F(PhoneBindingTest, AWrongCodeIsRefusedWithBothTexts) {
    open();
    driver.typeInto("#phone", kMobile);
    // "000000" is not the code the handler sends, so the service refuses it. The HUD is gone, no
    // phone is stored, and the screen stays on top.
    driver.typeInto("#code", "000000");
    driver.tap("完善信息");
    ASSERT_TRUE(spinUntil([] { return alert() != nullptr; }));
    EXPECT_EQ(alert()->message(), "验证码错误，请重新获取");
    EXPECT_EQ(screen->progressHud(), nullptr);
    EXPECT_EQ(InstanceObject::bindPhoneString(), std::nullopt);
    EXPECT_EQ(navigation->topViewController(), screen.get());
}

}  // namespace
}  // namespace shop_test
