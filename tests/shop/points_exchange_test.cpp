#include "PointsExchangeTest.h"

#include "AccountConfigUtil.h"
#include "Capi.h"
#include "IdentifierAddition.h"
#include "PointsExchangeOutcome.h"
#include "SetAsideExchangePasswords.h"
#include "FileManager.h"
#include "UserDefaults.h"

#include "FlushWatch.h"
#include "FullDisk.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>

namespace shop_test {
namespace {

TEST_F(PointsExchangeTest, ListsTheGoodsWithTheDevicesBalance) {
    fnd::UserDefaults::standardUserDefaults().setInteger("cuidpoints", 120);
    open(120);
    EXPECT_EQ(screen->title(), "兑换列表");
    EXPECT_EQ(screen->tableView().numberOfRowsInSection(0), 2);
    EXPECT_EQ(screen->badgeText(), "120");
    EXPECT_TRUE(driver.exists("1小时"));
    EXPECT_TRUE(driver.exists("时长180分钟，有效期30天"));
    EXPECT_TRUE(driver.exists("月兑换数:64"));
    EXPECT_TRUE(driver.exists("260时长豆"));
    EXPECT_EQ(lastParameters("point.good"),
              fnd::Value::dictionary({{"cuid", *IdentifierAddition::uniqueDeviceIdentifier()}}));
}

struct BalanceCase {
    const char* name;
    int balance;
    const char* message;
};

void PrintTo(const BalanceCase& c, std::ostream* os) { *os << c.name; }

class ExchangeBalanceTest : public PointsExchangeTest, public ::testing::WithParamInterface<BalanceCase> {};

TEST_P(ExchangeBalanceTest, AnEqualBalanceIsEnough) {
    open(GetParam().balance);
    driver.tap("#exchange-0");
    ASSERT_NE(alert(), nullptr);
    EXPECT_EQ(alert()->message(), GetParam().message);
}

INSTANTIATE_TEST_SUITE_P(
    Balances, ExchangeBalanceTest,
    ::testing::Values(BalanceCase{"Equal", 100, "您想以100个时长豆兑换一张60分钟时长卡吗?"},
                      BalanceCase{"OneShort", 99, "您的时长豆不足"}),
    [](const ::testing::TestParamInfo<BalanceCase>& info) { return std::string(info.param.name); });

// Prices at the ends of the range a reply may give are compared with the balance as they are: the
// most negative one is no dearer than any other negative price.
TEST_F(PointsExchangeTest, ExtremePricesAreComparedWithTheBalanceAsTheyAre) {
    const struct {
        const char* name;
        const char* price;
        const char* message;
    } cases[] = {{"largest", "9223372036854775807", "您的时长豆不足"},
                 {"most negative", "-9223372036854775808", "您想以-9223372036854775808个时长豆兑换一张60分钟时长卡吗?"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string goods = std::string(R"({"result": 0, "goodList": [{"cardId": "601", "img": "", "useTime": 60, )") +
                                  R"("validTime": "30天", "rechargeCount": 1, "points": )" + c.price + "}]}";
        ownService.handle("point.good", [goods](const lab::OwnServiceFake::Envelope&) { return goods; });
        open(100);
        driver.tap("#exchange-0");
        ASSERT_NE(alert(), nullptr);
        EXPECT_EQ(alert()->message(), c.message);
        driver.pressAlertButton(0);
        settle();
    }
}

TEST_F(PointsExchangeTest, AnExchangeStoresTheCardAndTheNewBalance) {
    shop.setBalance(300);
    const int* refreshes = countPosts("refreashPoints");
    open(300);
    exchangeAndWait(0);
    const auto parameters = lastParameters("point.pay");
    EXPECT_FALSE(parameters.contains("p"));
    EXPECT_EQ(parameters["goods"], fnd::Value::array({fnd::Value::dictionary({{"cardId", "601"}, {"cardCount", "1"}})}));
    ASSERT_NE(alert(), nullptr);
    EXPECT_EQ(alert()->message(), "您已成功兑换时长卡,系统将为你保存至\"我的时长卡\"！如有问题可联系客服" +
                                      fnd::Settings::shared().string("service.hotline"));
    const auto list = accountList();
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0]["CFG_UserName"], fnd::Value(shop.issued()[0].first));
    EXPECT_EQ(list[0]["CFG_Password"], fnd::Value(shop.issued()[0].second));
    EXPECT_EQ((*AccountConfigUtil::GetConfig())["CFG_UserName"], fnd::Value(shop.issued()[0].first));
    EXPECT_EQ(screen->badgeText(), "200");
    EXPECT_EQ(screen->numberofCredits(), 200);
    EXPECT_EQ(defaultsValue("cuidpoints"), fnd::Value(200));
    EXPECT_EQ(*refreshes, 1);
    EXPECT_FALSE(exchangeRecorded());
    driver.pressAlertButton("保存帐号");

