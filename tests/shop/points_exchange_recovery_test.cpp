#include "ShopTest.h"

#include "AccountConfigUtil.h"
#include "PointsExchangeOutcome.h"
#include "PointsExchangeRecord.h"
#include "SetAsideExchangePasswords.h"

#include "Application.h"
#include "DateFormat.h"
#include "FileManager.h"
#include "Keychain.h"
#include "KeyedArchive.h"
#include "Settings.h"

#include "FileClock.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <ostream>
#include <span>
#include <vector>
#include <string>

// An exchange an earlier process left recorded, at the launch: the card it recorded is stored, an
// exchange without one is told of until the person has seen it, and a record that cannot be read is
// set aside and told of.
namespace shop_test {
namespace {

// The keychain holds a card's password as a process that wrote it and no record leaves it.
void leavePassword(const std::string& password) {
    ASSERT_EQ(sec::Keychain().save(PointsExchangeRecord::passwordItem(),
                                   std::span(reinterpret_cast<const std::uint8_t*>(password.data()), password.size())),
              sec::KeychainStatus::success);
}

sec::KeychainStatus passwordLeft() { return sec::Keychain().copy(PointsExchangeRecord::passwordItem()).status; }

std::string setAside(const std::string& name) { return PointsExchangeRecord::path() + name; }

class PointsExchangeRecoveryTest : public ShopTest {
protected:
    // Sent three days before the start, to a fraction of a second as a clock gives it.
    static PointsExchangeRecord exchange() {
        PointsExchangeRecord record;
        record.card = "180分钟时长卡";
        record.points = 260;
        record.time = kStart - 3 * 86'400 + 0.1;
        return record;
    }
    // The exchange sent at `time` with the card the service issued.
    static PointsExchangeRecord answered(double time, const std::string& account, const std::string& password) {
        PointsExchangeRecord record = exchange();
        record.time = time;
        record.account = account;
        record.password = password;
        return record;
    }
    // Records the exchange with the card the service issued.
    static void recordCard(const std::string& account, const std::string& password) {
        ASSERT_TRUE(answered(exchange().time, account, password).save());
    }
    // What the person is told of the exchange whose answer never came.
    static std::string unansweredNotice() {
        return "您于" + fnd::DateFormat("yyyy-MM-dd HH:mm").format(exchange().time) +
               "以260个时长豆兑换一张180分钟时长卡，客户端未收到兑换结果，时长卡未能保存。如时长豆已扣除，请联系客服" +
               fnd::Settings::shared().string("service.hotline") + "。";
    }
    static std::string storedNotice() {
        return "您已成功兑换时长卡,系统将为你保存至\"我的时长卡\"！如有问题可联系客服" +
               fnd::Settings::shared().string("service.hotline");
    }
    static void damageRecord() {
        ASSERT_TRUE(fnd::FileManager::writeAtomically(PointsExchangeRecord::path(), "bplist00 damaged"));
    }
    // A launch of a new process on the same home: the alerts of the last one went unseen.
    void launch() {
        while (ui::Popup* shown = ui::Application::sharedApplication().topPopup())
            shown->dismissWithClickedButtonIndex(0, false);
        AccountConfigUtil::resetCache();
        PointsExchangeOutcome::resume();
        settle();
    }
    static std::optional<std::string> told() {
        const ui::AlertView* shown = alert();
        return shown ? std::optional<std::string>(shown->message()) : std::nullopt;
    }
    // The keychain's store cannot be read, nor set aside while every name beside it is taken,
    // until mendKeychain() puts it back.
    void breakKeychain() {
        const std::string store = sec::Keychain().storePath();
        keychainStore_ = fnd::FileManager::readFile(store);
        ASSERT_TRUE(keychainStore_);
        keychainNamesTaken_ = {store + ".unreadable"};
        for (int name = 2; name <= 1000; ++name) keychainNamesTaken_.push_back(store + ".unreadable-" + std::to_string(name));
        for (const std::string& name : keychainNamesTaken_) ASSERT_TRUE(fnd::FileManager::writeAtomically(name, ""));
        ASSERT_TRUE(fnd::FileManager::writeAtomically(store, "not a store"));
        ASSERT_EQ(sec::Keychain().copy(PointsExchangeRecord::passwordItem()).status, sec::KeychainStatus::ioError);
    }
    void mendKeychain() {
        const std::string store = sec::Keychain().storePath();
        for (const std::string& name : keychainNamesTaken_) ASSERT_TRUE(fnd::FileManager::remove(name));
        test_support::waitUntilClockPasses(store);
        ASSERT_TRUE(keychainStore_);
        ASSERT_TRUE(fnd::FileManager::writeAtomically(store, *keychainStore_));
    }

private:
    std::optional<std::string> keychainStore_;
    std::vector<std::string> keychainNamesTaken_;
};

TEST_F(PointsExchangeRecoveryTest, AnExchangeWithoutItsAnswerIsToldOfAtEachLaunchUntilSeen) {
    ASSERT_TRUE(exchange().save());
    const std::string notice = unansweredNotice();
    launch();
    EXPECT_EQ(told(), notice);
    launch();  // the last one ended before the person pressed the button
    ASSERT_EQ(told(), notice);
    EXPECT_EQ(alert()->buttonTitles(), std::vector<std::string>{"确定"});
    driver.pressAlertButton("确定");
    EXPECT_FALSE(fnd::FileManager::exists(PointsExchangeRecord::path()));
    launch();
    EXPECT_EQ(told(), std::nullopt);
    EXPECT_TRUE(accountList().empty());
}

TEST_F(PointsExchangeRecoveryTest, ARecordedCardIsStoredAsTheCurrentAccountAtTheLaunch) {
    PointsExchangeRecord record = exchange();
    record.account = "W18800000007";
    record.password = "p700006";
    ASSERT_TRUE(record.save());
    launch();
    EXPECT_EQ(told(), storedNotice());
    EXPECT_EQ(accountList(), (std::vector<fnd::Value>{fnd::Value::dictionary(
                                 {{"CFG_UserName", "W18800000007"}, {"CFG_Password", "p700006"}})}));
    EXPECT_EQ((*AccountConfigUtil::GetConfig())["CFG_UserName"], fnd::Value("W18800000007"));
    EXPECT_FALSE(fnd::FileManager::exists(PointsExchangeRecord::path()));
    EXPECT_NE(sec::Keychain().copy(PointsExchangeRecord::passwordItem()).status, sec::KeychainStatus::success);
    driver.pressAlertButton("保存帐号");
    launch();
    EXPECT_EQ(told(), std::nullopt);
}

// A recorded card whose password the keychain no longer holds cannot be stored: the exchange is
// told of as one whose card never came, with whom to ask.
TEST_F(PointsExchangeRecoveryTest, ARecordedCardWithoutItsPasswordIsToldOfAsUnanswered) {
    PointsExchangeRecord record = exchange();
    record.account = "W18800000007";
    record.password = "p700006";
    ASSERT_TRUE(record.save());
    ASSERT_EQ(sec::Keychain().deleteItem(PointsExchangeRecord::passwordItem()), sec::KeychainStatus::success);
    launch();
    ASSERT_TRUE(told().has_value());
    EXPECT_NE(told()->find("以260个时长豆兑换一张180分钟时长卡，客户端未收到兑换结果"), std::string::npos);
    EXPECT_TRUE(accountList().empty());
    driver.pressAlertButton("确定");
    EXPECT_FALSE(fnd::FileManager::exists(PointsExchangeRecord::path()));
}

// A keychain that cannot be read just now leaves a recorded exchange for a later launch, untold
// and unread: the card its record names, and one whose answer the keychain may keep though the
// record does not name it.
TEST_F(PointsExchangeRecoveryTest, ARecordedCardWhosePasswordCannotBeReadNowWaitsForALaterLaunch) {
    const struct {
        const char* name;
        bool recordNamesTheCard;
        const char* account;
    } cases[] = {{"named in the record", true, "W18800000007"}, {"kept in the answer only", false, "W18800000008"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const PointsExchangeRecord issued = answered(exchange().time, c.account, "p700006");
        ASSERT_TRUE(c.recordNamesTheCard ? issued.save() : exchange().save() && issued.keepAnswer());
        const std::vector<fnd::Value> listed = accountList();
        breakKeychain();
        launch();
        EXPECT_EQ(told(), std::nullopt);
        EXPECT_FALSE(PointsExchangeRecord::read().has_value());
        EXPECT_TRUE(PointsExchangeRecord::recorded());
        EXPECT_EQ(accountList(), listed);

        mendKeychain();
        launch();
        EXPECT_EQ(told(), storedNotice());
        ASSERT_FALSE(accountList().empty());
        EXPECT_EQ(accountList().back(),
                  fnd::Value::dictionary({{"CFG_UserName", c.account}, {"CFG_Password", "p700006"}}));
        EXPECT_FALSE(PointsExchangeRecord::recorded());
    }
}

// What the keychain keeps beside an exchange's record, as this version and earlier ones leave it:
// an answer is taken for the card of that exchange alone, never for another's (one a removal left
// behind); a password alone, as an earlier version kept it, reads as before.
struct KeptAnswerCase {
    const char* name;
    // The record was written with the card's account.
    bool recordNamesTheCard;
    // What the keychain is left holding.
    std::function<void(double exchanged)> keep;
    // The launch stores the card W18800000007 (p700006); else it tells of an exchange whose answer
    // never came.
    bool stored;
};

void PrintTo(const KeptAnswerCase& c, std::ostream* out) { *out << c.name; }

class KeptAnswerTest : public PointsExchangeRecoveryTest, public testing::WithParamInterface<KeptAnswerCase> {
public:
    using PointsExchangeRecoveryTest::answered;
};

TEST_P(KeptAnswerTest, GivesTheCardOfItsOwnExchangeOnly) {
    if (GetParam().recordNamesTheCard)
        recordCard("W18800000007", "p700006");
    else
        ASSERT_TRUE(exchange().save());
    GetParam().keep(exchange().time);
    launch();
    const std::vector<fnd::Value> listed =
        GetParam().stored ? std::vector<fnd::Value>{fnd::Value::dictionary(
                                {{"CFG_UserName", "W18800000007"}, {"CFG_Password", "p700006"}})}
                          : std::vector<fnd::Value>{};
    EXPECT_EQ(told(), GetParam().stored ? storedNotice() : unansweredNotice());
    EXPECT_EQ(accountList(), listed);
    driver.pressAlertButton(0);
    EXPECT_FALSE(PointsExchangeRecord::recorded());
    EXPECT_EQ(passwordLeft(), sec::KeychainStatus::itemNotFound);
    launch();
    EXPECT_EQ(told(), std::nullopt);
    EXPECT_EQ(accountList(), listed);
}

INSTANTIATE_TEST_SUITE_P(
    Beside, KeptAnswerTest,
    testing::Values(
        KeptAnswerCase{"ThisExchangesAnswer",
                       false,
                       [](double exchanged) {
                           ASSERT_TRUE(KeptAnswerTest::answered(exchanged, "W18800000007", "p700006").keepAnswer());
                       },
                       true},
        KeptAnswerCase{"AnEarlierExchangesAnswer",
                       false,
                       [](double exchanged) {
                           ASSERT_TRUE(
                               KeptAnswerTest::answered(exchanged - 86'400, "W18800000006", "p600006").keepAnswer());
                       },
                       false},
        KeptAnswerCase{"APasswordOfTheEarlierVersion", false, [](double) { leavePassword("p700006"); }, false},
        KeptAnswerCase{"ARecordedCardsPasswordOfTheEarlierVersion", true, [](double) { leavePassword("p700006"); },
                       true}),
    [](const testing::TestParamInfo<KeptAnswerCase>& info) { return std::string(info.param.name); });

// A process that ended between removing a record and its card's password leaves the password
// without a record: the next launch removes it and tells nothing.
TEST_F(PointsExchangeRecoveryTest, APasswordLeftWithoutItsRecordIsRemovedAtTheLaunch) {
    leavePassword("p700006");
    launch();
    EXPECT_EQ(told(), std::nullopt);
    EXPECT_EQ(passwordLeft(), sec::KeychainStatus::itemNotFound);
}

// A record set aside may name a card whose password only the keychain holds: the password stays
// for whoever rescues the file, launch after launch and through the next records set aside, and
// goes with the file.
TEST_F(PointsExchangeRecoveryTest, ARecordSetAsideKeepsItsCardsPasswordWhileItStands) {
    recordCard("W18800000007", "p700006");
    damageRecord();
    launch();
    EXPECT_EQ(told(), "未完成的时长豆兑换无法读取，原文件 pointsExchange.data 已另存为 pointsExchange.data.unreadable");
    for (int time = 0; time < 2; ++time) {
        launch();
        EXPECT_EQ(told(), std::nullopt);
        EXPECT_EQ(SetAsideExchangePasswords::passwordOf(setAside(".unreadable")), "p700006");
    }
    recordCard("W18800000008", "p800008");
    damageRecord();
    launch();
    EXPECT_EQ(told(), "未完成的时长豆兑换无法读取，原文件 pointsExchange.data 已另存为 pointsExchange.data.unreadable-2");
    launch();
    EXPECT_EQ(SetAsideExchangePasswords::passwordOf(setAside(".unreadable")), "p700006");
    EXPECT_EQ(SetAsideExchangePasswords::passwordOf(setAside(".unreadable-2")), "p800008");
    EXPECT_EQ(passwordLeft(), sec::KeychainStatus::itemNotFound);
    EXPECT_TRUE(accountList().empty());

    ASSERT_TRUE(fnd::FileManager::remove(setAside(".unreadable")));
    launch();
    EXPECT_EQ(SetAsideExchangePasswords::passwordOf(setAside(".unreadable")), std::nullopt);
    EXPECT_EQ(SetAsideExchangePasswords::passwordOf(setAside(".unreadable-2")), "p800008");
    ASSERT_TRUE(fnd::FileManager::remove(setAside(".unreadable-2")));
    launch();
    EXPECT_EQ(sec::Keychain().copy(SetAsideExchangePasswords::item()).status, sec::KeychainStatus::itemNotFound);
    EXPECT_EQ(told(), std::nullopt);
}

// A record set aside after the keychain kept its exchange's answer, before the record named the
// card, keeps the card's password as a record that named it does.
TEST_F(PointsExchangeRecoveryTest, ARecordSetAsideBeforeItNamedItsCardKeepsTheCardsPassword) {
    ASSERT_TRUE(exchange().save());
    ASSERT_TRUE(answered(exchange().time, "W18800000007", "p700006").keepAnswer());
    damageRecord();
    launch();
    EXPECT_EQ(told(), "未完成的时长豆兑换无法读取，原文件 pointsExchange.data 已另存为 pointsExchange.data.unreadable");
    EXPECT_EQ(SetAsideExchangePasswords::passwordOf(setAside(".unreadable")), "p700006");
    EXPECT_EQ(passwordLeft(), sec::KeychainStatus::itemNotFound);
    EXPECT_TRUE(accountList().empty());
}

// A record set aside under the name of one the person removed (rescued) keeps its own card's
// password: what was kept for the one removed goes with it and is given to no other record.
TEST_F(PointsExchangeRecoveryTest, ARecordSetAsideUnderTheNameOfOneRemovedKeepsItsOwnCardsPassword) {
    recordCard("W18800000007", "p700006");
    damageRecord();
    launch();
    ASSERT_EQ(SetAsideExchangePasswords::passwordOf(setAside(".unreadable")), "p700006");
    ASSERT_TRUE(fnd::FileManager::remove(setAside(".unreadable")));
    recordCard("W18800000008", "p800008");
    damageRecord();
    launch();
    EXPECT_EQ(told(), "未完成的时长豆兑换无法读取，原文件 pointsExchange.data 已另存为 pointsExchange.data.unreadable");
    EXPECT_EQ(SetAsideExchangePasswords::passwordOf(setAside(".unreadable")), "p800008");
    EXPECT_EQ(passwordLeft(), sec::KeychainStatus::itemNotFound);
    launch();
    EXPECT_EQ(SetAsideExchangePasswords::passwordOf(setAside(".unreadable")), "p800008");
}

// A launch that cannot read the keychain cannot tell what it keeps for a record set aside and
// since removed from a record it would set aside under that name now: the record that cannot be
// read stays, untold, for a launch that can.
TEST_F(PointsExchangeRecoveryTest, ARecordIsNotSetAsideWhileTheKeychainCannotBeRead) {
    recordCard("W18800000007", "p700006");
    damageRecord();
    launch();
    ASSERT_TRUE(fnd::FileManager::remove(setAside(".unreadable")));
    recordCard("W18800000008", "p800008");
    damageRecord();
    breakKeychain();
    launch();
    EXPECT_EQ(told(), std::nullopt);
    EXPECT_TRUE(PointsExchangeRecord::recorded());
    EXPECT_FALSE(fnd::FileManager::exists(setAside(".unreadable")));

    mendKeychain();
    launch();
    EXPECT_EQ(told(), "未完成的时长豆兑换无法读取，原文件 pointsExchange.data 已另存为 pointsExchange.data.unreadable");
    EXPECT_EQ(SetAsideExchangePasswords::passwordOf(setAside(".unreadable")), "p800008");
    EXPECT_EQ(passwordLeft(), sec::KeychainStatus::itemNotFound);
}

// A launch with no record at its name and a card's password in the keychain: the password goes to
// a record set aside that has none kept yet (a process ended after setting it aside, before its
// password followed), or else is removed; what a record set aside keeps stays as it is.
class LeftPasswordTest;

struct LeftPasswordCase {
    const char* name;
    // What stands beside the password left, made by earlier launches.
    std::function<void(LeftPasswordTest&)> before;
    // What the record set aside keeps afterwards.
    std::optional<std::string> kept;
};

void PrintTo(const LeftPasswordCase& c, std::ostream* out) { *out << c.name; }

class LeftPasswordTest : public PointsExchangeRecoveryTest, public testing::WithParamInterface<LeftPasswordCase> {
public:
    using PointsExchangeRecoveryTest::damageRecord;
    using PointsExchangeRecoveryTest::launch;
    using PointsExchangeRecoveryTest::recordCard;
};

TEST_P(LeftPasswordTest, GoesToTheRecordSetAsideWithoutOneOrIsRemoved) {
    GetParam().before(*this);
    leavePassword("p900009");
    launch();
    EXPECT_EQ(told(), std::nullopt);
    EXPECT_EQ(passwordLeft(), sec::KeychainStatus::itemNotFound);
    EXPECT_EQ(SetAsideExchangePasswords::passwordOf(setAside(".unreadable")), GetParam().kept);
    launch();
    EXPECT_EQ(SetAsideExchangePasswords::passwordOf(setAside(".unreadable")), GetParam().kept);
}

INSTANTIATE_TEST_SUITE_P(
    Beside, LeftPasswordTest,
    testing::Values(
        LeftPasswordCase{"ARecordSetAsideBeforeItsPasswordFollowed",
                         [](LeftPasswordTest&) {
                             ASSERT_TRUE(fnd::FileManager::writeAtomically(
                                 PointsExchangeRecord::path() + ".unreadable", "bplist00 damaged"));
                         },
                         "p900009"},
        LeftPasswordCase{"ARecordSetAsideWithoutACardsPassword",
                         [](LeftPasswordTest& test) {
                             test.damageRecord();
                             test.launch();
                         },
                         std::nullopt},
        LeftPasswordCase{"ARecordSetAsideWithItsCardsPassword",
                         [](LeftPasswordTest& test) {
                             test.recordCard("W18800000007", "p700006");
                             test.damageRecord();
                             test.launch();
                         },
                         "p700006"}),
    [](const testing::TestParamInfo<LeftPasswordCase>& info) { return std::string(info.param.name); });

// A record that is no keyed archive of a whole exchange is set aside, never replaced, and the
// person is told where it went; nothing is stored from it.
TEST_F(PointsExchangeRecoveryTest, ARecordThatCannotBeReadIsSetAsideAndToldOf) {
    const fnd::Value whole = fnd::Value::dictionary(
        {{"card", "60分钟时长卡"}, {"points", 100}, {"time", fnd::Value::date(kStart)}});
    const auto without = [&](const char* key) {
        fnd::Value record = whole;
        record.mutableDictionary().erase(key);
        return record;
    };
    const auto with = [&](std::initializer_list<std::pair<const std::string, fnd::Value>> members) {
        fnd::Value record = whole;
        for (const auto& [key, value] : members) record.set(key, value);
        return record;
    };
    const struct {
        const char* name;
        std::optional<fnd::Value> root;  // archived; nothing: the bytes below
        std::string bytes;
    } cases[] = {
        {"damaged", std::nullopt, "bplist00 damaged"},
        {"a list", fnd::Value::array({whole}), ""},
        {"without its points", without("points"), ""},
        {"without its time", without("time"), ""},
        {"without its card", without("card"), ""},
        {"points in words", with({{"points", "一百"}}), ""},
        {"a time in seconds", with({{"time", kStart}}), ""},
        {"an empty account", with({{"account", ""}}), ""},
        {"an account of digits", with({{"account", 18800000007}}), ""},
    };
    const std::string path = PointsExchangeRecord::path();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.root)
            ASSERT_TRUE(fnd::KeyedArchive::archiveRootObject(*c.root, path));
        else
            ASSERT_TRUE(fnd::FileManager::writeAtomically(path, c.bytes));
        const std::optional<std::string> bytes = fnd::FileManager::readFile(path);
        launch();
        EXPECT_EQ(told(), "未完成的时长豆兑换无法读取，原文件 pointsExchange.data 已另存为 pointsExchange.data.unreadable");
        EXPECT_EQ(fnd::FileManager::readFile(path + ".unreadable"), bytes);
        EXPECT_FALSE(fnd::FileManager::exists(path));
        EXPECT_TRUE(accountList().empty());
        ASSERT_TRUE(fnd::FileManager::remove(path + ".unreadable"));
    }
}

}  // namespace
}  // namespace shop_test
