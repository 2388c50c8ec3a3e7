/*
 * Tests the shared points client against a fake service that answers named operations:
 * registration, balance queries, the daily sign-in, share and offer-wall rewards, and one pass
 * through the lab's ledger. The fixture points the client's settings at the fake and zeroes the
 * retry counts before each test. After each test it closes any popup the singleton still shows and
 * sets the counts back to 3. A test installs replies with answer(), which also records each
 * request's "ex" parameters in asked. It then calls the client, waits with waitForRequests, and
 * checks the stored defaults, the posted notifications, popups, alerts and overlay.
 */
#include "CommerceTest.h"
#include "NotificationLog.h"

#include "SignGridView.h"
#include "SignView.h"
#include "TipsView.h"
#include "WiFiPointsManager.h"

#include "IdentifierAddition.h"
#include "InstanceObject.h"
#include "LoginAccountUtil.h"

#include "Bundle.h"
#include "FileManager.h"
#include "Json.h"
#include "ProgressHUD.h"
#include "UserDefaults.h"

#include "LabCA.h"
#include "OwnServiceFake.h"
#include "PointsLedger.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using commerce_test::CommerceTest;
using commerce_test::NotificationLog;
using lab::OwnServiceFake;
using Strings = std::vector<std::string>;

// The phone the canned replies name; the tests compare the bound phone and the "p" parameter with
// it.
constexpr const char* kPhone = "13301234567";

fnd::UserDefaults& defaults() { return fnd::UserDefaults::standardUserDefaults(); }

// WiFiPointsManager is a process-wide singleton, so every count, popup and busy flag it holds
// carries over between tests unless SetUp and TearDown reset it.
class PointsTest : public CommerceTest {
protected:
    void SetUp() override {
        CommerceTest::SetUp();
        // Routes the client to this test's fake, so requests reach service and its handlers.
        useSettings({&service});
        // Without a device identifier the cuid is the empty string, and the tests still compare
        // parameters against that value.
        cuid = IdentifierAddition::uniqueDeviceIdentifier().value_or("");
        // With zero counts a failed request is not retried, unless a test raises the count itself.
        points().setRegisterNum(0);
        points().setGetpointsNum(0);
        // A 320x568 view added to the window, so the sign-in overlay has a visible superview to
        // attach to.
        host = std::make_shared<ui::View>(ui::Rect{0, 0, 320, 568});
        window->addSubview(host);
    }
    void TearDown() override {
        // Settling first lets in-flight exchanges finish, so popups they open are present before
        // the loop below closes them.
        settle();
        // The shared client outlives the test: close what it still shows.
        while (!points().popups().empty()) {
            // The size before each pass detects a popup that neither branch can close, such as
            // another view type; the loop then breaks instead of spinning forever.
            const std::size_t before = points().popups().size();
            // A tips box is closed through its button, found by the text 确定; a sign-in grid is
            // closed through closeView.
            if (dynamic_cast<TipsView*>(points().popups().front().get()) != nullptr)
                driver.tap("确定");
            else if (auto* grid = dynamic_cast<SignView*>(points().popups().front().get()))
                grid->closeView();
            settle();
            if (points().popups().size() == before) break;
        }
        // Leaves the shared client with counts of 3 for whatever runs after this fixture.
        points().setRegisterNum(3);
        points().setGetpointsNum(3);
        CommerceTest::TearDown();
    }

    static WiFiPointsManager& points() { return WiFiPointsManager::sharedManager(); }

