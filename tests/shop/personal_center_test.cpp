/*
 * Drives the personal center screen inside a navigation controller set as the window root, with
 * user defaults written before the screen loads. The tests then check its header, the points
 * cards, the sign-in countdown, the refresh header and the menu rows. Some tests post the points
 * notifications to make the screen re-read the stored figures. They check the screens it pushes,
 * the requests it sends and the notifications it posts.
 */
#include "ShopTest.h"

#include "BindingPhoneViewController.h"
#include "CreditDetailViewController.h"
#include "CreditsRuleViewController.h"
#include "IdentifierAddition.h"
#include "Image.h"
#include "PersonalCenterViewController.h"
#include "PointsLedger.h"
#include "TableViewDataSource.h"
#include "NotificationCenter.h"
#include "RefreshHeaderView.h"
#include "UserDefaults.h"

#include <algorithm>
#include <cctype>

namespace shop_test {
namespace {

class PersonalCenterTest : public ShopTest {
protected:
    // Settles after installing the screen so its loading work has run before a test looks at it;
    // values stored afterwards need a refresh notification to be seen.
    void open() {
        screen = std::make_shared<PersonalCenterViewController>();
        navigation = std::make_shared<ui::NavigationController>(screen);
        window->setRootViewController(navigation);
        settle();
    }
    static void store(const std::string& key, fnd::Value value) {
        fnd::UserDefaults::standardUserDefaults().setObject(key, std::move(value));
    }
    // Gives the name of the sign button's normal background image, or an empty string when there
    // is none; the tests call it only once a phone is bound, when the button exists.
    std::string signImage() {
        const auto image = screen->signButton()->backgroundImageForState(ui::ControlState::Normal);
        return image ? image->name() : std::string();
    }

