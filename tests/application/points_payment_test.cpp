/*
 * Checks when activation sends the points requests, how the personal-centre tab queries a bound
 * phone's balance, and how a signed payment result leads to a delayed card fetch. PointsTest
 * counts the envelopes that the fake service recorded for each operation name. It also waits until
 * the start requests are answered, so later counts are not mixed with requests still in flight.
 * Activation depends on three pieces of state set before launch: the stored isRegisterOK flag,
 * InstanceObject's refreash value and its bound phone. PaymentURLTest overlays settings from a
 * fake payment service, signs result URLs with the configured key and counts startPurchase
 * notifications.
 */
#include "app_fixture.h"

#include "MainViewController.h"
#include "ZentravoAppDelegate.h"

#include "Application.h"
#include "Clock.h"
#include "InstanceObject.h"
#include "NotificationCenter.h"
#include "PaymentClient.h"
#include "PercentEncoding.h"
#include "Settings.h"
#include "TimeCardBuy.h"
#include "WiFiPointsManager.h"

#include "DeploymentSettings.h"
#include "PaymentServiceFake.h"
#include "RsaDataSigner.h"

#include <algorithm>
#include <fstream>

namespace app_test {
namespace {

class PointsTest : public AppTest {
protected:
    // Counts recorded envelopes whose operation equals the given name, e.g. 1 after a single
    // user.reg has gone out.
    int sent(const std::string& operation) const {
        const auto envelopes = ownService.envelopes();
        return static_cast<int>(std::count_if(envelopes.begin(), envelopes.end(),
                                              [&](const auto& envelope) { return envelope.operation == operation; }));
    }
    // Every request of the start has been answered once the splash reply was read.
    void awaitStartRequests() {
        ASSERT_TRUE(spinUntil([&] { return root().welcomeimageUrl().has_value(); }));
    }
};

// One activation scenario: the state set before launch, the request expected afterwards, and the
// registerNum it leaves behind.
struct ActivationCase {
    const char* name;
    bool registered;
    // Passed to InstanceObject::setRefreashInt before launch; the cases use only -1 and 0.
    int refreash;
    std::optional<std::string> phone;
    const char* operation;  // the points request the activation starts, or nothing
    int registerNum;        // the registration retries after it (7: untouched)
};

void PrintTo(const ActivationCase& c, std::ostream* os) { *os << c.name; }

class ActivationTest : public PointsTest, public ::testing::WithParamInterface<ActivationCase> {};

TEST_P(ActivationTest, ActivationRegistersOrQueriesThePointsByTheFlags) {
    const ActivationCase& c = GetParam();
    if (c.registered) store("isRegisterOK", true);
    InstanceObject::setRefreashInt(c.refreash);
    InstanceObject::setBindPhoneString(c.phone);
    // Seeding 7 shows whether activation reset registerNum (to 3 or 0) or left it alone.
    WiFiPointsManager::sharedManager().setRegisterNum(7);
    launchToTabs();
    awaitStartRequests();
    if (c.operation != nullptr) {
        // Waits for the one expected request before counting, since it can arrive after the start
        // requests.
        ASSERT_TRUE(spinUntil([&] { return sent(c.operation) == 1; }));
    }
    // At most one of the two requests goes out. For example, Unregistered gives 1 user.reg and 0
    // point.query, and RegisteredNoRefresh gives 0 of each.
    EXPECT_EQ(sent("user.reg") + sent("point.query"), c.operation != nullptr ? 1 : 0);
    EXPECT_EQ(WiFiPointsManager::sharedManager().registerNum(), c.registerNum);
    // Every case ends with refreash back at -1, including the cases that start at 0, so one
    // offer-wall refresh is consumed by one activation.
    EXPECT_EQ(InstanceObject::refreashInt(), -1);
}

// Reading the table: a bound phone turns the request into point.query whatever the registration.
// Without a phone, user.reg goes out unless the user is registered and refreash is -1. refreash 0
// leaves registerNum at 0; otherwise it is 3 when unregistered and 7 when registered.
INSTANTIATE_TEST_SUITE_P(
    Flags, ActivationTest,
    ::testing::Values(ActivationCase{"Unregistered", false, -1, std::nullopt, "user.reg", 3},
                      ActivationCase{"RegisteredNoRefresh", true, -1, std::nullopt, nullptr, 7},
                      ActivationCase{"RegisteredAfterOfferWall", true, 0, std::nullopt, "user.reg", 0},
                      ActivationCase{"UnregisteredWithPhone", false, -1, std::string("13800000000"), "point.query", 3},
                      ActivationCase{"RegisteredWithPhoneAfterOfferWall", true, 0, std::string("13800000000"),
                                     "point.query", 0}),
    [](const auto& info) { return std::string(info.param.name); });

// refreash is set to 0 only after launch. The first resign/become pair then sends one user.reg,
// and the second pair finds -1 and leaves registerNum at 0.
TEST_F(PointsTest, AfterAnOfferWallOnlyTheNextActivationRefreshes) {
    store("isRegisterOK", true);
    launchToTabs();
    awaitStartRequests();
    InstanceObject::setRefreashInt(0);
    ui::Application& application = ui::Application::sharedApplication();
    application.resignActive();
    application.becomeActive();
    settle();  // the request goes out once the screen shows
    ASSERT_TRUE(spinUntil([&] { return sent("user.reg") == 1; }));
    application.resignActive();
    application.becomeActive();
    EXPECT_EQ(InstanceObject::refreashInt(), -1);
    EXPECT_EQ(WiFiPointsManager::sharedManager().registerNum(), 0);
}

TEST_F(PointsTest, ThePersonalCentreTabQueriesTheBoundPhonesBalance) {
    launchToTabs();
    // Another tab is shown first, so that switching to 我的 after the phone is bound is a fresh
    // appearance of that tab.
    driver.switchTab("探索");
    InstanceObject::setBindPhoneString("13800000000");
    // A non-zero getpointsNum is seeded so the check below shows that the query reset it to 0.
    WiFiPointsManager::sharedManager().setGetpointsNum(5);
    driver.switchTab("我的");
    ASSERT_TRUE(spinUntil([&] { return sent("point.query") == 1; }));
    EXPECT_EQ(WiFiPointsManager::sharedManager().getpointsNum(), 0);
}

class PaymentURLTest : public AppTest {
protected:
    // The fake's settings are written to a JSON file under the test home and overlaid on the app
    // settings before any launch.
    void SetUp() override {
        AppTest::SetUp();
        lab::DeploymentSettings settings;
        payment.addSettings(settings);
        const std::string overlay = home.root() + "/payment-settings.json";
        std::ofstream(overlay) << settings.text();
        fnd::Settings::overlay(overlay);
        // Counts every startPurchase post; the observer is removed in TearDown because the lambda
        // captures this.
        fnd::NotificationCenter::defaultCenter().addObserver(this, "startPurchase", nullptr,
                                                             [this](const fnd::Notification&) { ++fetches; });
    }
    void TearDown() override {
        fnd::NotificationCenter::defaultCenter().removeObserver(this);
        AppTest::TearDown();
    }
    // Builds the URL that the payment client answers with: the status, the percent-encoded result
    // (e.g. the quotes in success="true"), and the result's signature from the key at
    // kits.paymentClient.resultKey. If no key is configured or signing yields nothing, the
    // signature is empty.
    static std::string resultURL(int status, const std::string& result) {
        const auto signer = kits::RsaDataSigner::fromPrivateKey(fnd::Settings::shared().stringOr("kits.paymentClient.resultKey", ""));
        const std::string signature = signer ? signer->signString(result).value_or("") : "";
        return std::string(TimeCardBuy::kScheme) + "://safepay/?resultStatus=" + std::to_string(status) +
               "&result=" + fnd::PercentEncoding::encode(result) + "&sign=" + fnd::PercentEncoding::encode(signature);
    }