    // Answers `operation` with `reply` (JSON text) and keeps the parameters it was asked with.
    void answer(const std::string& operation, std::string reply) {
        // The reply is captured by value, so a caller's string may go out of scope. The handler
        // runs only for requests that reach it, so failures injected with failNext add nothing to
        // asked. Unparsable JSON contributes the "ex" of an empty Value.
        service.handle(operation, [this, reply](const OwnServiceFake::Envelope& envelope) {
            asked.push_back(fnd::Json::parse(envelope.json).value_or(fnd::Value()).get("ex"));
            return reply;
        });
    }
    // Waits for `count` envelopes, then lets every exchange end.
    void waitForRequests(std::size_t count) {
        // An ASSERT inside a void helper returns only from the helper; the calling test goes on
        // with its next line after the failure is recorded.
        ASSERT_TRUE(spinUntil([&] { return service.envelopes().size() >= count; }));
        settle();
    }
    // Serves the loop until the exchanges in flight have ended (their answers are on loopback).
    void settle() {
        // The rounds are a fixed count, not a condition: an exchange still running after twenty
        // rounds of 0.01 is not waited for. After that comes one clock jump of 46 and a final
        // drain of the main queue.
        for (int i = 0; i < 20; ++i) {
            drainMain();
            fnd::RunLoop::main().runOnce(0.01);
        }
        fnd::Clock::advance(46);
        drainMain();
    }

    OwnServiceFake service;
    std::string cuid;
    // One entry per handled request, in the order the handlers ran; tests index it by request
    // number.
    std::vector<fnd::Value> asked;
    std::shared_ptr<ui::View> host;
    // Only these four notification names are recorded; anything else the client posts is invisible
    // to the expectations.
    NotificationLog log{"refreashPoints", "failedRefreashPoints", "scheduleTimer", "shareSuccess"};
};

// Registration.

TEST_F(PointsTest, ARegistrationWithAPhoneBindsItAndKeepsThePhonesBalance) {
    // A phone is already bound before registering, so the check below shows the reply's userPhone
    // replacing it.
    LoginAccountUtil::saveBindPhone("13900000000");
    answer("user.reg", R"({"result": 0, "userPhone": "13301234567", "currentpoints": 35})");
    // The flag starts at 1 and must read 0 after a successful registration.
    InstanceObject::setRegisterFlagInt(1);
    points().registerCuid(cuid);
    waitForRequests(1);
    // Registration sends the cuid and nothing else.
    EXPECT_EQ(asked.at(0), fnd::Value::dictionary({{"cuid", cuid}}));
    EXPECT_EQ(InstanceObject::bindPhoneString(), kPhone) << "a registration replaces the bound phone";
    // When the reply carries a phone, the balance lands in lastPoints and cuidpoints stays unset.
    EXPECT_EQ(defaults().integerForKey("lastPoints"), 35);
    EXPECT_EQ(defaults().objectForKey("cuidpoints"), fnd::Value());
    EXPECT_EQ(defaults().stringForKey("isRegisterOK"), "YES");
    EXPECT_EQ(InstanceObject::registerFlagInt(), 0);
    EXPECT_EQ(log.posted(), Strings{"refreashPoints"});
}

TEST_F(PointsTest, ARegistrationWithoutPhoneKeepsTheDevicesBalanceOrNothing) {
    answer("user.reg", R"({"result": 0, "currentpoints": 12})");
    points().registerCuid(cuid);
    waitForRequests(1);
    EXPECT_EQ(defaults().integerForKey("cuidpoints"), 12);
    EXPECT_EQ(log.posted(), Strings{"refreashPoints"});

    log.clear();
    // Clearing the key makes the second "YES" prove that this registration wrote it again.
    defaults().removeObjectForKey("isRegisterOK");
    InstanceObject::setRegisterFlagInt(1);
    // A success without currentpoints posts nothing and binds no phone, yet still marks the device
    // registered.
    answer("user.reg", R"({"result": 0})");
    points().registerCuid(cuid);
    waitForRequests(2);
    EXPECT_EQ(defaults().stringForKey("isRegisterOK"), "YES");
    EXPECT_EQ(InstanceObject::registerFlagInt(), 0);
    EXPECT_TRUE(log.posted().empty());
    EXPECT_EQ(InstanceObject::bindPhoneString(), std::nullopt);
}

