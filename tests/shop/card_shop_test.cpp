/*
 * Tests the card shop screen against a payment-service fake. It covers the product list (reversed
 * order, empty, unreadable or unreachable replies, the token) and the daily free card's countdown,
 * kept in the defaults as "songDate" and "intervalTime". It also covers recovery of an unfinished
 * purchase kept in the renew record: a receipt is offered to the person, while a payment-client
 * order is asked about in silence. Each test routes the payment settings to the fake in `SetUp`,
 * and `open` installs the screen as the window's root. The list is requested on appearance, so
 * `leaveAndComeBack` triggers another request.
 */
#include "ShopTest.h"

#include "CardListViewController.h"
#include "Application.h"
#include "Button.h"
#include "Clock.h"
#include "FileUtil.h"
#include "Image.h"
#include "Settings.h"
#include "TimeCardForFreeManager.h"
#include "UserDefaults.h"

#include "DeploymentSettings.h"
#include "PaymentServiceFake.h"

#include <algorithm>
#include <fstream>
#include <limits>
#include <ostream>

namespace shop_test {
namespace {

class CardShopTest : public ShopTest {
protected:
    void SetUp() override {
        ShopTest::SetUp();
        // Sends every payment request to this test's fake.
        useSettingsOf(payment);
    }
    void TearDown() override {
        if (screen) {
            // Image downloads started by the screen must finish before the fixture tears down the
            // folders and services they use.
            EXPECT_TRUE(spinUntil([&] { return screen->pendingDownloads() == 0; }));
        }
        ShopTest::TearDown();
    }
    void open() {
        screen = std::make_shared<CardListViewController>();
        // The screen becomes the root of a fresh navigation controller; it is not pushed over
        // another screen.
        navigation = std::make_shared<ui::NavigationController>(screen);
        window->setRootViewController(navigation);
        settle();
    }
    void openAndWait() {
        open();
        // Loading is over either when products arrive or when an alert reports an empty or failed
        // list.
        ASSERT_TRUE(spinUntil([&] { return !screen->products().empty() || alert() != nullptr; }));
        settle();
    }
    // Another screen comes over the shop and goes again.
    void leaveAndComeBack() {
        navigation->pushViewController(std::make_shared<ui::ViewController>(), false);
        settle();
        navigation->popViewControllerAnimated(false);
        settle();
    }
    int listRequests() const {
        int count = 0;
        // Counts only product-list requests, by service name.
        for (const auto& request : payment.requests()) count += request.service == "GetCardsForTivoroIOSService";
        return count;
    }
    static std::string product(const std::string& id, const std::string& description) {
        // One product's JSON, with the description and identifier spliced in as given.
        return R"({"description": ")" + description + R"(", "identifier": ")" + id +
               R"(", "cardtype": 3, "validtime": "30天", "imageurl": "", "monthSoldCount": 12})";
    }
    std::string songImage() {
        const auto image = screen->songButton()->imageForState(ui::ControlState::Normal);
        // Empty when the button has no image for the normal state.
        return image ? image->name() : std::string();
    }
    static void setDefault(const std::string& key, std::int64_t value) {
        fnd::UserDefaults::standardUserDefaults().setInteger(key, value);
    }

    lab::PaymentServiceFake payment;
    std::shared_ptr<CardListViewController> screen;
};

TEST_F(CardShopTest, ShowsTheProductsInTheReverseOfTheReplysOrder) {
    // The reply lists P1, P2, P3; the screen shows P3 first.
    payment.setProducts("[" + product("P1", "60分钟-¥5元") + "," + product("P2", "90分钟-¥8元") + "," +
                        product("P3", "300分钟-¥20元") + "]");
    openAndWait();
    ASSERT_EQ(screen->products().size(), 3u);
    EXPECT_EQ(screen->products()[0]["identifier"], fnd::Value("P3"));
    EXPECT_EQ(screen->products()[2]["identifier"], fnd::Value("P1"));
    // Three product rows plus the free-card row make four.
    EXPECT_EQ(screen->tableView().numberOfRowsInSection(0), 4);
    // The reply's token is kept for later purchases.
    EXPECT_TRUE(screen->tokenStr().has_value());
    EXPECT_EQ(screen->title(), "获取");
    EXPECT_TRUE(driver.exists("购买时长卡"));
    // P3's "300分钟-¥20元" is shown as "20元" and "/5小时".
    EXPECT_TRUE(driver.exists("20元"));
    EXPECT_TRUE(driver.exists("/5小时"));
    EXPECT_TRUE(driver.exists("时长300分钟，有效期30天"));
    EXPECT_TRUE(driver.exists("月销量12"));
    EXPECT_EQ(screen->tableView().footerTitleForSection(0),
              "如在购买过程中遇到问题可致电" + fnd::Settings::shared().stringOr("service.hotline", ""));
    // Opening the shop sets the pay type to 1.
    EXPECT_EQ(fnd::UserDefaults::standardUserDefaults().integerForKey("PayType"), 1);
    EXPECT_EQ(alert(), nullptr);
}

