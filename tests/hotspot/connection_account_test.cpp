#include "screen_fixture.h"

#include "AccountConfigUtil.h"
#include "CityViewController.h"
#include "Clock.h"
#include "KeyedArchive.h"
#include "NotificationCenter.h"
#include "PopoverListView.h"
#include "ProvinceMapper.h"
#include "TableView.h"
#include "VelantraWifi.h"
#include "ZentravoViewController.h"

#include <ostream>
#include <vector>

namespace screen_test {
namespace {

class AccountFieldsTest : public ConnectionTest {
protected:
    void SetUp() override {
        ConnectionTest::SetUp();
        for (const char* name : {"hiddenrootnavbar", "showrootnavbar"}) {
            fnd::NotificationCenter::defaultCenter().addObserver(
                this, name, nullptr, [this](const fnd::Notification& note) { posted.push_back(note.name); });
        }
    }
    void TearDown() override {
        fnd::NotificationCenter::defaultCenter().removeObserver(this);
        ConnectionTest::TearDown();
    }
    static std::string nameOf(const std::string& sid) { return ProvinceMapper::sharedManager().provinces().at(sid); }
    static void storeList(const std::vector<fnd::Value>& records) {
        ASSERT_TRUE(fnd::KeyedArchive::archiveRootObject(fnd::Value(fnd::Value::Array(records)),
                                                         AccountConfigUtil::GetMutipleAccountFileName()));
    }