TEST_F(PointsTest, AFailedRegistrationIsRetriedWhileTheCountLastsAndARefusalIsNot) {
    // Three server errors against a count of 2: the first try and two retries give 3 envelopes,
    // and the count ends at 0.
    for (int i = 0; i < 3; ++i) service.failNext("user.reg", OwnServiceFake::Failure::ServerError);
    points().setRegisterNum(2);
    points().registerCuid(cuid);
    waitForRequests(3);
    EXPECT_EQ(service.envelopes().size(), 3u);
    EXPECT_EQ(points().registerNum(), 0);

    // Result 3 is a refusal: one more envelope only, the count stays at 2, and isRegisterOK is not
    // written.
    answer("user.reg", R"({"result": 3})");
    points().setRegisterNum(2);
    points().registerCuid(cuid);
    waitForRequests(4);
    EXPECT_EQ(service.envelopes().size(), 4u);
    EXPECT_EQ(points().registerNum(), 2);
    EXPECT_EQ(defaults().objectForKey("isRegisterOK"), fnd::Value());
}

// Balance query.

TEST_F(PointsTest, ABalanceReplyStoresTheFiguresAndDropsMissingHints) {
    // Preset hints that the reply's empty exchangeGood and zero needPoints are expected to remove.
    defaults().setObject("exchangeGood", "old");
    defaults().setObject("needPoints", 9);
    answer("point.query", R"({"result": 80, "points": 150, "levelPoints": 300, "levelName": "白银",
                              "mytips": {"exchangeGood": "", "nextExchangeGood": "120分钟卡", "needPoints": 0}})");
    points().getPointsFromServer(kPhone);
    // Issued while the first query is in flight; only the first phone is sent.
    points().getPointsFromServer("13900000000");
    // Checked before waiting, while the reply is still pending.
    EXPECT_TRUE(points().isGettingPoints());
    waitForRequests(1);
    ASSERT_EQ(asked.size(), 1u) << "a second query while one runs is ignored";
    EXPECT_EQ(asked[0], fnd::Value::dictionary({{"p", kPhone}}));
    EXPECT_FALSE(points().isGettingPoints());
    EXPECT_EQ(defaults().integerForKey("lastPoints"), 150);
    EXPECT_EQ(defaults().integerForKey("lastlevelPoints"), 300);
    EXPECT_EQ(defaults().stringForKey("lastlevelName"), "白银");
    EXPECT_EQ(defaults().stringForKey("nextexchangeGood"), "120分钟卡");
    EXPECT_EQ(defaults().objectForKey("exchangeGood"), fnd::Value());
    EXPECT_EQ(defaults().objectForKey("needPoints"), fnd::Value());
    EXPECT_EQ(log.posted(), Strings{"refreashPoints"});

    log.clear();
    // Result 81 is a failed refresh: it is posted as such, and the balance from the earlier reply
    // stays.
    answer("point.query", R"({"result": 81})");
    points().getPointsFromServer(kPhone);
    waitForRequests(2);
    EXPECT_EQ(log.posted(), Strings{"failedRefreashPoints"});
    EXPECT_EQ(defaults().integerForKey("lastPoints"), 150);
}

TEST_F(PointsTest, FailedQueriesRetryWithTheBoundPhoneWhileTheCountLasts) {
    answer("point.query", R"({"result": 80, "points": 7})");
    // Five failures are queued ahead of the handler, so no query in this test reaches the answer
    // above.
    for (int i = 0; i < 5; ++i) service.failNext("point.query", OwnServiceFake::Failure::ServerError);

    // No bound phone: the count goes down and nothing is posted.
    points().setGetpointsNum(2);
    // The count goes from 2 to 1 on the failure without a retry, because no phone is bound.
    points().getPointsFromServer(kPhone);
    waitForRequests(1);
    EXPECT_EQ(points().getpointsNum(), 1);
    EXPECT_TRUE(log.posted().empty());

    // A bound phone: the next failure retries with it, and the failure at 0 gives up.
    LoginAccountUtil::saveBindPhone("13900000000");
    // Trace: envelope 2 fails with the count at 1, so the client retries with the bound phone and
    // the count drops to 0. Envelope 3 then fails at 0 and the failure is posted. That makes 3
    // envelopes in all.
    points().getPointsFromServer(kPhone);
    waitForRequests(3);
    EXPECT_EQ(service.envelopes().size(), 3u);
    EXPECT_EQ(points().getpointsNum(), 0);
    EXPECT_EQ(log.posted(), Strings{"failedRefreashPoints"});
    EXPECT_EQ(asked.size(), 0u) << "every query failed before its handler";
}