TEST_F(CardShopTest, AnEmptyListLeavesTheFreeCardRowAndAsksAgainOnTheNextAppearance) {
    // A reply whose product list is null counts as an empty list.
    payment.setProducts("null");
    openAndWait();
    ASSERT_NE(alert(), nullptr);
    EXPECT_EQ(alert()->message(), "当前没有可购买的产品");
    driver.pressAlertButton("确定");
    // Only the free-card row is left, with no footer.
    EXPECT_EQ(screen->tableView().numberOfRowsInSection(0), 1);
    EXPECT_TRUE(driver.exists("免费赠送"));
    EXPECT_EQ(screen->tableView().footerTitleForSection(0), "");
    EXPECT_EQ(listRequests(), 1);

    // Only a shop with no products asks again on its next appearance.
    payment.setProducts("[" + product("P1", "60分钟-¥5元") + "]");
    leaveAndComeBack();
    ASSERT_TRUE(spinUntil([&] { return !screen->products().empty(); }));
    settle();
    EXPECT_EQ(listRequests(), 2);
    EXPECT_TRUE(driver.exists("5元"));

    // A shop with products never asks again.
    leaveAndComeBack();
    EXPECT_EQ(listRequests(), 2);
}

TEST_F(CardShopTest, AnUnreadableListIsToldAndATransportFailureIsNot) {
    // A reply with a token but no product list cannot be read, so the alert tells the person.
    payment.answerNext("GetCardsForTivoroIOSService", R"({"token": "t"})");
    openAndWait();
    ASSERT_NE(alert(), nullptr);
    EXPECT_EQ(alert()->message(), "获取产品列表失败，请稍候再试。");
    driver.pressAlertButton("确定");

    lab::DeploymentSettings unreachable;
    // Points the payment base address at a loopback port, so the request fails in transport.
    unreachable.set("/payment/baseUrl", "http://127.0.0.1:9");
    const std::string overlay = home.path("unreachable.json");
    std::ofstream(overlay) << unreachable.text();
    fnd::Settings::overlay(overlay);
    leaveAndComeBack();
    // The indicator going off marks the end of the failed request.
    ASSERT_TRUE(spinUntil([&] { return !ui::Application::sharedApplication().isNetworkActivityIndicatorVisible(); }));
    settle();
    // A transport failure shows no alert and leaves the list empty.
    EXPECT_EQ(alert(), nullptr);
    EXPECT_TRUE(screen->products().empty());
}

TEST_F(CardShopTest, AListWithoutATokenLeavesNone) {
    // A list with no "token" member leaves the token unset.
    payment.answerNext("GetCardsForTivoroIOSService", "{\"productIdentifier\": [" + product("P1", "60分钟-¥5元") + "]}");
    openAndWait();
    ASSERT_EQ(screen->products().size(), 1u);
    EXPECT_FALSE(screen->tokenStr().has_value());
}

TEST_F(CardShopTest, TheDailyCardCountsDownAndEndsWithTheInterval) {
    // 23 hours after the last card, with a 24-hour interval, 1 hour is left: "01:00:00".
    setDefault("songDate", static_cast<std::int64_t>(kStart) - 23 * 3600);
    setDefault("intervalTime", 24);
    payment.setProducts("[" + product("P1", "60分钟-¥5元") + "]");
    openAndWait();
    EXPECT_EQ(screen->songCountdown()->text(), "01:00:00");
    EXPECT_EQ(songImage(), "song_animate_01.png");
    EXPECT_FALSE(screen->givenLabel()->isHidden());
    tick();
    // The timer runs once the countdown is started; after one second, "00:59:59".
    EXPECT_TRUE(screen->isTimering());
    EXPECT_EQ(screen->songCountdown()->text(), "00:59:59");

    const int before = TimeCardForFreeManager::sharedManager().requests();
    driver.tap("#song");
    // While the countdown runs, tapping the free-card button only shows this toast and asks the
    // card manager for nothing.
    EXPECT_EQ(toast(), "今天已赠送，明天再来吧！");
    EXPECT_EQ(TimeCardForFreeManager::sharedManager().requests(), before);

    // Moving the clock past the interval ends the countdown. Both defaults are removed and the
    // button shows the ready image.
    fnd::Clock::advance(3600);
    EXPECT_FALSE(screen->isTimering());
    EXPECT_EQ(songImage(), "song_animate_13.png");
    EXPECT_TRUE(screen->givenLabel()->isHidden());
    EXPECT_EQ(screen->songCountdown()->text(), "");
    EXPECT_TRUE(defaultsValue("songDate").isNull());
    EXPECT_TRUE(defaultsValue("intervalTime").isNull());
}

