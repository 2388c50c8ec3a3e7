#include "PaymentResultDelegate.h"
#include "ShopTest.h"

#include "AccountConfigUtil.h"
#include "Application.h"
#include "CardListViewController.h"
#include "ConfirmBuyViewController.h"
#include "FileUtil.h"
#include "LoginAccountUtil.h"
#include "NavigationController.h"
#include "PaymentClient.h"
#include "Paths.h"
#include "Settings.h"
#include "UserDefaults.h"
#include "VelantraWifi.h"

#include "Answer.h"
#include "PaymentServiceFake.h"

#include "ChildTest.h"

#include <chrono>
#include <cstdlib>
#include <ostream>
#include <string>

// A process that ends after the payment client told the shop of a payment and before the card was
// stored: the test binary runs itself as the child (the child side below, chosen by a gtest filter
// and the variable naming the shared home), the child buys a card through the payment client on
// the purchase screen until the lab holds the exchange of the chosen moment, the parent kills it
// there with SIGKILL and launches again on the same home, where the card shop asks the payment
// service about the order and the card arrives.
namespace shop_test {
namespace {

constexpr const char* kHomeVariable = "TIVORO_CLIENT_KILL_HOME";
constexpr const char* kChildTest = "ClientPurchaseKillChild.PaysUntilTheLabHoldsAnExchange";
constexpr const char* kCardPath = "/wificp/GetCardForClientService";

// The child side: on the parent's home and payment service, pays for the shop's first card through
// the payment client and goes on until the lab holds an exchange, where it is killed.
class ClientPurchaseKillChild : public ShopTest {
protected:
    void SetUp() override {
        const char* shared = std::getenv(kHomeVariable);
        if (shared == nullptr) GTEST_SKIP() << "runs only as the child of the kill test";
        ShopTest::SetUp();
        fnd::Settings::overlay(std::string(shared) + "/paymentService-settings.json");
        fnd::Paths::setHome(shared);
        fnd::UserDefaults::resetStandard();
        AccountConfigUtil::resetCache();
        LoginAccountUtil::resetCache();
        VelantraWifi::shareWifiManager().initWithFile(fnd::Paths::documentPath("state.plist"), nullptr);
        setSSID("Elsewhere");
        ui::Application::sharedApplication().setDelegate(&delegate);
    }

    PaymentResultDelegate delegate;
};

TEST_F(ClientPurchaseKillChild, PaysUntilTheLabHoldsAnExchange) {
    fnd::UserDefaults::standardUserDefaults().setInteger("PayType", 0);
    auto screen = std::make_shared<ConfirmBuyViewController>();
    screen->setCardidInAppstore(std::string("com.tivoro.card60"));
    screen->setCardamountidInServices("6");
    screen->setCarddescription("60分钟-6元");
    screen->setValidetime("30天");
    push(screen);
    driver.typeInto("#phone", kMobile);
    driver.pressReturn();
    driver.tap("开始购买");
    ASSERT_TRUE(spinUntil([] { return kits::PaymentClient::shared().sheet() != nullptr; }));
    driver.pressAlertButton("确认付款");
    ASSERT_TRUE(spinUntil([&] { return !delegate.opened.empty(); }));
    tick(5);
    ADD_FAILURE() << "the purchase went past every exchange the lab could hold";
}

struct KillMoment {
    const char* name;
    const char* heldPath;  // the exchange the lab holds and the child is killed in
};

// Printed as words in test listings and failures (never as a byte dump).
void PrintTo(const KillMoment& c, std::ostream* os) { *os << c.name; }

class ClientPurchaseKillTest : public ShopTest, public ::testing::WithParamInterface<KillMoment> {
protected:
    void SetUp() override {
        ShopTest::SetUp();
        payment.setProducts(R"([{"description": "60分钟-6元", "identifier": "com.tivoro.card60", "cardtype": 6,
                                 "validtime": "30天", "imageurl": "", "monthSoldCount": 1}])");
        useSettingsOf(payment);
    }
    void TearDown() override {
        while (alert() != nullptr) driver.pressAlertButton(0);
        shop.reset();
        ShopTest::TearDown();
    }

    std::optional<lab::RecordedRequest> recorded(const std::string& path) {
        for (const lab::RecordedRequest& request : payment.http().requests())
            if (request.path == path) return request;
        return std::nullopt;
    }

    // The order the payment client's notice to the shop named.
    std::string noticedOrder() {
        const auto notice = recorded(lab::PaymentServiceFake::kNotifyPath);
        if (!notice) return {};
        const std::string mark = "out_trade_no=";
        const std::size_t at = notice->body.find(mark);
        if (at == std::string::npos) return {};
        const std::size_t end = notice->body.find('&', at);
        return notice->body.substr(at + mark.size(), end == std::string::npos ? std::string::npos : end - at - mark.size());
    }

    lab::PaymentServiceFake payment;
    std::shared_ptr<CardListViewController> shop;
};

TEST_P(ClientPurchaseKillTest, TheNextLaunchsCardShopRecoversThePayment) {
    payment.http().enqueue("POST", GetParam().heldPath, lab::Answer::hang());
    test_support::ChildTest child(kChildTest, kHomeVariable, home.root(), home.path("child.log"));
    ASSERT_TRUE(child.started());
    const bool held = spinUntil([&] { return child.ended() || recorded(GetParam().heldPath).has_value(); }, 60);
    ASSERT_TRUE(held && !child.ended()) << "the child did not reach the held exchange:\n" << child.log();
    ASSERT_TRUE(child.kill());

    // The client's notice reached the shop, which records the payment (where the lab held the
    // notice, its answer was all that was lost); no card was issued and none stored.
    const std::string order = noticedOrder();
    ASSERT_FALSE(order.empty()) << child.log();
    payment.markPaid(order);
    EXPECT_TRUE(payment.cardsIssued().empty());

    // The next launch on the same home.
    fnd::UserDefaults::resetStandard();
    AccountConfigUtil::resetCache();
    LoginAccountUtil::resetCache();
    EXPECT_TRUE(accountList().empty());
    shop = std::make_shared<CardListViewController>();
    navigation = std::make_shared<ui::NavigationController>(shop);
    window->setRootViewController(navigation);
    // The shop is asked about the order after the list, without a prompt, and the card comes.
    ASSERT_TRUE(spinUntil([&] { return payment.cardsIssued().size() == 1 && alert() != nullptr; }));
    settle();

    const std::string card = payment.cardsIssued()[0];
    ASSERT_NE(alert(), nullptr);
    EXPECT_NE(alert()->message().find("帐号：" + card), std::string::npos) << alert()->message();
    EXPECT_EQ(alert()->buttonTitles(), std::vector<std::string>{"保存帐号"});
    ASSERT_EQ(accountList().size(), 1u);
    EXPECT_EQ(accountList()[0]["CFG_UserName"], fnd::Value(card));
    EXPECT_EQ(FileUtil::GetRenewTransationConfig().value_or(fnd::Value()), fnd::Value::dictionary());
    EXPECT_FALSE(fnd::UserDefaults::standardUserDefaults().hasKey("recoverNum"));
    EXPECT_FALSE(FileUtil::GetLastTransationConfig().value_or(fnd::Value()).contains("lastOrderId"));
}

INSTANTIATE_TEST_SUITE_P(Moments, ClientPurchaseKillTest,
                         ::testing::Values(KillMoment{"BeforeTheAnswerIsRead", lab::PaymentServiceFake::kNotifyPath},
                                           KillMoment{"DuringTheCardFetch", kCardPath}),
                         [](const ::testing::TestParamInfo<KillMoment>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace shop_test