// Sign-in.

TEST_F(PointsTest, AnUnregisteredDeviceWithoutPhoneIsAskedToCompleteItsDetails) {
    // An unregistered device and no phone: only an alert results, with nothing sent and no
    // overlay.
    InstanceObject::setRegisterFlagInt(1);
    points().signInTheView(*host, std::nullopt);
    settle();
    EXPECT_EQ(alertMessages(), Strings{"请先完善个人信息"});
    EXPECT_TRUE(service.envelopes().empty());
    EXPECT_EQ(points().progressHud(), nullptr);
}

TEST_F(PointsTest, ASignInShowsTheGridStoresTheFiguresAndStartsTheCountdown) {
    InstanceObject::setRegisterFlagInt(0);
    // Seven beans, of which the first three are flagged as signed.
    answer("user.signin", R"({"result": 170, "description": "签到成功", "sumpoints": 45, "phone": "13301234567",
        "levelPoints": 60, "levelName": "青铜", "signinDate": 1700086400000,
        "signbeans": [{"bean": 5, "signFlag": true}, {"bean": 6, "signFlag": true}, {"bean": 7, "signFlag": true},
                      {"bean": 8, "signFlag": false}, {"bean": 9, "signFlag": false}, {"bean": 10, "signFlag": false},
                      {"bean": 20, "signFlag": false}]})");
    points().signInTheView(*host, std::string(kPhone));
    // The overlay is checked right after the call, before any reply, together with its parent and
    // label.
    ASSERT_NE(points().progressHud(), nullptr);
    EXPECT_EQ(points().progressHud()->superview(), host.get());
    EXPECT_EQ(points().progressHud()->labelText(), "正在签到...");
    waitForRequests(1);

    EXPECT_EQ(asked.at(0), fnd::Value::dictionary({{"cuid", cuid}, {"p", kPhone}}));
    EXPECT_EQ(points().progressHud(), nullptr);
    ASSERT_EQ(points().popups().size(), 1u);
    auto* grid = dynamic_cast<SignView*>(points().popups()[0].get());
    ASSERT_NE(grid, nullptr);
    // The expected text agrees with three signed days and the third bean, 7.
    EXPECT_EQ(grid->messageLabel()->text(), "恭喜您，签到第3天，您获得了7时长豆");
    ASSERT_EQ(grid->days().size(), 7u);
    EXPECT_EQ(grid->days()[6]->topLabel()->text(), "超过6天");
    EXPECT_EQ(grid->days()[0]->bottomLabel()->text(), "已签到");
    EXPECT_EQ(grid->days()[3]->bottomLabel()->text(), "未签到");

    EXPECT_EQ(InstanceObject::bindPhoneString(), kPhone);
    EXPECT_EQ(defaults().integerForKey("lastPoints"), 45);
    EXPECT_EQ(defaults().integerForKey("lastlevelPoints"), 60);
    EXPECT_EQ(defaults().int64ForKey("signinDate"), 1700086400000);
    // Both notifications come from one reply, with the refresh first.
    EXPECT_EQ(log.posted(), (Strings{"refreashPoints", "scheduleTimer"}));

    // A touch on the panel keeps the grid; a touch on the dimmed area closes it at once.
    grid->touchesBegan(grid->panel()->frame().center());
    EXPECT_EQ(points().popups().size(), 1u);
    grid->touchesBegan({5, 5});
    EXPECT_TRUE(points().popups().empty());
}