TEST_F(CardShopTest, AnIntervalUnderTwelveHoursStillDrawsTheRow) {
    // 1 hour into a 6-hour interval leaves "05:00:00"; a short interval still draws the row as
    // counting.
    setDefault("songDate", static_cast<std::int64_t>(kStart) - 3600);
    setDefault("intervalTime", 6);
    payment.setProducts("[" + product("P1", "60分钟-¥5元") + "]");
    openAndWait();
    EXPECT_EQ(songImage(), "song_animate_01.png");
    EXPECT_EQ(screen->songCountdown()->text(), "05:00:00");
}

// A stored interval too long to count in seconds (a reply may give any number) still counts down
// to a card a century away, or, backwards, has the next card ready.
TEST_F(CardShopTest, AnIntervalBeyondCountingIsTakenAsACentury) {
    // The largest interval is taken as a century of 36,600 days (878,400 hours). Minus the hour
    // since the last card and the one-second tick, that leaves 878398:59:59. The most negative
    // interval leaves the card ready.
    const struct {
        const char* name;
        std::int64_t hours;
        bool given;
        const char* countdown;
    } cases[] = {{"longest", std::numeric_limits<std::int64_t>::max(), true, "878398:59:59"},
                 {"most negative", std::numeric_limits<std::int64_t>::min(), false, ""}};
    payment.setProducts("[" + product("P1", "60分钟-¥5元") + "]");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case resets both defaults and opens a fresh screen.
        setDefault("songDate", static_cast<std::int64_t>(kStart) - 3600);
        setDefault("intervalTime", c.hours);
        openAndWait();
        tick();
        EXPECT_EQ(screen->isTimering(), c.given);
        EXPECT_EQ(songImage(), c.given ? "song_animate_01.png" : "song_animate_13.png");
        EXPECT_EQ(screen->songCountdown()->text(), c.countdown);
        // The next case's open replaces this screen, so its downloads are awaited first.
        EXPECT_TRUE(spinUntil([&] { return screen->pendingDownloads() == 0; }));
    }
}

TEST_F(CardShopTest, TheFreeCardButtonAsksForTheDailyCardAndThenCountsDown) {
    payment.setProducts("[" + product("P1", "60分钟-¥5元") + "]");
    openAndWait();
    // With no card given yet, the button shows the ready image and no "given" label.
    EXPECT_EQ(songImage(), "song_animate_13.png");
    EXPECT_TRUE(screen->givenLabel()->isHidden());
    driver.tap("#song");
    // The card request is asynchronous; "songDate" appears when the card is given.
    ASSERT_TRUE(spinUntil([] { return fnd::UserDefaults::standardUserDefaults().hasKey("songDate"); }));
    settle();
    tick(2);
    EXPECT_TRUE(screen->isTimering());
    EXPECT_EQ(songImage(), "song_animate_01.png");
    EXPECT_FALSE(screen->givenLabel()->isHidden());
    EXPECT_FALSE(screen->songCountdown()->text().empty());
}

// An App Store purchase to recover: its receipt, which the shop never recorded as paid.
fnd::Value receiptRecord() {
    // A receipt record with a four-byte receipt, the phone, the order and the transaction; the
    // fake never marked it paid.
    return fnd::Value::dictionary({{"renewReceipt", fnd::Value::data("rcpt", 4)},
                                   {"renewPhoneNum", "13301234567"},
                                   {"renewOrderId", "o-1"},
                                   {"renewTransationId", "t-1"}});
}

