/*
 * Tests the account editor form, pushed on a navigation stack, with the fixture acting as its
 * delegate and recording each delegate call in `calls`. Tests fill the form through the driver or
 * straight through the input fields. Account edits of more than 10 characters start asynchronous
 * home-area lookups, so tests wait until pendingLookups() drains before checking the area, the
 * location cell or the password button. Saves are checked through the stored account list, alerts
 * and the delegate's calls. A FullDisk scope makes writes fail. Password fetches go to a fake
 * HTTPS service whose answers can hang or be held until released. The clock is advanced by hand to
 * step the password button's countdown.
 */
#include "StackTest.h"

#include "FullDisk.h"

#include "AccountConfigUtil.h"
#include "AccountViewController.h"
#include "AccountViewControllerDelegate.h"
#include "CityViewController.h"
#include "Clock.h"
#include "Device.h"
#include "FileManager.h"
#include "KeyedArchive.h"
#include "ProvinceMapper.h"
#include "Settings.h"

#include <algorithm>
#include <string>
#include <vector>

namespace screen_test {
namespace {

class AccountEditorTest : public StackTest, public AccountViewControllerDelegate {
protected:
    // The editor goes before the stack so the fixture no longer holds it when the stack is torn
    // down.
    void TearDown() override {
        editor.reset();
        StackTest::TearDown();
    }
    // Notes whether the store holds the record in the row when the delegate hears of it.
    bool removeEditRowAccount(int row, const fnd::Value& record) override {
        const fnd::Value::Array stored = AccountConfigUtil::GetAccountList().value_or(fnd::Value::Array{});
        const bool inRow = row >= 0 && static_cast<std::size_t>(row) < stored.size() && stored[row] == record;
        calls.push_back("remove " + std::to_string(row) + " " + record["CFG_UserName"].stringValue() +
                        (inRow ? " stored" : " not stored"));
        return delegateWrites;
    }
    // The delegate must be handed the very editor this fixture made.
    void AccountViewControllerDidSaved(AccountViewController& saved) override {
        EXPECT_EQ(&saved, editor.get());
        calls.push_back("saved");
    }

    // All defaults and the delegate are set before push, so they are in place when the screen is
    // first shown. row -1 means no edited row.
    void open(int mode, int row = -1, std::optional<std::string> number = std::nullopt,
              std::optional<std::string> password = std::nullopt, std::optional<std::string> location = std::nullopt) {
        editor = std::make_shared<AccountViewController>(mode);
        editor->setDelegate(this);
        editor->setEditRow(row);
        editor->setDefaultNum(std::move(number));
        editor->setDefaultPwd(std::move(password));
        editor->setDefaultLocation(std::move(location));
        push(editor);
    }
    // Types `account` and waits for the home-area lookups that its edits of more than 10 characters
    // start.
    void typeAccount(const std::string& account) {
        driver.typeInto("#account", account);
        // A false result from spinUntil ends the test here, rather than checking a form still
        // waiting for answers.
        ASSERT_TRUE(spinUntil([&] { return editor->pendingLookups() == 0; }));
    }
    std::string locationText() { return editor->locationCell()->detailTextLabel()->text(); }
    // A fixed area has no accessory on its cell; test
    // ATimeCardTypedInLowerCaseIsUpperCasedWhenEditingEnds shows the picker then does not open.
    bool locationFixed() {
        return editor->locationCell()->accessoryType() == ui::TableViewCell::AccessoryType::None;
    }
    // at() throws on an unknown sid, which fails the test instead of comparing with an empty name.
    static std::string nameOf(const std::string& sid) { return ProvinceMapper::sharedManager().provinces().at(sid); }
    // Returns the user names in stored order, and an empty list when nothing is stored.
    static std::vector<std::string> storedNames() {
        std::vector<std::string> names;
        for (const auto& record : AccountConfigUtil::GetAccountList().value_or(fnd::Value::Array{}))
            names.push_back(record["CFG_UserName"].stringValue());
        return names;
    }
    static void storeList(const std::vector<fnd::Value>& records) {
        ASSERT_TRUE(AccountConfigUtil::SaveAccountList(fnd::Value::Array(records)));
    }
    // Builds a record in the shape the store keeps, with user name, city and password keys, so
    // whole records can be compared.
    static fnd::Value record(const std::string& name, const std::string& city, const std::string& password) {
        return fnd::Value::dictionary({{"CFG_UserName", name}, {"CFG_City", city}, {"CFG_Password", password}});
    }