    // The second check uses the balance the first exchange returned.
    driver.tap("#exchange-1");
    EXPECT_EQ(alert()->message(), "您的时长豆不足");
}

// The answer to the exchange is lost after the service spent the points: the exchange went out
// once (one card issued) and the screen tells the network fault, what was spent and when, and whom
// to ask; the exchange stays recorded until the person has pressed the alert's button.
TEST_F(PointsExchangeTest, AnExchangeWhoseAnswerIsLostIsSentOnceAndToldOfWithWhatItSpent) {
    lab::AnswerDroppingProxy proxy(ownService.http());
    routeThrough(proxy, "/service");
    shop.setBalance(300);
    open(300);  // the goods' exchange leaves a kept-alive connection to the service
    proxy.dropAnswer(Capi::kServicePath, lab::AnswerDroppingProxy::On::AnyConnection);
    exchangeAndWait(0);
    ASSERT_NE(alert(), nullptr);
    EXPECT_EQ(alert()->message(), unansweredNotice("网络异常，请您检查网络设置，或使用3G网络访问."));
    EXPECT_EQ(exchangesSent(), 1);
    EXPECT_EQ(proxy.droppedCount(), 1u);
    EXPECT_EQ(shop.issued().size(), 1u);
    EXPECT_EQ(books.points->balance(*IdentifierAddition::uniqueDeviceIdentifier(), ""), 200);
    EXPECT_TRUE(accountList().empty());
    EXPECT_TRUE(exchangeRecorded());
    driver.pressAlertButton("确定");
    EXPECT_FALSE(exchangeRecorded());
}

struct UnreadCase {
    const char* name;
    lab::OwnServiceFake::Failure failure;
    const char* cause;  // the screen's words for it, before the notice
};

void PrintTo(const UnreadCase& c, std::ostream* os) { *os << c.name; }

class UnreadAnswerTest : public PointsExchangeTest, public ::testing::WithParamInterface<UnreadCase> {};

// An answer that cannot be read may come after the service spent the points: the person is told
// what the exchange may have spent, when, and whom to ask, after the screen's words for the fault
// where it has some; the exchange stays recorded until they have seen it.
TEST_P(UnreadAnswerTest, IsToldOfWithWhatTheExchangeMayHaveSpent) {
    shop.setBalance(300);
    open(300);
    ownService.failNext("point.pay", GetParam().failure);
    exchangeAndWait(0);
    ASSERT_NE(alert(), nullptr);
    EXPECT_EQ(alert()->message(), unansweredNotice(GetParam().cause));
    EXPECT_TRUE(accountList().empty());
    EXPECT_TRUE(exchangeRecorded());
    driver.pressAlertButton("确定");
    EXPECT_FALSE(exchangeRecorded());
}

INSTANTIATE_TEST_SUITE_P(
    Answers, UnreadAnswerTest,
    ::testing::Values(UnreadCase{"ServerError", lab::OwnServiceFake::Failure::ServerError, "服务异常，请稍后再试"},
                      UnreadCase{"EmptyBody", lab::OwnServiceFake::Failure::Empty, ""},
                      UnreadCase{"Undecryptable", lab::OwnServiceFake::Failure::Undecryptable, ""},
                      UnreadCase{"WithoutResult", lab::OwnServiceFake::Failure::NoResult, "服务异常，请稍后再试"},
                      UnreadCase{"NoObject", lab::OwnServiceFake::Failure::NotObject, ""}),
    [](const ::testing::TestParamInfo<UnreadCase>& info) { return std::string(info.param.name); });

TEST_F(PointsExchangeTest, WithABoundPhoneTheExchangeNamesItAndTheBalanceIsThePhones) {
    bindPhone(kMobile);
    shop.setBalance(300);
    open(300);
    exchangeAndWait(0);
    EXPECT_EQ(lastParameters("point.pay")["p"], fnd::Value(kMobile));
    EXPECT_EQ(defaultsValue("lastPoints"), fnd::Value(200));
}

// Another exchange waits for the service's answer to the one under way, whose card is stored.
TEST_F(PointsExchangeTest, ACancelledOverlayStillStoresTheCardTheServiceIssued) {
    shop.setBalance(400);
    open(400);
    ownService.holdNext("point.pay");
    driver.tap("#exchange-0");
    driver.pressAlertButton("兑换");
    ASSERT_NE(screen->progressHud(), nullptr);
    screen->progressHud()->performTap();
    settle();
    EXPECT_EQ(screen->progressHud(), nullptr);
    ASSERT_TRUE(ownService.http().waitForRequests(2, std::chrono::seconds(10)));
    driver.tap("#exchange-1");
    ASSERT_NE(alert(), nullptr);
    EXPECT_EQ(alert()->message(), "上一次兑换尚未完成，请稍后再试");
    driver.pressAlertButton("确定");
    ownService.http().release();
    ASSERT_TRUE(spinUntil([&] { return !defaultsValue("cuidpoints").isNull(); }));
    EXPECT_EQ(accountList().size(), 1u);
    EXPECT_EQ(defaultsValue("cuidpoints"), fnd::Value(300));
    ASSERT_NE(alert(), nullptr);
    EXPECT_EQ(alert()->buttonTitleAtIndex(0), "保存帐号");
    EXPECT_EQ(exchangesSent(), 1);
    EXPECT_FALSE(exchangeRecorded());
}

// Leaving the screen ends the wait for the answer: the person is told what the exchange may have
// spent, and the exchange stays recorded until they have seen it.
TEST_F(PointsExchangeTest, LeavingWhileTheAnswerIsAwaitedTellsWhatTheExchangeMayHaveSpent) {
    shop.setBalance(300);
    open(300);
    ownService.holdNext("point.pay");
    driver.tap("#exchange-0");
    driver.pressAlertButton("兑换");
    screen->progressHud()->performTap();
    settle();
    driver.tap("返回");
    EXPECT_EQ(window->rootViewController()->presentedViewController(), nullptr);
    ASSERT_NE(alert(), nullptr);
    EXPECT_EQ(alert()->message(), unansweredNotice());
    EXPECT_TRUE(exchangeRecorded());
    driver.pressAlertButton("确定");
    EXPECT_FALSE(exchangeRecorded());
    ownService.http().release();
}

// An exchange that cannot be recorded is not sent: the person hears that the device's storage
// refused it.
TEST_F(PointsExchangeTest, AnExchangeThatCannotBeRecordedIsNotSent) {
    shop.setBalance(300);
    open(300);
    driver.tap("#exchange-0");
    {
        test_support::FullDisk full;
        driver.pressAlertButton("兑换");
    }
    settle();
    ASSERT_NE(alert(), nullptr);
    EXPECT_EQ(alert()->message(), "兑换记录无法写入本机存储，请检查存储空间后重新尝试！");
    EXPECT_EQ(screen->progressHud(), nullptr);
    EXPECT_EQ(exchangesSent(), 0);
    EXPECT_FALSE(exchangeRecorded());
}

struct UnlistedCase {
    const char* name;
    // The record's write that names the card is refused too: the answer the keychain keeps is
    // enough.
    bool cardsRecordRefused;
};

void PrintTo(const UnlistedCase& c, std::ostream* os) { *os << c.name; }

class UnlistedCardTest : public PointsExchangeTest, public ::testing::WithParamInterface<UnlistedCase> {};

// A card the account list cannot take is shown to the person and stays kept with the exchange:
// the next launch stores it.
TEST_P(UnlistedCardTest, IsShownAndStoredAtTheNextLaunch) {
    shop.setBalance(300);
    open(300);
    {
        std::atomic<int> recordWrites = 0;
        test_support::FlushWatch refused({}, [&](fnd::DiskFlush::Kind kind, const std::string& path) {
            if (kind != fnd::DiskFlush::Kind::FileData) return 0;
            if (GetParam().cardsRecordRefused && path.find("pointsExchange.data") != std::string::npos)
                return ++recordWrites > 1 ? EIO : 0;
            return path.find("MultipleAccount.data") != std::string::npos ? EIO : 0;
        });
        exchangeAndWait(0);
    }
    ASSERT_EQ(shop.issued().size(), 1u);
    const auto [account, password] = shop.issued()[0];
    ASSERT_NE(alert(), nullptr);
    EXPECT_EQ(alert()->message(), "您已成功兑换时长卡\n帐号：" + account + "\n密码：" + password +
                                      "\n时长卡暂时无法写入本机存储，请记下帐号和密码。请检查存储空间后重新启动客户端，"
                                      "客户端将再次为您保存此卡，如有问题可联系客服" +
                                      fnd::Settings::shared().string("service.hotline"));
    EXPECT_TRUE(accountList().empty());
    ASSERT_TRUE(exchangeRecorded());
    EXPECT_EQ(PointsExchangeRecord::read()->account, account);
    // The password waits in the keychain, never in the record's file.
    EXPECT_EQ(PointsExchangeRecord::read()->password, password);
    EXPECT_EQ(fnd::FileManager::readFile(PointsExchangeRecord::path()).value_or(password).find(password), std::string::npos);
    driver.pressAlertButton("确定");

    PointsExchangeOutcome::resume();
    settle();
    ASSERT_EQ(accountList().size(), 1u);
    EXPECT_EQ(accountList()[0]["CFG_UserName"], fnd::Value(account));
    EXPECT_EQ(accountList()[0]["CFG_Password"], fnd::Value(password));
    ASSERT_NE(alert(), nullptr);
    EXPECT_EQ(alert()->message(), storedNotice());
    EXPECT_FALSE(exchangeRecorded());
    EXPECT_FALSE(cardPasswordKept());
}

INSTANTIATE_TEST_SUITE_P(
    Refusals, UnlistedCardTest,
    ::testing::Values(UnlistedCase{"TheListOnly", false}, UnlistedCase{"TheListAndTheCardsRecord", true}),
    [](const ::testing::TestParamInfo<UnlistedCase>& info) { return std::string(info.param.name); });

// A card the account list takes while the current account it was to become cannot be written is
// stored: the person hears of the card kept, and nothing waits for the next launch.
TEST_F(PointsExchangeTest, ACardListedWhoseCurrentAccountCannotBeWrittenIsStored) {
    shop.setBalance(300);
    open(300);
    {
        test_support::FlushWatch currentRefused({}, [](fnd::DiskFlush::Kind kind, const std::string& path) {
            return kind == fnd::DiskFlush::Kind::FileData && path.find("Config.data") != std::string::npos ? EIO : 0;
        });
        exchangeAndWait(0);
    }
    ASSERT_EQ(shop.issued().size(), 1u);
    const auto [account, password] = shop.issued()[0];
    ASSERT_NE(alert(), nullptr);
    EXPECT_EQ(alert()->message(), storedNotice());
    ASSERT_EQ(accountList().size(), 1u);
    EXPECT_EQ(accountList()[0]["CFG_UserName"], fnd::Value(account));
    EXPECT_EQ(accountList()[0]["CFG_Password"], fnd::Value(password));
    EXPECT_FALSE(exchangeRecorded());
    EXPECT_FALSE(cardPasswordKept());
}

// A card whose answer the keychain could not keep with its exchange, and that the account list
// could not take, is kept by nothing but the alert that shows it, which promises no later launch;
// that launch tells of the exchange as one whose card never came.
TEST_F(PointsExchangeTest, ACardNeitherRecordedNorStoredIsShownWithoutAPromiseOfTheNextLaunch) {
    shop.setBalance(300);
    open(300);
    {
        // The record of the exchange is written; the keychain's write of its answer, and the list,
        // are refused.
        test_support::FlushWatch refused({}, [](fnd::DiskFlush::Kind kind, const std::string& path) {
            const bool answerOrList = path.find("keychain.json") != std::string::npos ||
                                      path.find("MultipleAccount.data") != std::string::npos;
            return kind == fnd::DiskFlush::Kind::FileData && answerOrList ? EIO : 0;
        });
        exchangeAndWait(0);
    }
    ASSERT_EQ(shop.issued().size(), 1u);
    const auto [account, password] = shop.issued()[0];
    ASSERT_NE(alert(), nullptr);
    EXPECT_EQ(alert()->message(), "您已成功兑换时长卡\n帐号：" + account + "\n密码：" + password +
                                      "\n时长卡暂时无法写入本机存储，请记下帐号和密码。如有问题可联系客服" +
                                      fnd::Settings::shared().string("service.hotline"));
    driver.pressAlertButton("确定");

    PointsExchangeOutcome::resume();
    settle();
    ASSERT_NE(alert(), nullptr);
    EXPECT_EQ(alert()->message(), unansweredNotice());
    EXPECT_TRUE(accountList().empty());
}

// A record set aside keeps the password of the card it may name while the next exchange, on the
// screen that set it aside, records, stores and removes a card of its own.
TEST_F(PointsExchangeTest, AnotherExchangeLeavesTheCardsPasswordOfARecordSetAside) {
    shop.setBalance(300);
    open(300);
    PointsExchangeRecord earlier;
    earlier.card = "60分钟时长卡";
    earlier.points = 100;
    earlier.time = kStart - 86'400;
    earlier.account = "W18800000007";
    earlier.password = "p700006";
    ASSERT_TRUE(earlier.save());
    ASSERT_TRUE(fnd::FileManager::writeAtomically(PointsExchangeRecord::path(), "bplist00 damaged"));
    driver.tap("#exchange-0");
    settle();
    ASSERT_NE(alert(), nullptr);
    EXPECT_EQ(alert()->message(), "未完成的时长豆兑换无法读取，原文件 pointsExchange.data 已另存为 pointsExchange.data.unreadable");
    driver.pressAlertButton("确定");

    exchangeAndWait(0);
    ASSERT_NE(alert(), nullptr);
    EXPECT_EQ(alert()->message(), storedNotice());
    ASSERT_EQ(shop.issued().size(), 1u);
    EXPECT_EQ(accountList(), (std::vector<fnd::Value>{fnd::Value::dictionary(
                                 {{"CFG_UserName", shop.issued()[0].first}, {"CFG_Password", shop.issued()[0].second}})}));
    EXPECT_FALSE(cardPasswordKept());
    EXPECT_EQ(SetAsideExchangePasswords::passwordOf(PointsExchangeRecord::path() + ".unreadable"), "p700006");
}

// A card left recorded goes its way before another exchange is sent, which would write over its
// record: shown again while the account list still refuses it, stored once the list takes it.
TEST_F(PointsExchangeTest, AnotherExchangeFirstStoresTheCardLeftRecorded) {
    shop.setBalance(300);
    open(300);
    const auto refuseTheList = [] {
        return test_support::FlushWatch({}, [](fnd::DiskFlush::Kind kind, const std::string& path) {
            return kind == fnd::DiskFlush::Kind::FileData && path.find("MultipleAccount.data") != std::string::npos ? EIO : 0;
        });
    };
    {
        const auto refused = refuseTheList();
        exchangeAndWait(0);
        ASSERT_NE(alert(), nullptr);
        const std::string shown = alert()->message();
        driver.pressAlertButton("确定");
        driver.tap("#exchange-0");
        ASSERT_NE(alert(), nullptr);
        EXPECT_EQ(alert()->message(), shown);
        driver.pressAlertButton("确定");
    }
    EXPECT_EQ(exchangesSent(), 1);
    EXPECT_TRUE(accountList().empty());

    driver.tap("#exchange-0");
    ASSERT_NE(alert(), nullptr);
    EXPECT_EQ(alert()->message(), storedNotice());
    driver.pressAlertButton("保存帐号");
    EXPECT_EQ(exchangesSent(), 1);
    ASSERT_EQ(shop.issued().size(), 1u);
    EXPECT_EQ(accountList(), (std::vector<fnd::Value>{fnd::Value::dictionary(
                                 {{"CFG_UserName", shop.issued()[0].first}, {"CFG_Password", shop.issued()[0].second}})}));

    driver.tap("#exchange-0");
    ASSERT_NE(alert(), nullptr);
    EXPECT_EQ(alert()->message(), "您想以100个时长豆兑换一张60分钟时长卡吗?");
}

TEST_F(PointsExchangeTest, ARefusalShowsTheServicesText) {
    shop.setBalance(50);
    open(100);
    exchangeAndWait(0);
    ASSERT_NE(alert(), nullptr);
    EXPECT_EQ(alert()->message(), "您的时长豆不足");
    EXPECT_TRUE(accountList().empty());
    EXPECT_EQ(screen->numberofCredits(), 100);
    EXPECT_FALSE(exchangeRecorded());
}

TEST_F(PointsExchangeTest, AnEmptyGoodsListShowsAnEmptyTableWithTheBadge) {
    shop.setGoods({});
    open(10);
    EXPECT_EQ(screen->tableView().numberOfRowsInSection(0), 0);
    EXPECT_EQ(screen->badgeText(), "0");
    EXPECT_FALSE(NetFailedView::isShown(*screen->view()));
}

TEST_F(PointsExchangeTest, AFailedGoodsListShowsTheFailureViewAndRetryAsksAgain) {
    ownService.failNext("point.good", lab::OwnServiceFake::Failure::NoResult);
    open(10);
    ASSERT_TRUE(NetFailedView::isShown(*screen->view()));
    driver.tapView(*screen->view()->viewWithTag(NetFailedView::kRetryTag));
    ASSERT_TRUE(spinUntil([&] { return screen->tableView().numberOfRowsInSection(0) == 2; }));
}

TEST_F(PointsExchangeTest, BackDismissesTheScreen) {
    const int* shows = countPosts("showrootnavbar");
    open(10);
    driver.tap("返回");
    EXPECT_EQ(*shows, 1);
    EXPECT_EQ(window->rootViewController()->presentedViewController(), nullptr);
}

TEST_F(PointsExchangeTest, BackWithABoundPhoneAsksForItsBalanceAgain) {
    bindPhone(kMobile);
    open(10, kMobile);
    const auto queries = [&] {
        const auto names = operations();
        return std::count(names.begin(), names.end(), "point.query");
    };
    const auto before = queries();
    driver.tap("返回");
    EXPECT_TRUE(spinUntil([&] { return queries() == before + 1; }));
    EXPECT_EQ(lastParameters("point.query")["p"], fnd::Value(kMobile));
}

}  // namespace
}  // namespace shop_test