TEST_F(PointsTest, SignInRepliesOtherThanTheGridShowTheirTextInATipsBox) {
    struct Case {
        const char* name;
        std::string reply;
        // nullopt means no tips box is expected at all.
        std::optional<std::string> tips;
        Strings posted;
    };
    const std::vector<Case> cases = {
        {"172 keeps the figures", R"({"result": 172, "description": "已签到", "sumpoints": 9})", "已签到",
         {"refreashPoints", "scheduleTimer"}},
        {"170 without description", R"({"result": 170, "sumpoints": 9})", std::nullopt, {"refreashPoints", "scheduleTimer"}},
        {"refused", R"({"result": 171, "description": "今天已经签过到了"})", "今天已经签过到了", {}},
        {"refused silently", R"({"result": 171})", std::nullopt, {}},
    };
    InstanceObject::setRegisterFlagInt(0);
    // The fake's envelope list is never cleared between cases, so each wait asks for the running
    // total.
    std::size_t sent = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        log.clear();
        // Removing the key makes a stored 9 attributable to this case alone.
        defaults().removeObjectForKey("cuidpoints");
        answer("user.signin", c.reply);
        points().signInTheView(*host, std::nullopt);
        waitForRequests(++sent);
        std::optional<std::string> shown;
        if (!points().popups().empty())
            if (auto* tips = dynamic_cast<TipsView*>(points().popups().back().get())) shown = tips->textLabel()->text();
        EXPECT_EQ(shown, c.tips);
        EXPECT_EQ(log.posted(), c.posted);
        // The figures are expected to be stored exactly when notifications are posted.
        EXPECT_EQ(defaults().integerForKey("cuidpoints"), c.posted.empty() ? 0 : 9);
        // Closing the box lets the next case start with no popups, as the check below requires.
        if (shown) driver.tap("确定");
        settle();
        EXPECT_TRUE(points().popups().empty());
    }
}

TEST_F(PointsTest, AFailedSignInRemovesTheOverlayAndSaysWhy) {
    InstanceObject::setRegisterFlagInt(0);
    // A server error removes the overlay and shows the service-error text, with no notification.
    service.failNext("user.signin", OwnServiceFake::Failure::ServerError);
    points().signInTheView(*host, std::nullopt);
    waitForRequests(1);
    EXPECT_EQ(points().progressHud(), nullptr);
    ASSERT_EQ(points().popups().size(), 1u);
    EXPECT_EQ(dynamic_cast<TipsView&>(*points().popups()[0]).textLabel()->text(), "服务异常，请稍后再试");
    EXPECT_TRUE(log.posted().empty());
}