    std::shared_ptr<AccountViewController> editor;
    std::vector<std::string> calls;
    // What the delegate answers.
    bool delegateWrites = true;
};

// An edited account with a stored area "sh" shows that area and leaves the password button
// enabled.
TEST_F(AccountEditorTest, OpensWithTheDefaultsOfTheEditedAccount) {
    open(AccountViewController::kModeEdit, 0, kMobile, kPassword, "sh");
    EXPECT_EQ(editor->userInput()->text(), kMobile);
    EXPECT_EQ(editor->passInput()->text(), kPassword);
    EXPECT_TRUE(editor->passInput()->isSecureTextEntry());
    // A stored home area wins over the one the number maps to.
    EXPECT_EQ(editor->userLocation(), "sh");
    EXPECT_EQ(locationText(), nameOf("sh"));
    EXPECT_TRUE(editor->passwordBtn()->isEnabled());
    EXPECT_TRUE(driver.exists("帐号:"));
    EXPECT_TRUE(driver.exists("开户地:"));
}

// "ch123456789" opens already upper-cased as kTimeCard. It takes the time card's area, fixed, and
// disables the password button.
TEST_F(AccountEditorTest, ANumberWithoutStoredAreaTakesTheMappedOneAndFixesIt) {
    open(AccountViewController::kModeEdit, 0, "ch123456789", "card77x", std::nullopt);
    // The opening name is upper-cased as at the end of editing.
    EXPECT_EQ(editor->userInput()->text(), kTimeCard);
    EXPECT_EQ(editor->userLocation(), ProvinceMapper::kTimeCardSid);
    EXPECT_TRUE(locationFixed());
    EXPECT_FALSE(editor->passwordBtn()->isEnabled());
}

// Row 2 of the form opens the province picker. Choosing a province pops the picker and puts its
// name in the location cell.
TEST_F(AccountEditorTest, AnEmptyFormShowsThePromptAndThePickerChoosesTheArea) {
    open(AccountViewController::kModeAdd);
    EXPECT_EQ(locationText(), "请选择开户地");
    EXPECT_FALSE(locationFixed());
    driver.selectRow(2);
    auto* picker = dynamic_cast<CityViewController*>(top());
    ASSERT_NE(picker, nullptr);
    const std::vector<std::string> sids = ProvinceMapper::sharedManager().sidArray();
    // The picker's rows follow sidArray's order, so the position of "zj" in it is the row to
    // select.
    driver.selectRow(static_cast<int>(std::find(sids.begin(), sids.end(), "zj") - sids.begin()));
    EXPECT_EQ(top(), editor.get());
    EXPECT_EQ(editor->userLocation(), "zj");
    EXPECT_EQ(locationText(), nameOf("zj"));
}

// One refused form: an empty location means none is chosen, and an empty focused means the focus
// is not checked.
struct Refusal {
    const char* name;
    const char* account;
    const char* location;  // empty: none chosen
    const char* password;
    const char* message;
    const char* focused;  // "#account", "#password" or empty
};

void PrintTo(const Refusal& c, std::ostream* os) { *os << c.name; }

class AccountEditorRefusalTest : public AccountEditorTest, public ::testing::WithParamInterface<Refusal> {};

// Area and account are set directly, each followed by a reload. The absent account file proves
// nothing was written, since no list is stored before this test. The delegate must not be called
// either.
TEST_P(AccountEditorRefusalTest, TheFirstFailedCheckIsToldAndNothingIsSaved) {
    open(AccountViewController::kModeAdd);
    if (*GetParam().location != '\0') {
        editor->setDefaultLocation(std::string(GetParam().location));
        editor->tableView().reloadData();
    }
    editor->userInput()->setText(GetParam().account);
    editor->tableView().reloadData();
    editor->passInput()->setText(GetParam().password);
    driver.tap("存储");
    EXPECT_EQ(alertText(), std::string("提示|") + GetParam().message + "|确定");
    if (*GetParam().focused != '\0') {
        EXPECT_TRUE(driver.get(GetParam().focused).isFirstResponder());
    }
    EXPECT_FALSE(fnd::FileManager::exists(AccountConfigUtil::GetMutipleAccountFileName()));
    EXPECT_TRUE(calls.empty());
}

// The weak-password message ends with the fake service's hotline, so it is built from kHotline.
const std::string kWeak = std::string("很抱歉，您当前所用的密码较弱或帐号密码包含了中文字符，请致电") +
                          lab::PasswordServiceFake::kHotline + "重置密码";

// Examples of weak passwords: "888888" repeats one digit, "123456" rises, and "301234" is the run
// of characters 2 to 7 of the account 13301234567. An empty name is reported before the empty
// password that comes with it.
INSTANTIATE_TEST_SUITE_P(
    Forms, AccountEditorRefusalTest,
    ::testing::Values(
        Refusal{"EmptyNameAndPassword", "", "", "", "请输入您的登录帐号", "#account"},
        Refusal{"NoHomeArea", "0571123", "", "k9m2x7q",
                "请选择您登录帐号所对应的开户地,若系统无法识别帐号所在地区可默认选择“全国”或“全国中心”", ""},
        Refusal{"EmptyPassword", "13301234567", "", "", "请输入帐号对应的登录密码", "#password"},
        Refusal{"RepeatedDigit", "13301234567", "", "888888", kWeak.c_str(), ""},
        Refusal{"RisingDigits", "13301234567", "", "123456", kWeak.c_str(), ""},
        Refusal{"ChinesePassword", "13301234567", "", "密码密码abc", kWeak.c_str(), ""},
        Refusal{"PartOfTheAccount", "13301234567", "", "301234", kWeak.c_str(), ""}),
    [](const ::testing::TestParamInfo<Refusal>& info) { return std::string(info.param.name); });

// Below system version 7 a weak password shows an inline tip instead of an alert. The tip's alpha
// becomes 1 and the table moves down by 50. Typing any new password drops the tip to alpha 0.1 and
// moves the table back; nothing is stored either way.
TEST_F(AccountEditorTest, BelowSystemVersion7AWeakPasswordShowsTheInlineTipOnce) {
    ui::Device::currentDevice().setSystemVersion("6.1");
    open(AccountViewController::kModeAdd);
    ASSERT_NE(editor->weakpasswordTips(), nullptr);
    editor->userInput()->setText(kMobile);
    editor->tableView().reloadData();
    editor->passInput()->setText("888888");
    const double tableTop = editor->tableView().frame().y();
    driver.tap("存储");
    EXPECT_EQ(alert(), nullptr);
    EXPECT_EQ(editor->weakpasswordTips()->alpha(), 1);
    EXPECT_EQ(editor->tableView().frame().y(), tableTop + 50);
    // A second attempt while the tip shows changes nothing.
    driver.tap("存储");
    EXPECT_EQ(editor->tableView().frame().y(), tableTop + 50);
    // Any change of the password hides it.
    driver.typeInto("#password", "k9m2x7q");
    EXPECT_DOUBLE_EQ(editor->weakpasswordTips()->alpha(), 0.1);
    EXPECT_EQ(editor->tableView().frame().y(), tableTop);
    EXPECT_FALSE(fnd::FileManager::exists(AccountConfigUtil::GetMutipleAccountFileName()));
}

// Adding appends after the existing record. The delegate hears only "saved", with no remove call,
// and the stored city "bj" comes from the lookup of kMobile.
TEST_F(AccountEditorTest, SavingInAddModeAppendsTheRecordAndTellsTheDelegateLast) {
    storeList({record("13912345678", "zx", "other77x")});
    open(AccountViewController::kModeAdd);
    typeAccount(kMobile);
    driver.typeInto("#password", kPassword);
    driver.tap("存储");
    EXPECT_EQ(calls, std::vector<std::string>{"saved"});
    EXPECT_EQ(storedNames(), (std::vector<std::string>{"13912345678", kMobile}));
    const auto saved = AccountConfigUtil::GetAccountList()->back();
    EXPECT_EQ(saved, record(kMobile, "bj", kPassword));
}

// The edited record takes its row's place in the store before the delegate hears of it.
TEST_F(AccountEditorTest, SavingInEditModeStoresTheRecordInItsRowThenTellsTheDelegate) {
    // "stored" in the remove entry shows that row 1 already held the new record when the delegate
    // was called.
    storeList({record("13301234567", "bj", "k9m2x7q"), record("13912345678", "zx", "other77x")});
    open(AccountViewController::kModeEdit, 1, "13912345678", "other77x", "zx");
    driver.typeInto("#password", "new77pass");
    driver.tap("存储");
    EXPECT_EQ(calls, (std::vector<std::string>{"remove 1 13912345678 stored", "saved"}));
    EXPECT_EQ(AccountConfigUtil::GetAccountList()->back(), record("13912345678", "zx", "new77pass"));
}

// A save whose write fails is told, in either mode; the form stays open with what was typed, the
// list as it was, and the delegate hears of no save.
TEST_F(AccountEditorTest, ASaveThatCannotBeWrittenIsToldAndTheFormStaysOpen) {
    // Each case stores the same list again and reopens the form. The alert is dismissed at the end
    // of the loop so the next case starts without one.
    const std::vector<fnd::Value> stored = {record("13301234567", "bj", "k9m2x7q"),
                                            record("13912345678", "zx", "other77x")};
    const struct {
        const char* name;
        int mode;
        int row;
    } cases[] = {{"adding", AccountViewController::kModeAdd, -1}, {"editing", AccountViewController::kModeEdit, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        storeList(stored);
        open(c.mode, c.row, "13912345678", "other77x", "zx");
        driver.typeInto("#password", "new77pass");
        {
            // The full disk lasts only for the tap, so the reads of the list that follow are not
            // affected.
            const test_support::FullDisk full;
            driver.tap("存储");
        }
        EXPECT_EQ(alertText(), "提示|帐号信息无法写入本机存储，请检查存储空间后重新尝试！|确定");
        EXPECT_TRUE(calls.empty());
        EXPECT_EQ(top(), editor.get());
        EXPECT_EQ(editor->passInput()->text(), "new77pass");
        EXPECT_EQ(AccountConfigUtil::GetAccountList(), stored);
        driver.pressAlertButton("确定");
    }
}

// The list screen's own write after an edit (the current account) failing fails the save too.
TEST_F(AccountEditorTest, ADelegateThatCannotWriteFailsTheSave) {
    // With delegateWrites false the delegate's remove reports a failed write. The editor shows the
    // write error and does not call saved.
    storeList({record("13912345678", "zx", "other77x")});
    delegateWrites = false;
    open(AccountViewController::kModeEdit, 0, "13912345678", "other77x", "zx");
    driver.typeInto("#password", "new77pass");
    driver.tap("存储");
    EXPECT_EQ(calls, std::vector<std::string>{"remove 0 13912345678 stored"});
    EXPECT_EQ(alertText(), "提示|帐号信息无法写入本机存储，请检查存储空间后重新尝试！|确定");
    EXPECT_EQ(top(), editor.get());
}

// One typed account: the area expected after the lookup, whether it is fixed, and whether the
// password button is shown and enabled.
struct Typed {
    const char* name;
    const char* account;
    const char* homeArea;
    bool fixed;
    bool buttonShown;
    bool buttonEnabled;
};

void PrintTo(const Typed& c, std::ostream* os) { *os << c.name; }

class AccountEditorTypingTest : public AccountEditorTest, public ::testing::WithParamInterface<Typed> {};

// The password is typed first, and entering the account empties it at once, before any lookup
// answers.
TEST_P(AccountEditorTypingTest, AnElevenCharacterNameSetsTheAreaAndTheButtonAndEmptiesThePassword) {
    open(AccountViewController::kModeAdd);
    driver.typeInto("#password", "typed first");
    driver.typeInto("#account", GetParam().account);
    EXPECT_EQ(editor->passInput()->text(), "") << "the edit itself empties the password";
    ASSERT_TRUE(spinUntil([&] { return editor->pendingLookups() == 0; }));
    EXPECT_EQ(editor->userLocation(), GetParam().homeArea);
    EXPECT_EQ(locationText(), nameOf(GetParam().homeArea));
    EXPECT_EQ(locationFixed(), GetParam().fixed);
    EXPECT_EQ(editor->passwordBtn()->isHidden(), !GetParam().buttonShown);
    EXPECT_EQ(editor->passwordBtn()->isEnabled(), GetParam().buttonEnabled);
}

// The first number gets area "bj" with a usable button. The second gets "zx" with the button shown
// but disabled. The time card gets "qg", fixed, with the button hidden.
INSTANTIATE_TEST_SUITE_P(Accounts, AccountEditorTypingTest,
                         ::testing::Values(Typed{"OperatorMobile", "13301234567", "bj", false, true, true},
                                           Typed{"OtherMobile", "13912345678", "zx", false, true, false},
                                           Typed{"TimeCard", "CH123456789", "qg", true, false, false}),
                         [](const ::testing::TestParamInfo<Typed>& info) { return std::string(info.param.name); });

// The lookup's answer is applied once the main loop turns; the person may have typed the password
// by then, and it stays and is saved.
TEST_F(AccountEditorTest, APasswordTypedBeforeTheLookupAnswersIsKept) {
    open(AccountViewController::kModeAdd);
    // No turn of the main loop between the two edits: the answer comes after both.
    editor->userInput()->replaceAllText(kMobile);
    editor->passInput()->replaceAllText(kPassword);
    ASSERT_TRUE(spinUntil([&] { return editor->pendingLookups() == 0; }));
    EXPECT_EQ(editor->userLocation(), "bj");
    EXPECT_EQ(editor->passInput()->text(), kPassword);

    driver.tap("存储");
    EXPECT_EQ(calls, std::vector<std::string>{"saved"});
    const auto list = AccountConfigUtil::GetAccountList().value_or(fnd::Value::Array{});
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0], record(kMobile, "bj", kPassword));
}

// "1330123456" has 10 characters, so no lookup starts: the password is kept and no area is set.
TEST_F(AccountEditorTest, TenCharactersNeverStartALookup) {
    open(AccountViewController::kModeAdd);
    driver.typeInto("#password", "typed first");
    driver.typeInto("#account", "1330123456");
    settle();
    EXPECT_EQ(editor->passInput()->text(), "typed first");
    EXPECT_FALSE(editor->userLocation());
}

// Return upper-cases the time card and moves focus to the password field.
TEST_F(AccountEditorTest, ATimeCardTypedInLowerCaseIsUpperCasedWhenEditingEnds) {
    open(AccountViewController::kModeAdd);
    typeAccount("ch123456789");
    driver.pressReturn();
    EXPECT_EQ(editor->userInput()->text(), kTimeCard);
    EXPECT_TRUE(editor->passInput()->isFirstResponder());
    // The fixed area cannot be changed in the picker.
    driver.selectRow(2);
    EXPECT_EQ(top(), editor.get());
}

// Only the lookup for the text now in the field may take effect, whatever order the answers arrive
// in.
TEST_F(AccountEditorTest, OnlyTheLookupOfTheTextNowInTheFieldIsApplied) {
    open(AccountViewController::kModeAdd);
    typeAccount(kMobile);
    // Every keystroke of the time card starts a lookup of its own; they may end in any order.
    driver.typeInto("#account", kTimeCard);
    ASSERT_TRUE(spinUntil([&] { return editor->pendingLookups() == 0; }));
    // Lookups of texts the field no longer holds (the mobile number's prefixes) change nothing.
    EXPECT_EQ(editor->userLocation(), "qg");
    EXPECT_TRUE(editor->passwordBtn()->isHidden());
}

// "09999999999x" has 12 characters and no known area. The area is cleared and the prompt comes
// back; the button stays shown but disabled.
TEST_F(AccountEditorTest, ANumberTheMapDoesNotKnowClearsTheAreaAndDisablesTheButton) {
    open(AccountViewController::kModeAdd);
    typeAccount(kMobile);
    ASSERT_EQ(editor->userLocation(), "bj");
    typeAccount("09999999999x");
    EXPECT_FALSE(editor->userLocation());
    EXPECT_EQ(locationText(), "请选择开户地");
    EXPECT_FALSE(locationFixed());
    EXPECT_FALSE(editor->passwordBtn()->isHidden());
    EXPECT_FALSE(editor->passwordBtn()->isEnabled());
}

class AccountEditorPasswordTest : public AccountEditorTest {
protected:
    // The countdown is read from the Disabled-state title, since the button stays disabled while
    // counting.
    std::string countdownTitle() { return editor->passwordBtn()->titleForState(ui::ControlState::Disabled); }
    // Advances the clock one second per step, so every step of the countdown can be observed.
    static void tick(int seconds = 1) {
        for (int i = 0; i < seconds; ++i) fnd::Clock::advance(1);
    }
};

// The answer hangs, so only the clock ends the countdown. Ticks 1 to 15 show "15" down to "1", and
// the 16th tick enables the button, restores its title and sets count to -1. The hung request is
// released at the end.
TEST_F(AccountEditorPasswordTest, TheButtonCountsFifteenDownAndIsUsableAgainOnTheSixteenthTick) {
    passwordService.https().enqueue("GET", lab::PasswordServiceFake::kPath, lab::Answer::hang());
    open(AccountViewController::kModeAdd);
    typeAccount(kMobile);
    driver.typeInto("#password", "old password");
    driver.tap("#getPassword");
    EXPECT_EQ(editor->passInput()->text(), "");
    EXPECT_TRUE(editor->passInput()->isFirstResponder());
    EXPECT_FALSE(editor->passwordBtn()->isEnabled());
    ASSERT_TRUE(spinUntil([&] { return passwordService.https().requestCount() == 1; }));
    EXPECT_EQ(passwordService.https().requests().front().query, "MobileNumber=13301234567");
    for (int shown = 15; shown >= 1; --shown) {
        tick();
        EXPECT_EQ(countdownTitle(), std::to_string(shown));
        EXPECT_FALSE(editor->passwordBtn()->isEnabled());
    }
    tick();
    EXPECT_TRUE(editor->passwordBtn()->isEnabled());
    EXPECT_EQ(countdownTitle(), AccountViewController::kPasswordTitle);
    EXPECT_EQ(editor->count(), -1);
    passwordService.https().release();
}

// After 3 ticks the title reads "13" (15, 14, 13). Releasing the held answer shows an alert, ends
// the countdown at once and hides the network activity indicator.
TEST_F(AccountEditorPasswordTest, AnEarlyAnswerIsShownAndEndsTheCountdownAtOnce) {
    passwordService.https().enqueue("GET", lab::PasswordServiceFake::kPath,
                                    lab::Answer::make(200, lab::PasswordServiceFake::codeDocument(0), "text/xml")
                                        .heldUntilRelease());
    open(AccountViewController::kModeAdd);
    typeAccount(kMobile);
    driver.tap("#getPassword");
    tick(3);
    ASSERT_EQ(countdownTitle(), "13");
    ASSERT_TRUE(spinUntil([&] { return passwordService.https().requestCount() == 1; }));
    passwordService.https().release();
    ASSERT_TRUE(spinUntil([] { return alert() != nullptr; }));
    EXPECT_EQ(alert()->title(), "提示");
    EXPECT_TRUE(editor->passwordBtn()->isEnabled());
    EXPECT_EQ(countdownTitle(), AccountViewController::kPasswordTitle);
    EXPECT_FALSE(ui::Application::sharedApplication().isNetworkActivityIndicatorVisible());
}

// One number that may not fetch a password, with the message expected for it.
struct RefusedNumber {
    const char* name;
    const char* account;
    std::string message;
};

void PrintTo(const RefusedNumber& c, std::ostream* os) { *os << c.name; }

class AccountEditorRefusedNumberTest : public AccountEditorPasswordTest,
                                       public ::testing::WithParamInterface<RefusedNumber> {};

// fetchPassword is called directly. The refusal alert must show, and after settling no request may
// have reached the service.
TEST_P(AccountEditorRefusedNumberTest, ANumberThatCannotGetAPasswordIsToldAndNothingIsSent) {
    open(AccountViewController::kModeAdd);
    editor->userInput()->setText(GetParam().account);
    editor->fetchPassword();
    EXPECT_EQ(alertText(), "提示|" + GetParam().message + "|确定");
    settle();
    EXPECT_EQ(passwordService.https().requestCount(), 0u);
}

// Covered: a number that is not a mobile one, a pipe among the digits, and a mobile number that
// the refusal message says is not eligible.
INSTANTIATE_TEST_SUITE_P(
    Numbers, AccountEditorRefusedNumberTest,
    ::testing::Values(RefusedNumber{"NotMobile", "0571123", "尊敬的用户：您输入的号码有误，请您核对您的手机号。"},
                      RefusedNumber{"PipeInPrefix", "1|301234567", "尊敬的用户：您输入的号码有误，请您核对您的手机号。"},
                      RefusedNumber{"OtherOperator", "13912345678",
                                    std::string("尊敬的用户：您还不是Skarvent用户，暂不能使用该功能，欢迎您前往Corvanta营业厅或拨打") +
                                        lab::PasswordServiceFake::kHotline + "号办理成为CorvantaSkarvent用户。"}),
    [](const ::testing::TestParamInfo<RefusedNumber>& info) { return std::string(info.param.name); });

// The held answer is released only after leaving the form, and 20 ticks run past the 15-second
// countdown. No alert may appear and the stack keeps only its root.
TEST_F(AccountEditorPasswordTest, LeavingTheFormCancelsTheRequestSilently) {
    passwordService.https().enqueue("GET", lab::PasswordServiceFake::kPath,
                                    lab::Answer::make(200, lab::PasswordServiceFake::codeDocument(0), "text/xml")
                                        .heldUntilRelease());
    open(AccountViewController::kModeAdd);
    typeAccount(kMobile);
    driver.tap("#getPassword");
    ASSERT_TRUE(spinUntil([&] { return passwordService.https().requestCount() == 1; }));
    driver.goBack();
    passwordService.https().release();
    tick(20);
    EXPECT_EQ(alert(), nullptr);
    EXPECT_EQ(navigation->viewControllers().size(), 1u);
}

// The call button opens a tel: URL built from the configured hotline.
TEST_F(AccountEditorTest, ThePhoneButtonCallsTheHotline) {
    open(AccountViewController::kModeAdd);
    driver.tap("#callForHelp");
    ASSERT_EQ(ui::Application::sharedApplication().openedURLs().size(), 1u);
    EXPECT_EQ(ui::Application::sharedApplication().openedURLs().front(),
              "tel:" + fnd::Settings::shared().string("service.hotline"));
}

}  // namespace
}  // namespace screen_test