    std::vector<std::string> posted;
};

TEST_F(AccountFieldsTest, TheFieldsFollowTheCurrentAccountHalfASecondAfterAccountConfig) {
    open();
    settle();
    EXPECT_EQ(screen().accountTextField()->text(), "");

    setAccount(kMobile, "sh", kPassword);
    fnd::NotificationCenter::defaultCenter().post("accountConfig");
    fnd::Clock::advance(0.4);
    EXPECT_EQ(screen().accountTextField()->text(), "");
    fnd::Clock::advance(0.1);
    EXPECT_EQ(screen().accountTextField()->text(), kMobile);
    EXPECT_EQ(screen().passwordTextField()->text(), kPassword);
    // A stored home area wins over the one the number maps to.
    EXPECT_EQ(screen().userLocation(), "sh");
    EXPECT_EQ(screen().locationLabel()->text(), nameOf("sh"));
    EXPECT_FALSE(screen().passwordBtn()->isHidden());
    EXPECT_TRUE(screen().passwordBtn()->isEnabled());
}

TEST_F(AccountFieldsTest, TheConnectFaceShowsTheHomeAreaNameAndEmptyWhenItIsUnknown) {
    open();
    settle();
    EXPECT_FALSE(screen().userLocation());
    EXPECT_EQ(screen().locationLabel()->text(), "");

    enterAccount(kMobile, kPassword);
    dialAndWait();
    ASSERT_TRUE(VelantraWifi::shareWifiManager().connected());
    tick();
    dialAndWait();
    ASSERT_FALSE(VelantraWifi::shareWifiManager().connected());
    EXPECT_EQ(screen().locationLabel()->text(), nameOf("bj"));
}

TEST_F(AccountFieldsTest, WhileLoggedInAccountConfigLeavesTheFieldsAlone) {
    open();
    settle();
    enterAccount(kMobile, kPassword);
    dialAndWait();
    ASSERT_TRUE(VelantraWifi::shareWifiManager().connected());

    setAccount("13912345678", "zx", "other77x");
    fnd::NotificationCenter::defaultCenter().post("accountConfig");
    fnd::Clock::advance(0.5);
    EXPECT_EQ(screen().accountTextField()->text(), kMobile);
}

// A screen that hands out a card makes it the current account and logs on; the hotspot may find the
// device online already (a session opened before). The login names no account then, and the fields
// keep showing the current one.
TEST_F(AccountFieldsTest, ALoginFoundOpenAlreadyKeepsTheCurrentAccountInTheFields) {
    open();
    settle();
    setAccount(kTimeCard, "qg", kPassword);
    fnd::NotificationCenter::defaultCenter().post("accountConfig");
    fnd::Clock::advance(0.5);
    ASSERT_EQ(screen().accountTextField()->text(), kTimeCard);

    gateway.setInternetOpen(true);
    VelantraWifi::shareWifiManager().loginAsyn(kTimeCard, kPassword);
    ASSERT_TRUE(spinUntil([] { return VelantraWifi::shareWifiManager().connected(); }));
    settle();
    EXPECT_EQ(screen().accountTextField()->text(), kTimeCard);
    EXPECT_EQ(screen().passwordTextField()->text(), kPassword);
}

struct DeletedAccount {
    const char* name;
    bool loggedOn;
};

// Printed as words in test listings and failures (never as a byte dump).
void PrintTo(const DeletedAccount& c, std::ostream* os) { *os << c.name; }

class DeletedAccountTest : public AccountFieldsTest, public ::testing::WithParamInterface<DeletedAccount> {};

// The account list deletes the current account: an empty record becomes the current account,
// "accountConfig" is posted and, while the account is logged on, the logoff follows. The fields
// then keep nothing of the deleted account (its home area would go with the next number typed) and
// look as at a start without an account, the dynamic-password button shown.
TEST_P(DeletedAccountTest, LeavesNothingOfItInTheFields) {
    open();
    settle();
    setAccount(kMobile, "sh", kPassword);
    fnd::NotificationCenter::defaultCenter().post("accountConfig");
    fnd::Clock::advance(0.5);
    ASSERT_EQ(screen().userLocation(), "sh");
    if (GetParam().loggedOn) {
        dialAndWait();
        ASSERT_TRUE(VelantraWifi::shareWifiManager().connected());
        ASSERT_TRUE(screen().passwordBtn()->isHidden());
    }

    ASSERT_TRUE(AccountConfigUtil::SaveCurrentAccount(fnd::Value::dictionary()));
    fnd::NotificationCenter::defaultCenter().post("accountConfig");
    fnd::Clock::advance(0.5);
    if (GetParam().loggedOn) {
        VelantraWifi::shareWifiManager().doLogoutAsyn();
        ASSERT_TRUE(spinUntil([] { return !VelantraWifi::shareWifiManager().isActived(); }));
        settle();
        ASSERT_FALSE(VelantraWifi::shareWifiManager().connected());
    }
    EXPECT_EQ(screen().accountTextField()->text(), "");
    EXPECT_EQ(screen().passwordTextField()->text(), "");
    EXPECT_FALSE(screen().userLocation());
    EXPECT_EQ(screen().locationLabel()->text(), "");
    EXPECT_FALSE(screen().passwordBtn()->isHidden());
    EXPECT_TRUE(screen().passwordBtn()->isEnabled());

    // A short number typed next takes no home area from the deleted account.
    enterAccount("88888888", kPassword);
    driver.tap("#dial");
    EXPECT_EQ(toast(), "请选择您帐号的开户地");
}

INSTANTIATE_TEST_SUITE_P(Logins, DeletedAccountTest,
                         ::testing::Values(DeletedAccount{"LoggedOff", false}, DeletedAccount{"LoggedOn", true}),
                         [](const ::testing::TestParamInfo<DeletedAccount>& info) { return std::string(info.param.name); });

struct TypedAccount {
    const char* name;
    const char* account;
    const char* homeArea;
    bool buttonShown;
    bool buttonEnabled;
};

// Printed as words in test listings and failures (never as a byte dump).
void PrintTo(const TypedAccount& c, std::ostream* os) { *os << c.name; }

class TypedAccountTest : public ConnectionTest, public ::testing::WithParamInterface<TypedAccount> {};

TEST_P(TypedAccountTest, ALongNumberSetsTheHomeAreaAndThePasswordButtonAndEmptiesThePassword) {
    open();
    settle();
    driver.typeInto("#password", "typed first");
    driver.typeInto("#account", GetParam().account);
    EXPECT_EQ(screen().passwordTextField()->text(), "") << "the edit itself empties the password";
    ASSERT_TRUE(spinUntil([&] { return screen().pendingLookups() == 0; }));

    EXPECT_EQ(screen().userLocation(), GetParam().homeArea);
    EXPECT_EQ(screen().passwordBtn()->isHidden(), !GetParam().buttonShown);
    EXPECT_EQ(screen().passwordBtn()->isEnabled(), GetParam().buttonEnabled);
}

INSTANTIATE_TEST_SUITE_P(Accounts, TypedAccountTest,
                         ::testing::Values(TypedAccount{"OperatorMobile", "13301234567", "bj", true, true},
                                           TypedAccount{"OtherMobile", "13912345678", "zx", true, false},
                                           TypedAccount{"TimeCard", "CH123456789", "qg", false, false}),
                         [](const ::testing::TestParamInfo<TypedAccount>& info) { return std::string(info.param.name); });

// The lookup's answer is applied once the main loop turns; the person may have typed the password
// by then, and it stays.
TEST_F(AccountFieldsTest, APasswordTypedBeforeTheLookupAnswersIsKept) {
    open();
    settle();
    // No turn of the main loop between the two edits: the answer comes after both.
    screen().accountTextField()->replaceAllText(kMobile);
    screen().passwordTextField()->replaceAllText(kPassword);
    ASSERT_TRUE(spinUntil([&] { return screen().pendingLookups() == 0; }));
    EXPECT_EQ(screen().userLocation(), "bj");
    EXPECT_EQ(screen().passwordTextField()->text(), kPassword);

    dialAndWait();
    EXPECT_EQ(toast(), "");
    EXPECT_TRUE(VelantraWifi::shareWifiManager().connected());
}

// A lookup answers on a later turn of the main loop; by then the field may hold another text, and
// the answer for the text it replaced changes nothing.
TEST_F(AccountFieldsTest, TheAnswerForATextTheFieldNoLongerHoldsIsDropped) {
    open();
    settle();
    // No turn of the main loop between the edits: the answer comes after both.
    screen().accountTextField()->replaceAllText("13912345678");
    screen().accountTextField()->replaceAllText("1391234567");
    ASSERT_TRUE(spinUntil([&] { return screen().pendingLookups() == 0; }));
    EXPECT_FALSE(screen().userLocation());
    EXPECT_EQ(screen().locationLabel()->text(), "");
}

TEST_F(AccountFieldsTest, AnAccountPickedWhileALookupRunsKeepsItsOwnHomeArea) {
    storeList({fnd::Value::dictionary({{"CFG_UserName", kTimeCard}, {"CFG_City", "qg"}, {"CFG_Password", "card77x"}})});
    open();
    settle();
    driver.tap("#accountList");
    screen().accountTextField()->replaceAllText("13912345678");
    driver.selectRow(0);
    ASSERT_EQ(screen().accountTextField()->text(), kTimeCard);
    ASSERT_TRUE(spinUntil([&] { return screen().pendingLookups() == 0; }));
    EXPECT_EQ(screen().userLocation(), "qg");
    EXPECT_EQ(screen().locationLabel()->text(), nameOf("qg"));
    EXPECT_TRUE(screen().passwordBtn()->isHidden());
}

// A text of ten characters or fewer is looked up nowhere and keeps the home area (one chosen by
// hand stays for a short fixed-line number typed after it); a longer one that the map does not know
// clears it, its name with it, and the dial asks for one.
TEST_F(AccountFieldsTest, ALongTextTheMapDoesNotKnowClearsTheHomeAreaAndItsName) {
    open();
    settle();
    enterAccount("13912345678", kPassword);
    ASSERT_EQ(screen().userLocation(), "zx");
    enterAccount("W1234", kPassword);
    EXPECT_EQ(screen().userLocation(), "zx");
    EXPECT_EQ(screen().locationLabel()->text(), nameOf("zx"));

    enterAccount("W1234567890", kPassword);
    EXPECT_FALSE(screen().userLocation());
    EXPECT_EQ(screen().locationLabel()->text(), "");
    EXPECT_FALSE(screen().passwordBtn()->isEnabled());
    driver.tap("#dial");
    EXPECT_EQ(toast(), "请选择您帐号的开户地");
}

TEST_F(AccountFieldsTest, ShortTextsNeverEmptyThePassword) {
    open();
    settle();
    driver.typeInto("#password", "typed first");
    driver.typeInto("#account", "1330123456");
    settle();
    EXPECT_EQ(screen().passwordTextField()->text(), "typed first");
    EXPECT_FALSE(screen().userLocation());
}

TEST_F(AccountFieldsTest, ATimeCardTypedInLowerCaseIsUpperCasedWhenEditingEnds) {
    open();
    settle();
    driver.typeInto("#account", "ch123456789");
    driver.pressReturn();
    EXPECT_EQ(screen().accountTextField()->text(), "CH123456789");

    // The lookup's answer for the lower-case text still counts when editing ended before it came.
    ASSERT_TRUE(spinUntil([&] { return screen().pendingLookups() == 0; }));
    screen().accountTextField()->becomeFirstResponder();
    screen().accountTextField()->replaceAllText("ch987654321");
    driver.pressReturn();
    ASSERT_TRUE(spinUntil([&] { return screen().pendingLookups() == 0; }));
    EXPECT_EQ(screen().accountTextField()->text(), "CH987654321");
    EXPECT_EQ(screen().userLocation(), "qg");
}

TEST_F(AccountFieldsTest, TheHomeAreaPickerSetsTheProvince) {
    open();
    settle();
    driver.tap("#locationList");
    auto* picker = dynamic_cast<CityViewController*>(navigation_->topViewController());
    ASSERT_NE(picker, nullptr);
    EXPECT_EQ(posted, std::vector<std::string>{"hiddenrootnavbar"});

    const std::vector<std::string> sids = ProvinceMapper::sharedManager().sidArray();
    const auto row = std::find(sids.begin(), sids.end(), "sh") - sids.begin();
    driver.selectRow(static_cast<int>(row));

    EXPECT_EQ(navigation_->topViewController(), &screen());
    EXPECT_EQ(screen().userLocation(), "sh");
    EXPECT_EQ(screen().locationLabel()->text(), nameOf("sh"));
    EXPECT_EQ(posted, (std::vector<std::string>{"hiddenrootnavbar", "showrootnavbar"}));
}

TEST_F(AccountFieldsTest, TheDropDownListsTheStoredAccountsAndAPickBecomesTheCurrentAccount) {
    const fnd::Value gift = fnd::Value::dictionary(
        {{"CFG_UserName", "13301234567"}, {"CFG_City", "bj"}, {"CFG_Password", "gift77x"}, {"BOOL_Unmodifi", true}});
    const fnd::Value card =
        fnd::Value::dictionary({{"CFG_UserName", kTimeCard}, {"CFG_City", "qg"}, {"CFG_Password", "card77x"}});
    storeList({gift, card});
    setAccount(kTimeCard, "qg", "card77x");
    open();
    settle();

    driver.tap("#accountList");
    const std::string shown = driver.screen();
    EXPECT_NE(shown.find("请选择帐号"), std::string::npos) << shown;
    EXPECT_NE(shown.find("1330****567(赠送帐号)"), std::string::npos) << shown;
    EXPECT_NE(shown.find(kTimeCard), std::string::npos) << shown;

    driver.selectRow(0);
    const auto current = AccountConfigUtil::GetConfig();
    ASSERT_TRUE(current);
    EXPECT_EQ(*current, gift);
    EXPECT_EQ(screen().accountTextField()->text(), "13301234567");
    EXPECT_EQ(screen().passwordTextField()->text(), "gift77x");
    EXPECT_EQ(screen().userLocation(), "bj");
}

TEST_F(AccountFieldsTest, WithoutStoredAccountsTheDropDownOnlyShowsAToast) {
    open();
    settle();
    driver.tap("#accountList");
    EXPECT_EQ(toast(), "您还没有SkarventWiFi帐号");
    EXPECT_EQ(driver.screen().find("请选择帐号"), std::string::npos);
}

}  // namespace
}  // namespace screen_test