// The shared client keeps its envelope objects, and with them the service key, for the life of the
// process: a key that cannot be had is played in a process of its own, before the first request.
TEST_F(PointsTest, ARequestThatCannotBeSealedLeavesNoBusyFlagNorOverlay) {
    // The threadsafe style re-runs the test binary and runs only this test in the child. The child
    // starts without the envelope objects a parent may already hold, so the missing key is met on
    // the first request.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child lists each broken expectation on stderr and exits with 1 if any were found. The
    // empty pattern accepts any output, so only the exit code decides the result, and the messages
    // serve diagnosis.
    EXPECT_EXIT(
        {
            // A bundle without the service's certificate.
            const std::string bare = home.root() + "/bundle";
            fnd::FileManager::createDirectories(bare);
            fnd::FileManager::copy(fnd::Bundle::main().path() + "/Info.plist", bare + "/Info.plist");
            fnd::Bundle::setMainPath(bare);
            InstanceObject::setRegisterFlagInt(0);
            std::vector<std::string> wrong;

            points().getPointsFromServer(kPhone);
            if (points().isGettingPoints()) wrong.push_back("the balance query stays busy");
            if (log.posted() != Strings{"failedRefreashPoints"}) wrong.push_back("the failed refresh is not posted");
            points().getPointsFromServer(kPhone);
            if (log.posted().size() != 2) wrong.push_back("a later query is ignored");

            points().signInTheView(*host, kPhone);
            if (points().progressHud() != nullptr) wrong.push_back("the sign-in overlay stays");
            const auto* tips = points().popups().empty() ? nullptr : dynamic_cast<TipsView*>(points().popups()[0].get());
            if (tips == nullptr || tips->textLabel()->text() != "服务异常，请稍后再试") wrong.push_back("the sign-in says nothing");
            if (!service.envelopes().empty()) wrong.push_back("something was sent");
            for (const auto& what : wrong) std::fprintf(stderr, "%s\n", what.c_str());
            std::fflush(stderr);
            // At once: the lab's servers still run in this process. No destructor runs, so the
            // folders this process made (its home, the lab's certificates) are removed first.
            std::filesystem::remove_all(home.root());
            std::filesystem::remove_all(lab::LabCA::shared().folder());
            std::_Exit(wrong.empty() ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

// Share rewards.

TEST_F(PointsTest, AShareRewardSendsItsParametersInOrderWithTheBoundPhone) {
    // The bound phone, not a phone argument, supplies the "p" parameter of a share reward.
    LoginAccountUtil::saveBindPhone(kPhone);
    answer("point.up", R"({"result": 100, "description": "分享成功", "points": 55, "phone": "13301234567"})");
    // Amount 10, the share kind and channel 1 become the strings "10", "7" and "1" below, plus a
    // description built from the amount.
    points().uploadPoints(10, WiFiPointsManager::kShareReward, 1);
    waitForRequests(1);
    EXPECT_EQ(asked.at(0), fnd::Value::dictionary({{"p", kPhone},
                                                   {"cuid", cuid},
                                                   {"pt", "7"},
                                                   {"points", "10"},
                                                   {"d", "获取10时长豆"},
                                                   {"st", "1"}}));
    // A credited share shows the reply's description as an alert.
    EXPECT_EQ(alertMessages(), Strings{"分享成功"});
    EXPECT_EQ(defaults().integerForKey("lastPoints"), 55);
    EXPECT_EQ(log.posted(), Strings{"refreashPoints"});
}

struct ShareCase {
    const char* name;
    std::optional<std::string> reply;                  // the handler's JSON text
    std::optional<OwnServiceFake::Failure> failure;    // or how the answer goes wrong
    Strings alerts;
    Strings posted;
    // The expected cuidpoints value, 0 where nothing should be stored.
    long cuidpoints;
};

// gtest prints a parameter with this, so failures name the case instead of dumping its bytes.
void PrintTo(const ShareCase& c, std::ostream* os) { *os << c.name; }

class ShareReplyTest : public PointsTest, public ::testing::WithParamInterface<ShareCase> {};

TEST_P(ShareReplyTest, TheUserAlwaysLearnsTheShareWentOut) {
    const ShareCase& c = GetParam();
    // Cases without a reply still need a handler; a failure queued afterwards is what the request
    // meets first.
    answer("point.up", c.reply.value_or(R"({"result": 100})"));
    if (c.failure) service.failNext("point.up", *c.failure);
    points().uploadPoints(10, WiFiPointsManager::kShareReward, WiFiPointsManager::kNoChannel);
    waitForRequests(1);
    EXPECT_EQ(alertMessages(), c.alerts);
    EXPECT_EQ(log.posted(), c.posted);
    EXPECT_EQ(defaults().integerForKey("cuidpoints"), c.cuidpoints);
    // No case binds a phone, including the credited one whose reply has an empty phone.
    EXPECT_EQ(InstanceObject::bindPhoneString(), std::nullopt);
}

// Results 100, 101 and 109 alert with the description, and only 100 with points above zero
// refreshes and stores them. Other results and transport failures post shareSuccess; a reply
// without result posts nothing. The names become test names, so each must be a unique identifier.
INSTANTIATE_TEST_SUITE_P(
    Replies, ShareReplyTest,
    ::testing::Values(
        ShareCase{"Credited", R"({"result": 100, "description": "加10", "points": 40, "phone": ""})", {}, {"加10"}, {"refreashPoints"}, 40},
        ShareCase{"CreditedWithoutPoints", R"({"result": 100, "description": "加0", "points": 0})", {}, {"加0"}, {}, 0},
        ShareCase{"Told", R"({"result": 101, "description": "已分享过", "points": 40})", {}, {"已分享过"}, {}, 0},
        ShareCase{"Refused", R"({"result": 109, "description": "今日已达上限"})", {}, {"今日已达上限"}, {}, 0},
        ShareCase{"OtherResult", R"({"result": 5, "description": "?"})", {}, {}, {"shareSuccess"}, 0},
        ShareCase{"ServerError", {}, OwnServiceFake::Failure::ServerError, {}, {"shareSuccess"}, 0},
        ShareCase{"EmptyBody", {}, OwnServiceFake::Failure::Empty, {}, {"shareSuccess"}, 0},
        ShareCase{"Undecryptable", {}, OwnServiceFake::Failure::Undecryptable, {}, {"shareSuccess"}, 0},
        ShareCase{"NotAnObject", {}, OwnServiceFake::Failure::NotObject, {}, {"shareSuccess"}, 0},
        ShareCase{"WithoutResultIsIgnored", {}, OwnServiceFake::Failure::NoResult, {}, {}, 0}),
    [](const ::testing::TestParamInfo<ShareCase>& info) { return std::string(info.param.name); });

TEST_F(PointsTest, AnOfferWallRewardWithAnOtherResultSaysNothing) {
    answer("point.up", R"({"result": 5})");
    // Unlike a share, an offer-wall reward with an unknown result posts no shareSuccess.
    points().uploadPoints(30, WiFiPointsManager::kOfferWallReward, WiFiPointsManager::kNoChannel);
    waitForRequests(1);
    // The offer-wall kind sends "3" and leaves out the channel parameter.
    EXPECT_EQ(asked.at(0)["pt"], fnd::Value("3"));
    EXPECT_FALSE(asked.at(0).contains("st"));
    EXPECT_TRUE(log.posted().empty());
    EXPECT_TRUE(alertMessages().empty());
}

// Against the lab's ledger.

TEST_F(PointsTest, TheLabLedgerRegistersSignsInAndRewardsAShare) {
    // The ledger answers the client's operations through the same fake service.
    lab::PointsLedger ledger(service);
    ledger.setDevicePoints(cuid, 20);
    InstanceObject::setRegisterFlagInt(1);
    points().registerCuid(cuid);
    waitForRequests(1);
    EXPECT_EQ(defaults().integerForKey("cuidpoints"), 20);

    points().signInTheView(*host, std::nullopt);
    waitForRequests(2);
    // The sign-in adds the ledger's bean constant to the 20 set above.
    EXPECT_EQ(defaults().integerForKey("cuidpoints"), 20 + lab::PointsLedger::kSignInBeans);
    ASSERT_EQ(points().popups().size(), 1u);
    EXPECT_NE(dynamic_cast<SignView*>(points().popups()[0].get()), nullptr);

    points().uploadPoints(10, WiFiPointsManager::kShareReward, 0);
    waitForRequests(3);
    // 35 = 20 + kSignInBeans + 10, so this expectation holds only while kSignInBeans is 5.
    EXPECT_EQ(defaults().integerForKey("cuidpoints"), 35);
    EXPECT_EQ(ledger.devicePoints(cuid), 35);
    // One refresh from registration, a refresh and the countdown from sign-in, then a refresh from
    // the share.
    EXPECT_EQ(log.posted(), (Strings{"refreashPoints", "refreashPoints", "scheduleTimer", "refreashPoints"}));
}

}  // namespace