    std::shared_ptr<PersonalCenterViewController> screen;
};

TEST_F(PersonalCenterTest, WithoutABoundPhoneTheGuestHeaderLeadsToPhoneBinding) {
    open();
    // The guest header shows the first eight characters of the device identifier in upper case.
    std::string shortId = IdentifierAddition::uniqueDeviceIdentifier()->substr(0, 8);
    std::transform(shortId.begin(), shortId.end(), shortId.begin(), [](unsigned char c) { return std::toupper(c); });
    EXPECT_TRUE(driver.exists("游客ID:" + shortId));
    EXPECT_TRUE(driver.exists("您尚未完善个人信息~"));
    EXPECT_EQ(screen->refreshHeader(), nullptr);
    // The returned pointer is read later and counts posts of this name made after the call.
    const int* hides = countPosts("hiddenrootnavbar");
    driver.selectRow(0, 0);
    EXPECT_NE(dynamic_cast<BindingPhoneViewController*>(navigation->topViewController()), nullptr);
    EXPECT_TRUE(navigation->topViewController()->hidesBottomBarWhenPushed());
    EXPECT_EQ(*hides, 1);
}

// left stores a current exchangeable good, right stores the next good plus the points still
// needed; bubbleX and barWidth are the frames expected for that mix.
struct CardsCase {
    const char* name;
    bool left;
    bool right;
    double bubbleX;
    double barWidth;
};

void PrintTo(const CardsCase& c, std::ostream* out) { *out << c.name; }

class PersonalCenterCardsTest : public PersonalCenterTest, public ::testing::WithParamInterface<CardsCase> {};

TEST_P(PersonalCenterCardsTest, TheBubbleAndTheBarFollowTheCardsShown) {
    bindPhone(kMobile);
    store("lastPoints", 80);
    store("lastlevelName", "青铜");
    store("lastlevelPoints", 35);
    if (GetParam().left) store("exchangeGood", "1小时卡");
    if (GetParam().right) {
        store("nextexchangeGood", "3小时卡");
        store("needPoints", 20);
    }
    open();
    // The screen takes the stored figures only on this notification, so the cards are checked
    // after it is posted and settled.
    fnd::NotificationCenter::defaultCenter().post("refreashPoints");
    settle();
    EXPECT_EQ(screen->leftCard()->isHidden(), !GetParam().left);
    EXPECT_EQ(screen->exchangeableLabel()->isHidden(), !GetParam().left);
    EXPECT_EQ(screen->rightCard()->isHidden(), !GetParam().right);
    if (GetParam().right) {
        // The label carries the stored needPoints value, 20.
        EXPECT_EQ(screen->needLabel()->text(), "再赚20时长豆");
    }
    EXPECT_EQ(screen->bubble()->frame().origin.x, GetParam().bubbleX);
    EXPECT_EQ(screen->progressBar()->frame().size.width, GetParam().barWidth);
    EXPECT_EQ(screen->bubble()->titleForState(ui::ControlState::Normal), "我有80豆");
    EXPECT_EQ(screen->levelLabel()->text(), "青铜");
    EXPECT_EQ(screen->growthLabel()->text(), "成长值:35");
}

// The bubble and bar move together with the cards: 120/130 for both, 20/30 for only the next and
// 220/228 for only the current.
INSTANTIATE_TEST_SUITE_P(Cards, PersonalCenterCardsTest,
                         ::testing::Values(CardsCase{"Both", true, true, 120, 130},
                                           CardsCase{"OnlyTheNext", false, true, 20, 30},
                                           CardsCase{"OnlyTheCurrent", true, false, 220, 228}),
                         [](const ::testing::TestParamInfo<CardsCase>& info) { return std::string(info.param.name); });

TEST_F(PersonalCenterTest, TheSignInCountdownsRunTogetherAndEndByThemselves) {
    bindPhone(kMobile);
    store("lastPoints", 80);
    // signinDate is stored in milliseconds, 90 seconds after kStart, so the countdown should open
    // at 00:01:30.
    store("signinDate", static_cast<std::int64_t>((kStart + 90) * 1000));
    open();
    // The header's own countdown starts with the cell; the screen's starts a second after load.
    ASSERT_TRUE(spinUntil([&] { return screen->countdownLabel()->text() == "00:01:30"; }));
    EXPECT_EQ(signImage(), "linghongbao_d.png");
    EXPECT_FALSE(screen->isTimering());
    tick();
    EXPECT_TRUE(screen->isTimering());
    EXPECT_EQ(screen->countdownLabel()->text(), "00:01:29");

    // Tapping while the countdown runs only shows a toast and does not sign in again.
    driver.tap("#sign");
    EXPECT_EQ(toast(), "今天您已经领签到了！");

    // 89 ticks after the first one make 90 seconds in all: the timer stops, the button image
    // reverts, the label clears and the stored date is removed.
    tick(89);
    EXPECT_FALSE(screen->isTimering());
    EXPECT_EQ(signImage(), "linghongbao.png");
    EXPECT_EQ(screen->countdownLabel()->text(), "");
    EXPECT_TRUE(defaultsValue("signinDate").isNull());
}

TEST_F(PersonalCenterTest, ASignInStartsTheCountdownToTheNextOne) {
    // The ledger answers the screen's points requests with its clock set to kStart.
    lab::PointsLedger ledger(ownService);
    ledger.setNow(kStart);
    bindPhone(kMobile);
    store("lastPoints", 80);
    open();
    tick();
    EXPECT_FALSE(screen->isTimering());
    EXPECT_EQ(signImage(), "linghongbao.png");
    driver.tap("#sign");
    // The stored signinDate marks that the sign-in reply has been handled.
    ASSERT_TRUE(spinUntil([] { return fnd::UserDefaults::standardUserDefaults().hasKey("signinDate"); }));
    settle();
    // The sign-in request carries the bound mobile number as p.
    EXPECT_EQ(lastParameters("user.signin")["p"], fnd::Value(kMobile));
    // As at load, the screen's own timer starts only after one more second.
    tick();
    EXPECT_TRUE(screen->isTimering());
    EXPECT_EQ(signImage(), "linghongbao_d.png");
    EXPECT_FALSE(screen->countdownLabel()->text().empty());
    while (alert() != nullptr) driver.pressAlertButton(0);
}

// Row 0 of section 1 passes the bound mobile and the stored balance, 42, to the history screen.
TEST_F(PersonalCenterTest, ThePointsHistoryRowOpensTheHistoryWithTheStoredBalance) {
    bindPhone(kMobile);
    store("lastPoints", 42);
    open();
    driver.selectRow(0, 1);
    auto* history = dynamic_cast<CreditDetailViewController*>(navigation->topViewController());
    ASSERT_NE(history, nullptr);
    EXPECT_EQ(history->userId(), kMobile);
    EXPECT_EQ(history->numberOfCredits(), 42);
}

TEST_F(PersonalCenterTest, TheHelpRowOpensThePointsHelpPage) {
    open();
    driver.selectRow(1, 1);
    auto* page = dynamic_cast<CreditsRuleViewController*>(navigation->topViewController());
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->title(), "如何获取时长豆");
}

TEST_F(PersonalCenterTest, APhoneBoundLaterTurnsTheGuestHeaderIntoTheBoundOne) {
    open();
    // Without a bound phone, the guest header has no sign button.
    EXPECT_EQ(screen->signButton(), nullptr);
    bindPhone(kMobile);
    store("lastPoints", 5);
    fnd::NotificationCenter::defaultCenter().post("refreashPoints");
    settle();
    EXPECT_NE(screen->signButton(), nullptr);
    EXPECT_FALSE(driver.exists("您尚未完善个人信息~"));
    // The figures are asked for again.
    EXPECT_TRUE(spinUntil([&] {
        const auto names = operations();
        return std::find(names.begin(), names.end(), "point.query") != names.end();
    }));
}

TEST_F(PersonalCenterTest, AFailedQueryEndsThePullToRefreshASecondLater) {
    bindPhone(kMobile);
    store("lastPoints", 5);
    open();
    // A refresh header exists only once a phone is bound.
    ASSERT_NE(screen->refreshHeader(), nullptr);
    screen->refreshHeader()->beginRefreshing();
    fnd::NotificationCenter::defaultCenter().post("failedRefreashPoints");
    settle();
    // The failure leaves the pull-to-refresh running for one more second before ending it.
    EXPECT_TRUE(screen->refreshHeader()->isRefreshing());
    tick();
    EXPECT_FALSE(screen->refreshHeader()->isRefreshing());
}

// row is a row in section 1; screen is the class name expected on top of the stack after selecting
// it.
struct MenuCase {
    const char* name;
    int row;
    const char* screen;
};

void PrintTo(const MenuCase& c, std::ostream* out) { *out << c.name; }

class PersonalCenterMenuTest : public PersonalCenterTest, public ::testing::WithParamInterface<MenuCase> {};

TEST_P(PersonalCenterMenuTest, EachRowPushesItsScreenWithoutTheBottomBar) {
    open();
    const int* hides = countPosts("hiddenrootnavbar");
    driver.selectRow(GetParam().row, 1);
    settle();
    ui::ViewController* top = navigation->topViewController();
    ASSERT_NE(top, screen.get());
    EXPECT_EQ(top->className(), GetParam().screen);
    EXPECT_TRUE(top->hidesBottomBarWhenPushed());
    // Each push also posts hiddenrootnavbar exactly once.
    EXPECT_EQ(*hides, 1);
}

INSTANTIATE_TEST_SUITE_P(Menu, PersonalCenterMenuTest,
                         ::testing::Values(MenuCase{"PointsHistory", 0, "CreditDetailViewController"},
                                           MenuCase{"PointsHelp", 1, "CreditsRuleViewController"},
                                           MenuCase{"AccountList", 2, "EditAccountViewController"},
                                           MenuCase{"HotspotMap", 3, "MapViewController"},
                                           MenuCase{"More", 4, "SettingViewController"}),
                         [](const ::testing::TestParamInfo<MenuCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace shop_test
