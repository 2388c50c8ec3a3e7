#include <ostream>
#include "screen_fixture.h"

#include "FlushWatch.h"
#include "FullDisk.h"
#include "KillAtStoreWrite.h"
#include "LogFile.h"

#include "AccountConfigUtil.h"
#include "AlertView.h"
#include "Application.h"
#include "FileManager.h"
#include "InterfaceReads.h"
#include "TimeCardBalanceService.h"
#include "KeyedArchive.h"
#include "VelantraWifi.h"
#include "ZentravoViewController.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <optional>

namespace screen_test {
namespace {

using DialTest = ConnectionTest;

std::string faceOf(ZentravoViewController& screen) {
    const auto image = screen.dialButton()->imageForState(ui::ControlState::Normal);
    return image ? image->name() : std::string();
}

struct RefusedInput {
    const char* name;
    const char* account;
    const char* password;
    const char* toast;
};

// Printed as words in test listings and failures (never as a byte dump).
void PrintTo(const RefusedInput& c, std::ostream* os) { *os << c.name; }

class RefusedInputTest : public ConnectionTest, public ::testing::WithParamInterface<RefusedInput> {};

TEST_P(RefusedInputTest, TheFirstFailingCheckShowsItsToastAndNothingIsStored) {
    open();
    settle();
    enterAccount(GetParam().account, GetParam().password);
    driver.tap("#dial");

    EXPECT_EQ(toast(), GetParam().toast);
    EXPECT_FALSE(fnd::FileManager::exists(AccountConfigUtil::GetMutipleAccountFileName()));
    EXPECT_FALSE(fnd::FileManager::exists(AccountConfigUtil::GetDataFileName()));
    EXPECT_EQ(gateway.server().requestCount(), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Checks, RefusedInputTest,
    ::testing::Values(RefusedInput{"EmptyAccount", "", "", "请输入您的登录帐号"},
                      RefusedInput{"NoHomeArea", "abc", "k9m2x7q", "请选择您帐号的开户地"},
                      RefusedInput{"EmptyPassword", "13301234567", "", "请输入登录密码"},
                      RefusedInput{"WeakPassword", "13301234567", "12345",
                                   "很抱歉，您当前所用的密码较弱或帐号密码包含了中文字符，请致电10000重置密码"}),
    [](const ::testing::TestParamInfo<RefusedInput>& info) { return std::string(info.param.name); });

TEST_F(DialTest, ALoginShowsTheTimeOnlineEverySecondAndTheNextTapLogsOff) {
    open();
    settle();
    enterAccount(kMobile, kPassword);
    dialAndWait();

    ASSERT_TRUE(VelantraWifi::shareWifiManager().connected());
    EXPECT_EQ(gateway.sessions(), 1);
    EXPECT_EQ(screen().statusLabel()->text(), "您已成功连接网络");
    EXPECT_EQ(faceOf(screen()), "wlan_disconnect.png");
    EXPECT_FALSE(screen().accountTextField()->isEnabled());
    EXPECT_TRUE(screen().accountListBtn()->isHidden());
    const auto current = AccountConfigUtil::GetConfig();
    ASSERT_TRUE(current);
    EXPECT_EQ(AccountConfigUtil::GetUsernamePlusDomain(*current), kMobileLogin);
    EXPECT_EQ(AccountConfigUtil::GetLocationFromConfig(*current), "bj");

    tick();
    EXPECT_EQ(screen().locationLabel()->text(), "00 : 00 : 01");
    tick();
    EXPECT_EQ(screen().locationLabel()->text(), "00 : 00 : 02");

    dialAndWait();
    EXPECT_FALSE(VelantraWifi::shareWifiManager().connected());
    EXPECT_FALSE(gateway.internetOpen());
    EXPECT_EQ(screen().statusLabel()->text(), "您已成功断开网络");
    EXPECT_EQ(faceOf(screen()), "wlan_connect.png");
    EXPECT_TRUE(screen().accountTextField()->isEnabled());
    EXPECT_TRUE(screen().dialButton()->isEnabled());
}

// A tap that finds the internet open (a login its process did not live to keep, or another
// program's) with no logoff address stored anywhere: the strip tells the login found up as any
// other, and the next tap, which has nowhere to send the logoff, tells the person to leave the
// Wi-Fi; the probe that follows finds the login still up.
TEST_F(DialTest, ALoginFoundOpenWithoutALogoffAddressShowsAsUpAndItsLogoffSendsThePersonToTheWifiSettings) {
    open();
    settle();
    gateway.setInternetOpen(true);
    enterAccount(kMobile, kPassword);
    dialAndWait();
    settle();

    ASSERT_TRUE(VelantraWifi::shareWifiManager().connected());
    EXPECT_EQ(screen().statusLabel()->text(), "您已成功连接网络");
    EXPECT_EQ(faceOf(screen()), "wlan_disconnect.png");

    dialAndWait();
    settle();
    auto* alert = dynamic_cast<ui::AlertView*>(ui::Application::sharedApplication().topPopup());
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->message(), "客户端登出失败，请到“设置”中将WiFi关闭来尝试断开网络，以免给您造成损失。");
    driver.pressAlertButton(0);
    ASSERT_TRUE(awaitExchanges());
    settle();
    EXPECT_TRUE(gateway.internetOpen());
    EXPECT_TRUE(VelantraWifi::shareWifiManager().connected());
    EXPECT_EQ(screen().statusLabel()->text(), "您已成功连接网络");
}

// On a full disk the login goes through with the account typed, but nothing it keeps for a
// restart (account list, current account, trust list, keychain items, state file) can be written:
// the person is told so once, however many of those writes failed, and not again while the login
// lasts. A logoff and a new login that keeps nothing either tell it once more.
TEST_F(DialTest, ALoginThatCannotBeKeptIsToldOncePerLogin) {
    open();
    settle();
    test_support::FullDisk full;
    const auto notices = [&] {
        int shown = 0;
        while (auto* alert = dynamic_cast<ui::AlertView*>(ui::Application::sharedApplication().topPopup())) {
            EXPECT_EQ(alert->message(),
                      "本次登录的信息无法写入本机存储，程序重新启动后可能无法恢复登录，请检查存储空间。");
            driver.pressAlertButton(0);
            ++shown;
        }
        return shown;
    };
    enterAccount(kMobile, kPassword);
    dialAndWait();
    ASSERT_TRUE(VelantraWifi::shareWifiManager().connected());
    EXPECT_EQ(gateway.sessions(), 1);
    tick();
    settle();
    EXPECT_EQ(notices(), 1);

    dialAndWait();
    ASSERT_FALSE(VelantraWifi::shareWifiManager().connected());
    EXPECT_EQ(notices(), 0);
    dialAndWait();
    ASSERT_TRUE(VelantraWifi::shareWifiManager().connected());
    tick();
    settle();
    EXPECT_EQ(notices(), 1);
}

// A dial whose account the list takes while the current account cannot be written: the person is
// told once that the login is not kept, as on a full disk, and the log names only what was not
// kept.
TEST_F(DialTest, AnAccountListedWhoseCurrentAccountCannotBeWrittenIsToldOfAndLoggedAsSuch) {
    const test_support::LogFile log(home.root() + "/log.txt");
    ASSERT_TRUE(log.writes());
    open();
    settle();
    const test_support::FlushWatch currentRefused({}, [](fnd::DiskFlush::Kind kind, const std::string& path) {
        const std::string name = std::filesystem::path(test_support::storeWritten(path)).filename().string();
        return kind == fnd::DiskFlush::Kind::FileData && name == "Config.data" ? EIO : 0;
    });
    enterAccount(kMobile, kPassword);
    dialAndWait();
    ASSERT_TRUE(VelantraWifi::shareWifiManager().connected());
    tick();
    settle();

    std::vector<std::string> told;
    while (auto* shown = dynamic_cast<ui::AlertView*>(ui::Application::sharedApplication().topPopup())) {
        told.push_back(shown->message());
        driver.pressAlertButton(0);
    }
    EXPECT_EQ(told, std::vector<std::string>{"本次登录的信息无法写入本机存储，程序重新启动后可能无法恢复登录，请检查存储空间。"});
    const auto list = fnd::KeyedArchive::unarchiveObjectWithFile(AccountConfigUtil::GetMutipleAccountFileName());
    ASSERT_TRUE(list && list->isArray());
    ASSERT_EQ(list->size(), 1u);
    EXPECT_EQ((*list)[0]["CFG_UserName"], fnd::Value(kMobile));
    EXPECT_NE(log.text().find("connection screen: the account is listed but could not be made the current account"),
              std::string::npos);
    EXPECT_EQ(log.text().find("the account list could not be written"), std::string::npos) << log.text();
}

// What the login keeps, what its screen keeps and its two reports a second later take the
// interface's counters and MAC from one reading; the logoff's reports from one fresh reading.
TEST_F(DialTest, ALoginReadsTheInterfaceOnceForItsSavesAndReportsAndALogoffOnceMore) {
    open();
    settle();
    enterAccount(kMobile, kPassword);
    test_support::InterfaceReads reads;
    dialAndWait();
    tick();
    ASSERT_TRUE(spinUntil([&] { return statistics.operatorService().requestCount() == 1; }));
    settle();
    EXPECT_EQ(reads.lists(), 1);

    reads.reset();
    dialAndWait();
    ASSERT_FALSE(VelantraWifi::shareWifiManager().connected());
    EXPECT_EQ(reads.lists(), 1);
}

TEST_F(DialTest, ATimeCardLoginShowsTheTimeLeftEverySecondOnceTheBalanceIsKnown) {
    balance.setBalance(kTimeCard, "-2.5");
    open();
    settle();
    enterAccount(kTimeCard, kPassword);
    dialAndWait();
    ASSERT_TRUE(VelantraWifi::shareWifiManager().connected());

    // The login's report asked for the balance; the count-down starts when it arrives.
    ASSERT_TRUE(spinUntil([] { return VelantraWifi::shareWifiManager().timeLeft() >= 1; }));
    tick();
    const std::string first = screen().locationLabel()->text();
    EXPECT_EQ(first, VelantraWifi::shareWifiManager().getTimeLeftString());
    tick();
    EXPECT_EQ(screen().locationLabel()->text(), VelantraWifi::shareWifiManager().getTimeLeftString());
    EXPECT_NE(screen().locationLabel()->text(), first);
    EXPECT_EQ(balance.accountsAsked(), std::vector<std::string>{kTimeCard});
}

struct BalanceShown {
    const char* name;
    // The balance the service sends; none: it cannot be reached.
    std::optional<std::string> sent;
    const char* label;
};

void PrintTo(const BalanceShown& c, std::ostream* os) { *os << c.name; }

class BalanceShownTest : public ConnectionTest, public ::testing::WithParamInterface<BalanceShown> {};

// A time card logged on with: the label says that its time is being fetched until a balance
// arrives, however long that takes, and that the card is used up only once a balance or the
// count-down from it says so.
TEST_P(BalanceShownTest, TheLabelSaysTheCardIsUsedUpOnlyWhenItsBalanceSaysSo) {
    if (GetParam().sent) {
        balance.setBalance(kTimeCard, *GetParam().sent);
    } else {
        for (int i = 0; i < 10; ++i)
            balance.server().enqueue("POST", lab::TimeCardBalanceService::kServicePath, lab::Answer::reset());
    }
    open();
    settle();
    enterAccount(kTimeCard, kPassword);
    dialAndWait();
    ASSERT_TRUE(VelantraWifi::shareWifiManager().connected());
    // The first request and its four retries have all failed, or the balance has arrived.
    ASSERT_TRUE(spinUntil([&] {
        return GetParam().sent ? !balance.accountsAsked().empty() && VelantraWifi::shareWifiManager().timeLeft() != 0
                               : balance.server().requestCount() == 5;
    }));
    settle();
    // Below the fifth tick of the login, whose connectivity probe would answer too.
    tick(4);
    EXPECT_EQ(screen().locationLabel()->text(), GetParam().label);
    EXPECT_LE(balance.server().requestCount(), 5u);
}

INSTANTIATE_TEST_SUITE_P(
    Balances, BalanceShownTest,
    ::testing::Values(BalanceShown{"OutOfReach", std::nullopt, "正在获取剩余时长..."},
                      BalanceShown{"NoTimeLeft", "0", "您的时长卡似乎已用完"},
                      BalanceShown{"RunOutMeanwhile", lab::TimeCardBalanceService::balanceOf(2), "您的时长卡似乎已用完"},
                      BalanceShown{"AnHourLeft", lab::TimeCardBalanceService::balanceOf(3600), "00 : 59 : 56"}),
    [](const ::testing::TestParamInfo<BalanceShown>& info) { return std::string(info.param.name); });

// Both stay below the fifth tick of the login, whose connectivity probe would answer too.
TEST_F(DialTest, TheThirdTickAwayFromTheHotspotDropsTheLogin) {
    open();
    settle();
    enterAccount(kMobile, kPassword);
    dialAndWait();
    ASSERT_TRUE(VelantraWifi::shareWifiManager().connected());

    setSSID("Elsewhere");
    tick(2);
    EXPECT_TRUE(VelantraWifi::shareWifiManager().connected());
    EXPECT_EQ(faceOf(screen()), "wlan_disconnect.png");
    tick();
    settle();
    EXPECT_FALSE(VelantraWifi::shareWifiManager().connected());
    EXPECT_EQ(faceOf(screen()), "wlan_connect.png");
    // The queued offline report finds no login up: the strip keeps its text.
    EXPECT_EQ(screen().statusLabel()->text(), "您已成功连接网络");
}

TEST_F(DialTest, ComingBackAfterTwoTicksAwayKeepsTheLogin) {
    open();
    settle();
    enterAccount(kMobile, kPassword);
    dialAndWait();

    setSSID("Elsewhere");
    tick(2);
    EXPECT_EQ(screen().disconnectTime(), 2);
    setSSID(VelantraWifi::kHotspotSSID);
    tick();
    EXPECT_EQ(screen().disconnectTime(), 0);
    EXPECT_TRUE(VelantraWifi::shareWifiManager().connected());
    EXPECT_EQ(faceOf(screen()), "wlan_disconnect.png");
}

// How many times the file at `path` was written durably: each write flushes its temporary
// ".NAME.tmp-…" before the rename.
long writesOf(const test_support::FlushWatch& watch, const std::string& path) {
    const std::string temporary = "." + std::filesystem::path(path).filename().string() + ".tmp-";
    const auto flushes = watch.flushes(fnd::DiskFlush::Kind::FileData);
    return std::count_if(flushes.begin(), flushes.end(), [&](const test_support::FlushWatch::Flush& flush) {
        return std::filesystem::path(flush.path).filename().string().starts_with(temporary);
    });
}

TEST_F(DialTest, TheAccountFilesAreWrittenOnlyWhenADialChangesThem) {
    const test_support::FlushWatch watch;
    const std::string list = AccountConfigUtil::GetMutipleAccountFileName();
    const std::string current = AccountConfigUtil::GetDataFileName();
    open();
    settle();
    enterAccount(kMobile, kPassword);
    dialAndWait();
    ASSERT_TRUE(VelantraWifi::shareWifiManager().connected());
    // The first account joins the list and becomes the current account: each file once.
    EXPECT_EQ(writesOf(watch, list), 1);
    EXPECT_EQ(writesOf(watch, current), 1);

    dialAndWait();
    ASSERT_FALSE(VelantraWifi::shareWifiManager().connected());
    dialAndWait();
    ASSERT_TRUE(VelantraWifi::shareWifiManager().connected());
    // The same account again: listed and current as it is, neither file is written again.
    EXPECT_EQ(writesOf(watch, list), 1);
    EXPECT_EQ(writesOf(watch, current), 1);
}

TEST_F(DialTest, OffTheHotspotAValidInputIsStoredAndNothingElseHappens) {
    setSSID("Elsewhere");
    open();
    settle();
    enterAccount(kMobile, kPassword);
    screen().DailClicked();
    settle();

    EXPECT_EQ(toast(), "");
    EXPECT_FALSE(VelantraWifi::shareWifiManager().isActived());
    const auto list = fnd::KeyedArchive::unarchiveObjectWithFile(AccountConfigUtil::GetMutipleAccountFileName());
    ASSERT_TRUE(list && list->isArray());
    ASSERT_EQ(list->size(), 1u);
    EXPECT_EQ((*list)[0]["CFG_UserName"], fnd::Value(kMobile));
    EXPECT_EQ((*list)[0]["CFG_City"], fnd::Value("bj"));
    EXPECT_EQ(gateway.sessions(), 0);
}

}  // namespace
}  // namespace screen_test