// The App Store purchase to recover is offered after the list; the shop never recorded it as paid,
// so a recovery fails.
class CardShopRecoveryTest : public CardShopTest {
protected:
    void SetUp() override {
        CardShopTest::SetUp();
        payment.setProducts("[" + product("P1", "60分钟-¥5元") + "]");
        // The record is saved before each test, so the prompt follows the list.
        ASSERT_TRUE(FileUtil::saveRenewTransationConfig(receiptRecord()));
    }
    static bool renewRecordHeld() {
        const auto renew = FileUtil::GetRenewTransationConfig();
        // A record counts as held only when it exists and is not empty.
        return renew && !renew->empty();
    }
    int recoveryRequests() const {
        int count = 0;
        // Counts only receipt-recovery requests, by service name.
        for (const auto& request : payment.requests()) count += request.service == "GetCardForIOSClientService";
        return count;
    }
};

TEST_F(CardShopRecoveryTest, TheLastAttemptIsOfferedAndTheRecordIsDroppedAtTheNextList) {
    // One attempt left, so the button reads "恢复(1)".
    setDefault("recoverNum", 1);
    openAndWait();
    ASSERT_NE(alert(), nullptr);
    EXPECT_EQ(alert()->message(), "系统检测到您上次购买时长卡失败，是否需要恢复，本次购买不收取任何费用");
    driver.pressAlertButton("恢复(1)");
    // Choosing to recover spends the attempt: the defaults and the screen both drop to 0.
    EXPECT_EQ(fnd::UserDefaults::standardUserDefaults().integerForKey("recoverNum"), 0);
    EXPECT_EQ(screen->recoverNum(), 0);
    // The recovery asks for the card again and ends with "stopPurchase", which takes the overlay and
    // the network indicator away.
    ASSERT_TRUE(spinUntil([&] { return screen->progressHud() == nullptr; }));
    EXPECT_EQ(recoveryRequests(), 1);
    EXPECT_FALSE(ui::Application::sharedApplication().isNetworkActivityIndicatorVisible());
    while (alert() != nullptr) driver.pressAlertButton(0);

    // The next list drops a record that is still there, without asking.
    ASSERT_TRUE(renewRecordHeld());
    // Dropping the screen makes the next `openAndWait` build a fresh one that lists again.
    screen.reset();
    openAndWait();
    EXPECT_EQ(alert(), nullptr);
    // With no attempts left, the next list removes the record and the attempt count without a
    // prompt.
    EXPECT_FALSE(renewRecordHeld());
    EXPECT_FALSE(fnd::UserDefaults::standardUserDefaults().hasKey("recoverNum"));
}

TEST_F(CardShopRecoveryTest, AFailedRecoveryIsToldAndOfferedAgainWithOneAttemptFewer) {
    openAndWait();
    ASSERT_NE(alert(), nullptr);
    driver.pressAlertButton("恢复(5)");
    ASSERT_TRUE(spinUntil([&] { return screen->progressHud() == nullptr; }));
    settle();
    ASSERT_NE(alert(), nullptr);
    // The fake rejects the receipt with 410; the message starts with that code.
    EXPECT_EQ(alert()->message().rfind("购买失败(410),错误原因:收据无效", 0), 0u) << alert()->message();
    driver.pressAlertButton("确定");
    // A failed recovery keeps the record unchanged and adds no account.
    EXPECT_EQ(FileUtil::GetRenewTransationConfig().value_or(fnd::Value()), receiptRecord());
    EXPECT_TRUE(accountList().empty());

    screen.reset();
    openAndWait();
    ASSERT_NE(alert(), nullptr);
    // The next list offers it again with one attempt fewer: 5 to 4.
    EXPECT_EQ(alert()->buttonTitleAtIndex(0), "恢复(4)");
}

TEST_F(CardShopRecoveryTest, SkippingDropsTheRecord) {
    openAndWait();
    ASSERT_NE(alert(), nullptr);
    // Skipping drops the record and the count; no request is made and no overlay shown.
    driver.pressAlertButton("跳过");
    EXPECT_FALSE(renewRecordHeld());
    EXPECT_FALSE(fnd::UserDefaults::standardUserDefaults().hasKey("recoverNum"));
    // The screen's counter goes back to the full number of attempts.
    EXPECT_EQ(screen->recoverNum(), CardListViewController::kRecoverAttempts);
    EXPECT_EQ(screen->progressHud(), nullptr);
    EXPECT_EQ(recoveryRequests(), 0);
}

TEST_F(CardShopRecoveryTest, FiveAttemptsAreOfferedWhenNoneWereCounted) {
    openAndWait();
    ASSERT_NE(alert(), nullptr);
    // With no count stored, the full five attempts are offered, with skipping as the second
    // button.
    EXPECT_EQ(alert()->buttonTitleAtIndex(0), "恢复(5)");
    EXPECT_EQ(alert()->buttonTitleAtIndex(1), "跳过");
}