    lab::PaymentServiceFake payment;
    int fetches = 0;
};

TEST_F(PaymentURLTest, AVerifiedPaymentReachesTheCardFetchFiveSecondsLaterThoughNoKitTakesTheAddress) {
    launchToTabs();
    // An order with the payment client, which answers for it.
    TimeCardBuy buy;
    // The order must be accepted and must leave the client's sheet open, so the result URL has an
    // order to settle.
    ASSERT_TRUE(buy.beginToWakeAliPay(fnd::Value::dictionary(
        {{"partner", "2088000000000001"}, {"seller", "pay@zentravo.example"}, {"out_trade_no", "T1"},
         {"subject", "60分钟"}, {"body", "60分钟"}, {"total_fee", "6"},
         {"notify_url", payment.http().url(lab::PaymentServiceFake::kNotifyPath)}})));
    ASSERT_NE(kits::PaymentClient::shared().sheet(), nullptr);
    // False is expected even though the result is processed, because no kit claims the address, as
    // the test name says.
    EXPECT_FALSE(ui::Application::sharedApplication().handleOpenURL(resultURL(9000, "success=\"true\""),
                                                                    kits::PaymentClient::kSourceApplication));
    // The order is settled: the client's sheet goes, and the payment handling shows no alert.
    settle();
    EXPECT_EQ(ui::Application::sharedApplication().topPopup(), nullptr);
    // The fetch fires five seconds later: at 4.9 s nothing has fired, and the next 0.1 s reaches
    // 5.0 and fires it exactly once.
    fnd::Clock::advance(4.9);
    EXPECT_EQ(fetches, 0);
    fnd::Clock::advance(0.1);
    EXPECT_EQ(fetches, 1);
}

}  // namespace
}  // namespace app_test
