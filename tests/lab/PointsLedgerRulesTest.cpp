// One points ledger per device and phone: registration, sign-in, share rewards, binding, the
// exchange, the lottery, the history, the Explore content and the daily card all read and write
// the same balance.

#include "OperatorLab.h"

#include "ActivityPages.h"
#include "Base64.h"
#include "Clock.h"
#include "DateFormat.h"
#include "FakeCatalog.h"
#include "PhoneBindingHandler.h"
#include "PointsLedger.h"

#include <gtest/gtest.h>

#include <functional>
#include <regex>

namespace {

using nlohmann::json;

// Every service that reports the balance of `cuid` (with `phone` once bound), as it reports it.
struct Reader {
    const char* name;
    std::function<json(OperatorLab&, const std::string& cuid, const std::string& phone)> read;
};

// Each reader asks one service for the same device's balance. Readers that only know a phone
// return null until one is bound.
const Reader kReaders[] = {
    {"user.reg", [](OperatorLab& lab, const std::string& cuid, const std::string&) {
         return lab.own("user.reg", {{"cuid", cuid}})["currentpoints"];
     }},
    {"tan.suo", [](OperatorLab& lab, const std::string& cuid, const std::string& phone) {
         json parameters{{"cuid", cuid}};
         if (!phone.empty()) parameters["phone"] = phone;
         return lab.own("tan.suo", parameters)["sumpoints"];
     }},
    {"point.detail", [](OperatorLab& lab, const std::string& cuid, const std::string& phone) {
         json parameters{{"cuid", cuid}};
         if (!phone.empty()) parameters["p"] = phone;
         return lab.own("point.detail", parameters)["points"];
     }},
    {"point.query", [](OperatorLab& lab, const std::string&, const std::string& phone) {
         // Without a phone this reader sends nothing and returns null.
         return phone.empty() ? json() : lab.own("point.query", {{"p", phone}})["points"];
     }},
    {"daily card", [](OperatorLab& lab, const std::string& cuid, const std::string&) {
         // The daily card goes through the payment path rather than the own service, so it checks
         // that both paths share one ledger.
         return lab.pay("GetTenMinCardForClientService", {{"cuid", cuid}}, cuid)["currentpoints"];
     }},
};

void expectBalance(OperatorLab& lab, long long expected, const std::string& phone, const std::string& step)
{
    for (const Reader& reader : kReaders) {
        const json seen = reader.read(lab, OperatorLab::kDevice, phone);
        // Before binding, null readings are skipped. Once a phone is given, every reader must
        // report, and a null reading fails the comparison.
        if (!seen.is_null() || !phone.empty()) {
            EXPECT_EQ(seen, expected) << reader.name << " after " << step;
        }
    }
}

// The lottery page drawn as the device opens it; the balance its bridge link sets.
long long drawLottery(OperatorLab& lab, const std::string& phone)
{
    // The info object is dumped, Base64-encoded and prefixed with "@ENC0@" to form the `info`
    // query the lottery page reads.
    const std::string info = json{{"LOTTERY_KEY", lab::ActivityPages::kLotteryKey},
                                  {"os", "IOS"},
                                  {"phone", phone},
                                  {"cuid", OperatorLab::kDevice}}
                                 .dump();
    const auto page = LoopbackHttp::get(lab.port("/lab/activityPages"), std::string(lab::ActivityPages::kLotteryPath)
                                                                             + "?type=lottery&method=clientReq&info=@ENC0@"
                                                                             + fnd::Base64::encode(info));
    std::smatch link;
    // The balance sits URL-encoded in the page's bridge link, so the quotes and colon appear as
    // %22 and %3A around the digits.
    if (!std::regex_search(page.body, link, std::regex("%22sumpoints%22%3A(\\d+)")))
        throw std::runtime_error("no balance on the lottery page: " + page.body);
    return std::stoll(link[1]);
}

TEST(PointsLedgerRule, EveryPointsServiceReadsAndWritesTheOneBalance)
{
    OperatorLab lab;
    const std::string cuid = OperatorLab::kDevice;
    const std::string phone = OperatorLab::kPhone;
    // The expected history shows registration as "+100", and each later step below moves the
    // balance by the amount listed there.
    const long long welcome = lab::FakeCatalog::kWelcomePoints;

    EXPECT_EQ(lab.own("user.reg", {{"cuid", cuid}})["currentpoints"], welcome);
    expectBalance(lab, welcome, "", "registration");
    // Sign-in adds 5 and the share reward adds 10, giving `welcome + 15`.
    EXPECT_EQ(lab.own("user.signin", {{"cuid", cuid}})["sumpoints"], welcome + 5);
    expectBalance(lab, welcome + 5, "", "sign-in");
    EXPECT_EQ(lab.own("point.up", {{"cuid", cuid}, {"pt", "7"}, {"points", "10"}, {"d", "获取10时长豆"}, {"st", "0"}})["points"],
              welcome + 15);
    expectBalance(lab, welcome + 15, "", "share reward");

    lab.own("get.sms", {{"userPhone", phone}});
    const json bound = lab.own("user.reg", {{"cuid", cuid},
                                            {"userPhone", phone},
                                            {"captcha", lab::PhoneBindingHandler::kCode},
                                            {"gender", 1},
                                            {"ageGroup", 0},
                                            {"professionInfo", 0}});
    // Binding adds the default gift, 50 according to the history, so the balance reaches `welcome
    // + 65`.
    EXPECT_EQ(bound["currentpoints"], welcome + 15 + lab::PointsLedger::kDefaultGiftPoints);
    expectBalance(lab, welcome + 65, phone, "binding");
    EXPECT_EQ(lab.own("tan.suo", {{"cuid", cuid}})["phone"], phone);
    EXPECT_EQ(lab.own("point.detail", {{"cuid", cuid}})["phone"], phone);
    EXPECT_EQ(lab.pay("GetTenMinCardForClientService", {{"cuid", cuid}})["clientUserphoneNumber"], phone);

    // The card exchange takes 100 (65 − 100 = −35 from `welcome`), and the lottery then adds 20,
    // giving `welcome - 15`.
    EXPECT_EQ(lab.own("point.pay", {{"cuid", cuid}, {"p", phone}, {"goods", {{{"cardId", "601"}, {"cardCount", "1"}}}}})["points"],
              welcome - 35);
    expectBalance(lab, welcome - 35, phone, "exchange");
    EXPECT_EQ(drawLottery(lab, phone), welcome - 15);
    expectBalance(lab, welcome - 15, phone, "lottery");

    // What happened, newest first, in the phone's account.
    const json history = lab.own("point.detail", {{"cuid", cuid}, {"p", phone}})["pdList"];
    std::vector<std::string> entries;
    // Starts above any id, and each entry's id must be strictly below the one before it, so the
    // list runs newest first.
    int newer = 1 << 30;
    for (const json& entry : history) {
        entries.push_back((entry["type"] == 1 ? "+" : "-") + std::to_string(entry["points"].get<long long>()) + " "
                          + entry["description"].get<std::string>());
        EXPECT_LT(entry["id"].get<int>(), newer);
        newer = entry["id"].get<int>();
    }
    EXPECT_EQ(entries, (std::vector<std::string>{"+20 幸运抽奖", "-100 兑换60分钟时长卡", "+50 完善个人信息", "+10 分享奖励",
                                                 "+5 每日签到", "+100 新用户注册"}));

    // Another device has its own account.
    EXPECT_EQ(lab.own("user.reg", {{"cuid", "another-device"}})["currentpoints"], welcome);
    // The phone's balance is untouched by the other device's registration.
    EXPECT_EQ(lab.own("point.query", {{"p", phone}})["points"], welcome - 15);
}

class PointsHistoryOverDays : public ::testing::Test {
protected:
    static constexpr double kStart = 1'700'000'000;
    // Virtual time lets `advance` move whole days without waiting. TearDown restores real time so
    // later tests are unaffected.
    void SetUp() override { fnd::Clock::useVirtualTime(kStart); }
    void TearDown() override { fnd::Clock::useRealTime(); }
};

TEST_F(PointsHistoryOverDays, HoldsEveryDaysSignInNewestFirst)
{
    OperatorLab lab;
    const std::string cuid = OperatorLab::kDevice;
    lab.own("user.reg", {{"cuid", cuid}});
    EXPECT_EQ(lab.own("user.signin", {{"cuid", cuid}})["result"], 170);
    // A second sign-in on the same day answers 171 instead of 170, and the point total below shows
    // it adds no beans.
    EXPECT_EQ(lab.own("user.signin", {{"cuid", cuid}})["result"], 171);
    for (int day = 1; day < 25; ++day) {
        fnd::Clock::advance(86'400);
        ASSERT_EQ(lab.own("user.signin", {{"cuid", cuid}})["result"], 170) << "day " << day;
    }
    const json reply = lab.own("point.detail", {{"cuid", cuid}});
    // Twenty-five sign-ins, one per day from day 0 through day 24, each add `kSignInBeans`.
    EXPECT_EQ(reply["points"], lab::FakeCatalog::kWelcomePoints + 25 * lab::PointsLedger::kSignInBeans);
    const json history = reply["pdList"];
    // 25 sign-ins plus registration make 26 entries. Index 0 is day 24's sign-in, index 24 is day
    // 0's, and the last is registration.
    ASSERT_EQ(history.size(), 26u);
    const fnd::DateFormat day("yyyy-MM-dd");
    EXPECT_EQ(history.front()["date"], day.format(kStart + 24 * 86'400));
    EXPECT_EQ(history[24]["date"], day.format(kStart));
    EXPECT_EQ(history.back()["description"], "新用户注册");
}

} // namespace