struct KeptOrderCase {
    const char* name;
    // Whether the fake marks the order paid before the shop asks about it.
    bool paid;  // the shop recorded the payment
    // Whether the kept order sits inside a receipt record, not alone.
    bool besideReceipt;
    bool offered;  // the receipt's prompt follows the list
};

// Printed as words in test listings and failures (never as a byte dump).
void PrintTo(const KeptOrderCase& c, std::ostream* os) { *os << c.name; }

class CardShopKeptOrderTest : public CardShopTest, public ::testing::WithParamInterface<KeptOrderCase> {};

// A payment-client order kept for recovery (the application stopped waiting for it, most often
// because the process ended while the client's sheet was up) is not offered: after the list the
// shop is asked about it in silence. The card of a paid order arrives in its alert and the account
// list; an order never paid goes without a word. A receipt kept beside it is offered as before.
TEST_P(CardShopKeptOrderTest, IsAskedAboutInSilenceAfterTheList) {
    const KeptOrderCase& c = GetParam();
    payment.setProducts("[" + product("P1", "60分钟-¥5元") + "]");
    const std::string order = "OD9999";
    // The kept order: phone, order number and its standby entry holding the same number as
    // "out_trade_no".
    const fnd::Value kept = fnd::Value::dictionary(
        {{"renewPhoneNum", "13301234567"},
         {"renewOrderId", order},
         {TimeCardForFreeManager::kRenewStandbyKey, fnd::Value::dictionary({{"out_trade_no", order}})}});
    fnd::Value record = kept;
    // Beside a receipt, the order is nested under the client-order key of the receipt record.
    if (c.besideReceipt) {
        record = receiptRecord();
        record.set(TimeCardForFreeManager::kRenewClientOrderKey, kept);
    }
    ASSERT_TRUE(FileUtil::saveRenewTransationConfig(record));
    if (c.paid) payment.markPaid(order);

    openAndWait();
    // The silent query about the order happens after the list; the test waits for it by service
    // name.
    ASSERT_TRUE(spinUntil([&] {
        for (const auto& request : payment.requests())
            if (request.service == "GetCardForClientService") return true;
        return false;
    }));
    settle();
    // Afterwards only the receipt part is kept; a lone order leaves an empty record.
    EXPECT_EQ(FileUtil::GetRenewTransationConfig().value_or(fnd::Value()),
              c.besideReceipt ? receiptRecord() : fnd::Value::dictionary());
    // What the person is told, in any order: the prompt is skipped, the card's alert closed.
    const std::string prompt = "系统检测到您上次购买时长卡失败，是否需要恢复，本次购买不收取任何费用";
    std::vector<std::string> told;
    // Closes alerts one by one, whatever their order: the prompt by skipping, any other by its
    // first button.
    while (alert() != nullptr) {
        told.push_back(alert()->message());
        driver.pressAlertButton(told.back() == prompt ? "跳过" : alert()->buttonTitleAtIndex(0));
        settle();
    }
    std::vector<std::string> expected;
    if (c.offered) expected.push_back(prompt);
    if (c.paid) {
        // A paid order issues exactly one card, stored as the only listed account.
        ASSERT_EQ(payment.cardsIssued().size(), 1u);
        ASSERT_EQ(accountList().size(), 1u);
        EXPECT_EQ(accountList()[0]["CFG_UserName"], fnd::Value(payment.cardsIssued()[0]));
        const std::string card = "您的SkarventWiFi时长卡已购买成功\n帐号：" + payment.cardsIssued()[0];
        // The card's alert text starts with its account. It is found by prefix and removed, so
        // only the prompt remains to compare.
        const auto shown = std::find_if(told.begin(), told.end(), [&](const std::string& text) { return text.rfind(card, 0) == 0; });
        ASSERT_NE(shown, told.end());
        told.erase(shown);
    } else {
        // An unpaid order adds no account, and nothing is said about it.
        EXPECT_TRUE(accountList().empty());
    }
    EXPECT_EQ(told, expected);
}

INSTANTIATE_TEST_SUITE_P(Orders, CardShopKeptOrderTest,
                         ::testing::Values(KeptOrderCase{"NeverPaid", false, false, false},
                                           KeptOrderCase{"Paid", true, false, false},
                                           KeptOrderCase{"NeverPaidBesideAReceipt", false, true, true},
                                           KeptOrderCase{"PaidBesideAReceipt", true, true, true}),
                         [](const ::testing::TestParamInfo<KeptOrderCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace shop_test
