#include "ShopTest.h"
#include "PaymentResultDelegate.h"

#include "AccountConfigUtil.h"
#include "Application.h"
#include "ApplicationDelegate.h"
#include "CBStore.h"
#include "CBiOSStoreManager.h"
#include "CardListViewController.h"
#include "CheckBoxView.h"
#include "ConfirmBuyViewController.h"
#include "CreditsRuleViewController.h"
#include "FileUtil.h"
#include "InstanceObject.h"
#include "Json.h"
#include "KeyedArchive.h"
#include "LoginAccountUtil.h"
#include "NotificationCenter.h"
#include "PaymentClient.h"
#include "PaymentQueue.h"
#include "PaymentResultHandler.h"
#include "Paths.h"
#include "Settings.h"
#include "TableView.h"
#include "TimeCardBuy.h"
#include "TimeCardForFreeManager.h"
#include "UserDefaults.h"
#include "VelantraWifi.h"

#include "Answer.h"
#include "DeploymentSettings.h"
#include "PaymentServiceFake.h"

#include "FlushWatch.h"
#include "FullDisk.h"
#include "KillAtStoreWrite.h"

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <ostream>

namespace shop_test {
namespace {

using Strings = std::vector<std::string>;
constexpr const char* kProduct = "com.tivoro.card60";

class ConfirmBuyTest : public ShopTest {
protected:
    void SetUp() override {
        ShopTest::SetUp();
        useSettingsOf(payment);
        payment.setProducts(std::string(R"([{"description": "60分钟-6元", "identifier": ")") + kProduct +
                            R"(", "cardtype": 6, "validtime": "30天", "imageurl": "", "monthSoldCount": 1}])");
        VelantraWifi::shareWifiManager().initWithFile(fnd::Paths::documentPath("state.plist"), nullptr);
        store::PaymentQueue::defaultQueue().reset();
        CBStore::sharedInstance().initialStore();
        setSSID("Elsewhere");
    }
    void TearDown() override {
        while (alert() != nullptr) driver.pressAlertButton(0);
        // The payment client drops an order a test left with it, and its sheet.
        kits::PaymentClient::shared().orderSettled();
        settle();
        screen.reset();
        CBiOSStoreManager::sharedInstance().releaseStore();
        store::PaymentQueue::defaultQueue().reset();
        ShopTest::TearDown();
    }
    // The confirmation of the lab's product as the shop hands it over.
    void open(std::optional<std::string> token = std::nullopt, std::optional<std::string> product = kProduct) {
        screen = std::make_shared<ConfirmBuyViewController>();
        screen->setTokenStr(std::move(token));
        screen->setCardidInAppstore(std::move(product));
        screen->setCardamountidInServices("6");
        screen->setCarddescription("60分钟-6元");
        screen->setValidetime("30天");
        push(screen);
    }
    // Taps "开始购买" for `phone` and waits until the token and the order have been answered.
    void buy(const std::string& phone = kMobile) {
        driver.typeInto("#phone", phone);
        driver.pressReturn();
        driver.tap("开始购买");
        EXPECT_TRUE(spinUntil([&] { return !screen->isOrdering(); }));
    }
    static void payBy(int payType) { fnd::UserDefaults::standardUserDefaults().setInteger("PayType", payType); }
    Strings services() const {
        Strings names;
        for (const auto& request : payment.requests()) names.push_back(request.service);
        return names;
    }
    int count(const std::string& service) const {
        int n = 0;
        for (const auto& name : services()) n += name == service;
        return n;
    }
    // Requests for `service` that reached the service's server, scripted answers included.
    std::size_t arrived(const std::string& service) {
        std::size_t n = 0;
        for (const auto& request : payment.http().requests()) n += request.path == std::string("/wificp/") + service;
        return n;
    }
    // A token of the lab's payment service, as the shop's product list hands one over.
    std::string shopToken() {
        if (!token) token = TimeCardForFreeManager::sharedManager().getTokenSycn();
        return token.value_or("");
    }
    static fnd::Value purchaseRecord() { return FileUtil::GetLastTransationConfig().value_or(fnd::Value()); }
    static bool sheetShown() { return store::PaymentQueue::defaultQueue().sheet() != nullptr; }
    std::string alertText() { return alert() != nullptr ? alert()->message() : std::string(); }

    lab::PaymentServiceFake payment;
    std::shared_ptr<ConfirmBuyViewController> screen;
    std::optional<std::string> token;
};

TEST_F(ConfirmBuyTest, TheShopHandsTheChosenCardOver) {
    auto shop = std::make_shared<CardListViewController>();
    navigation = std::make_shared<ui::NavigationController>(shop);
    window->setRootViewController(navigation);
    settle();
    ASSERT_TRUE(spinUntil([&] { return !shop->products().empty(); }));
    settle();
    const int* hidden = countPosts("hiddenrootnavbar");
    driver.selectRow(1);
    settle();
    auto* confirm = dynamic_cast<ConfirmBuyViewController*>(navigation->topViewController());
    ASSERT_NE(confirm, nullptr);
    EXPECT_EQ(*hidden, 1);
    EXPECT_EQ(confirm->tokenStr(), shop->tokenStr());
    EXPECT_EQ(confirm->cardidInAppstore(), std::optional<std::string>(kProduct));
    EXPECT_EQ(confirm->cardamountidInServices(), "6");
    EXPECT_TRUE(confirm->hidesBottomBarWhenPushed());
    EXPECT_EQ(confirm->title(), "确认购买");
    EXPECT_TRUE(driver.exists("60分钟"));
    EXPECT_TRUE(driver.exists("6元"));
    EXPECT_TRUE(driver.exists("30天"));
    EXPECT_TRUE(driver.exists("支付宝"));
    EXPECT_TRUE(driver.exists("苹果应用内支付"));
}

TEST_F(ConfirmBuyTest, AnAppStorePurchaseWritesTheOrderPaysInTheSheetAndClosesOnTheCard) {
    payBy(1);
    open(shopToken());
    const int* shown = countPosts("showrootnavbar");
    buy();
    ASSERT_TRUE(spinUntil(sheetShown));
    const fnd::Value record = purchaseRecord();
    EXPECT_EQ(record["lastProductId"], fnd::Value(kProduct));
    EXPECT_EQ(record["lastPhoneNum"], fnd::Value(kMobile));
    EXPECT_EQ(record["lastcardType"], fnd::Value("6"));
    EXPECT_FALSE(record["lastOrderId"].stringValue().empty());
    EXPECT_EQ(record["lastTransationId"].stringValue().size() > 23, true);
    EXPECT_EQ(count("AuthenService"), 1) << "the shop's token is used";
    const auto order = fnd::Json::parse(payment.requests().back().json).value_or(fnd::Value());
    EXPECT_EQ(order["transactionId"], record["lastTransationId"]);
    EXPECT_EQ(order["dealType"], fnd::Value("1"));

    driver.pressAlertButton("购买");
    ASSERT_TRUE(spinUntil([&] { return alert() != nullptr && alert()->buttonTitleAtIndex(0) == "保存帐号"; }));
    ASSERT_EQ(payment.cardsIssued().size(), 1u);
    ASSERT_EQ(accountList().size(), 1u);
    EXPECT_EQ(accountList()[0]["CFG_UserName"], fnd::Value(payment.cardsIssued()[0]));
    driver.pressAlertButton("保存帐号");
    settle();
    EXPECT_NE(navigation->topViewController(), screen.get()) << "\"successDownload\" closes the screen";
    EXPECT_EQ(*shown, 1) << "the points bar shows again, as after the back button";
}

// A store that could not record the finish of a purchase whose card is stored delivers its
// transaction again at the next launch; a new order the person started meanwhile does not take
// that receipt: the delivery is finished without a word, and the new order waits as it was.
TEST_F(ConfirmBuyTest, AStoredCardsTransactionDeliveredAgainAfterANewOrderIsFinishedQuietly) {
    payBy(1);
    open(shopToken());
    buy();
    ASSERT_TRUE(spinUntil(sheetShown));
    {
        int queueWrites = 0;
        const test_support::FlushWatch finishRefused({}, [&](fnd::DiskFlush::Kind kind, const std::string& path) {
            const std::string name = std::filesystem::path(test_support::storeWritten(path)).filename().string();
            if (kind != fnd::DiskFlush::Kind::FileData || name != "storekit-transactions.plist") return 0;
            return ++queueWrites > 1 ? EIO : 0;
        });
        driver.pressAlertButton("购买");
        ASSERT_TRUE(spinUntil([&] { return alert() != nullptr && alert()->buttonTitleAtIndex(0) == "保存帐号"; }));
    }
    driver.pressAlertButton("保存帐号");
    settle();
    ASSERT_EQ(store::PaymentQueue::defaultQueue().transactions().size(), 1u);
    ASSERT_EQ(payment.cardsIssued().size(), 1u);

    open(shopToken());
    buy();
    ASSERT_TRUE(spinUntil(sheetShown));
    const fnd::Value ordered = purchaseRecord();
    const int cardRequests = count("GetCardForIOSClientService");
    // The next launch, the new order's sheet unanswered.
    CBiOSStoreManager::sharedInstance().releaseStore();
    store::PaymentQueue::defaultQueue().reset();
    CBStore::sharedInstance().initialStore();
    settle();

    EXPECT_EQ(alert(), nullptr) << alertText();
    EXPECT_TRUE(store::PaymentQueue::defaultQueue().transactions().empty());
    EXPECT_EQ(purchaseRecord(), ordered);
    EXPECT_EQ(count("GetCardForIOSClientService"), cardRequests);
    EXPECT_EQ(payment.cardsIssued().size(), 1u);
    EXPECT_FALSE(FileUtil::GetRenewTransationConfig().value_or(fnd::Value::dictionary()).contains("renewReceipt"));
}

struct RefusalCase {
    std::string name;
    int payType;
    bool paymentsAllowed;
    std::string phone;
    std::optional<std::string> product;
    std::string text;
};

void PrintTo(const RefusalCase& c, std::ostream* out) { *out << c.name; }

class ConfirmBuyRefusalTest : public ConfirmBuyTest, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(ConfirmBuyRefusalTest, IsToldBeforeAnyOrderAndStoresNothing) {
    const RefusalCase& c = GetParam();
    payBy(c.payType);
    lab::DeploymentSettings settings;
    settings.set("/store/paymentsAllowed", c.paymentsAllowed);
    const std::string overlay = home.path("store.json");
    std::ofstream(overlay) << settings.text();
    fnd::Settings::overlay(overlay);
    open(shopToken(), c.product);
    buy(c.phone);
    EXPECT_EQ(alertText(), c.text);
    EXPECT_EQ(count("CreateOrderNumberForIOSService"), 0);
    EXPECT_FALSE(FileUtil::GetLastTransationConfig().has_value());
}

INSTANTIATE_TEST_SUITE_P(
    Refusals, ConfirmBuyRefusalTest,
    ::testing::Values(
        RefusalCase{"AppStorePaymentsSwitchedOff", 1, false, "13301234567", kProduct,
                    "对不起，系统检测到您关闭了应用程序内购买，请到设置中开启“通用->访问限制->应用程序内购买”选项。"},
        RefusalCase{"TenDigits", 0, true, "1330123456", kProduct, "请输入正确的手机号码"},
        RefusalCase{"StartsWith12", 0, true, "12301234567", kProduct, "请输入正确的手机号码"},
        RefusalCase{"NoProductIdentifier", 0, true, "13301234567", std::nullopt, "card id in appstore无效。"}),
    [](const ::testing::TestParamInfo<RefusalCase>& info) { return info.param.name; });

TEST_F(ConfirmBuyTest, WithoutTheShopsTokenTheScreenFetchesItsOwn) {
    payBy(1);
    open(std::nullopt);
    buy();
    ASSERT_TRUE(spinUntil(sheetShown));
    EXPECT_EQ(count("AuthenService"), 1);
    EXPECT_TRUE(screen->tokenStr().has_value());
    driver.pressAlertButton("取消");
}

struct OrderRefusalCase {
    std::string name;
    std::string reply;
    std::string text;
    bool dropsToken;
};

void PrintTo(const OrderRefusalCase& c, std::ostream* out) { *out << c.name; }

class ConfirmBuyOrderRefusalTest : public ConfirmBuyTest, public ::testing::WithParamInterface<OrderRefusalCase> {};

TEST_P(ConfirmBuyOrderRefusalTest, ShowsItsTextAndWritesNoOrder) {
    const OrderRefusalCase& c = GetParam();
    payBy(1);
    open(shopToken());
    payment.answerNext("CreateOrderNumberForIOSService", c.reply);
    buy();
    EXPECT_EQ(alertText(), c.text);
    EXPECT_FALSE(FileUtil::GetLastTransationConfig().has_value());
    EXPECT_EQ(screen->tokenStr().has_value(), !c.dropsToken);
    EXPECT_EQ(screen->progressHud(), nullptr);
    EXPECT_FALSE(sheetShown());
}

INSTANTIATE_TEST_SUITE_P(
    OrderRefusals, ConfirmBuyOrderRefusalTest,
    ::testing::Values(
        OrderRefusalCase{"BadToken", R"({"result": 7006})", "Token无效！", true},
        OrderRefusalCase{"BadTokenWithMessage", R"({"result": 7006, "message": "请重新获取"})", "请重新获取", true},
        OrderRefusalCase{"UnknownFailureIgnoresItsMessage", R"({"result": -1, "message": "x"})", "系统未知异常", false},
        OrderRefusalCase{"BadPhone", R"({"result": 3000})", "手机号检验异常", false},
        OrderRefusalCase{"OtherCode", R"({"result": 4242})", "未知错误(4242)。", false},
        OrderRefusalCase{"NoResult", R"({"orderID": "o"})", "获取订单号失败，请检查您的网络连接，重新尝试！", false},
        OrderRefusalCase{"NotAnObject", R"(["result"])", "获取订单号失败！", false}),
    [](const ::testing::TestParamInfo<OrderRefusalCase>& info) { return info.param.name; });

// The answer to the order is lost after the service created it: the order went out once and the
// screen tells the person that no order number came, writing no purchase.
TEST_F(ConfirmBuyTest, AnOrderWhoseAnswerIsLostIsSentOnce) {
    lab::AnswerDroppingProxy proxy(payment.http());
    routeThrough(proxy, "/payment");
    payBy(1);
    open(shopToken());  // the token's exchange leaves a kept-alive connection to the service
    proxy.dropAnswer("/wificp/CreateOrderNumberForIOSService", lab::AnswerDroppingProxy::On::AnyConnection);
    buy();
    EXPECT_EQ(alertText(), "获取订单号失败，请检查您的网络连接，重新尝试！");
    EXPECT_EQ(proxy.requestCount("/wificp/CreateOrderNumberForIOSService"), 1u);
    EXPECT_EQ(count("CreateOrderNumberForIOSService"), 1);
    EXPECT_FALSE(FileUtil::GetLastTransationConfig().has_value());
    EXPECT_EQ(screen->progressHud(), nullptr);
    EXPECT_FALSE(sheetShown());
}

struct SlowServiceCase {
    const char* name;
    bool shopToken;       // the shop handed a token over
    const char* waitsOn;  // the service that does not answer yet
};

void PrintTo(const SlowServiceCase& c, std::ostream* out) { *out << c.name; }

class ConfirmBuySlowServiceTest : public ConfirmBuyTest, public ::testing::WithParamInterface<SlowServiceCase> {};

// While the payment service keeps the tap waiting, the screen shows the overlay at once and is
// not held up; the exchange that failed (its connection closed unanswered) is asked again for a
// token, and ends the purchase with its alert for an order.
TEST_P(ConfirmBuySlowServiceTest, TheOverlayShowsAtOnceAndGoesWithTheAnswer) {
    const SlowServiceCase& c = GetParam();
    payBy(1);
    open(c.shopToken ? std::optional<std::string>(shopToken()) : std::nullopt);
    payment.http().enqueue("POST", std::string("/wificp/") + c.waitsOn, lab::Answer::hang());
    driver.typeInto("#phone", kMobile);
    driver.pressReturn();
    driver.tap("开始购买");
    ASSERT_NE(screen->progressHud(), nullptr);
    EXPECT_EQ(screen->progressHud()->labelText(), "正在申请购买...");
    EXPECT_TRUE(screen->isOrdering());
    ASSERT_TRUE(spinUntil([&] { return arrived(c.waitsOn) == 1; }));

    payment.http().release();
    ASSERT_TRUE(spinUntil([&] { return !screen->isOrdering(); }));
    if (c.shopToken) {
        EXPECT_EQ(alertText(), "获取订单号失败，请检查您的网络连接，重新尝试！");
        EXPECT_EQ(screen->progressHud(), nullptr);
        EXPECT_FALSE(sheetShown());
    } else {
        EXPECT_EQ(arrived("AuthenService"), 2u);
        EXPECT_TRUE(spinUntil(sheetShown));
        driver.pressAlertButton("取消");
    }
}

INSTANTIATE_TEST_SUITE_P(Services, ConfirmBuySlowServiceTest,
                         ::testing::Values(SlowServiceCase{"Token", false, "AuthenService"},
                                           SlowServiceCase{"Order", true, "CreateOrderNumberForIOSService"}),
                         [](const ::testing::TestParamInfo<SlowServiceCase>& info) { return info.param.name; });

struct FullDiskCase {
    const char* name;
    int payType;
};

void PrintTo(const FullDiskCase& c, std::ostream* out) { *out << c.name; }

class ConfirmBuyFullDiskTest : public ConfirmBuyTest, public ::testing::WithParamInterface<FullDiskCase> {};

// On a full disk the order's record cannot be written: no road to pay gets the order (no store
// sheet, no signing), and the person hears that the device's storage is the cause, not the
// network.
TEST_P(ConfirmBuyFullDiskTest, AnOrderWhoseRecordCannotBeWrittenIsPaidNowhere) {
    payBy(GetParam().payType);
    open(shopToken());
    {
        test_support::FullDisk full;
        buy();
    }
    EXPECT_EQ(alertText(), "订单记录无法写入本机存储，请检查存储空间后重新尝试！");
    EXPECT_EQ(count("CreateOrderNumberForIOSService"), 1);
    EXPECT_EQ(count("SignForIOSService"), 0);
    EXPECT_FALSE(sheetShown());
    EXPECT_FALSE(FileUtil::GetLastTransationConfig().has_value());
    EXPECT_EQ(screen->progressHud(), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Roads, ConfirmBuyFullDiskTest,
                         ::testing::Values(FullDiskCase{"AppStore", 1}, FullDiskCase{"PaymentClient", 0}),
                         [](const ::testing::TestParamInfo<FullDiskCase>& info) { return info.param.name; });

// The signed order is handed to the payment client only once the purchase in progress holds it
// on disk: when that write fails the client never sees the order, and an order kept from before
// stays as it was.
TEST_F(ConfirmBuyTest, ASignedOrderWhoseRecordCannotBeWrittenNeverReachesTheClient) {
    payBy(0);
    open(shopToken());
    driver.typeInto("#phone", kMobile);
    driver.pressReturn();
    // Called as the tap calls it, so that no pass of the loop reads the signing's answer before
    // the disk is full.
    screen->beginToBuy();
    ASSERT_TRUE(spinUntil([&] { return !screen->isOrdering(); }));
    const fnd::Value ordered = purchaseRecord();
    ASSERT_TRUE(ordered.contains("lastOrderId"));
    {
        test_support::FullDisk full;
        ASSERT_TRUE(spinUntil([&] { return alert() != nullptr; }));
    }
    EXPECT_EQ(count("SignForIOSService"), 1);
    EXPECT_EQ(alertText(), "订单记录无法写入本机存储，请检查存储空间后重新尝试！");
    EXPECT_EQ(kits::PaymentClient::shared().sheet(), nullptr);
    EXPECT_EQ(screen->progressHud(), nullptr);
    EXPECT_EQ(purchaseRecord(), ordered);
}

TEST_F(ConfirmBuyTest, ThePaymentClientRoadSignsTheOrderAndKeepsItsParameters) {
    payBy(0);
    open(shopToken());
    buy();
    ASSERT_TRUE(spinUntil([&] { return purchaseRecord().contains("laststandbyDic"); }));
    EXPECT_EQ(count("SignForIOSService"), 1);
    const fnd::Value record = purchaseRecord();
    EXPECT_EQ(record["lastOrderId"], record["laststandbyDic"]["out_trade_no"]);
    EXPECT_TRUE(record["laststandbyDic"].contains("partner"));
    const auto sign = fnd::Json::parse(payment.requests().back().json).value_or(fnd::Value());
    EXPECT_EQ(sign["payType"], fnd::Value("1"));
    EXPECT_EQ(sign["token"], fnd::Value(shopToken()));
}

TEST_F(ConfirmBuyTest, ASigningReplyWithoutTheProductTextOffersARetryThatSignsTheStoredOrderAgain) {
    payBy(0);
    open(shopToken());
    payment.answerNext("SignForIOSService", R"({"result": 200, "standby": "{\"out_trade_no\": \"x\"}"})");
    buy();
    ASSERT_TRUE(spinUntil([&] { return alert() != nullptr; }));
    EXPECT_EQ(alertText(), "获取参数错误，请稍候再试。");
    EXPECT_EQ(alert()->tag(), ConfirmBuyViewController::kSignRetryTag);
    EXPECT_EQ(screen->progressHud(), nullptr);
    driver.pressAlertButton("重试");
    ASSERT_TRUE(spinUntil([&] { return purchaseRecord().contains("laststandbyDic"); }));
    EXPECT_EQ(count("SignForIOSService"), 2);
    EXPECT_EQ(count("CreateOrderNumberForIOSService"), 1);
}

struct RetryCase {
    const char* name;
    // The purchase record when the person retries a failed payment (JSON; empty: none).
    const char* record;
    const char* told;
};

// Printed as words in test listings and failures (never as a byte dump).
void PrintTo(const RetryCase& c, std::ostream* os) { *os << c.name; }

class ConfirmBuyRetryTest : public ConfirmBuyTest, public ::testing::WithParamInterface<RetryCase> {};

// The payment-failure alert's "重试" comes when the order may be gone already (cancelled, paid and
// fetched): every road out of the retry leaves no overlay and tells why.
TEST_P(ConfirmBuyRetryTest, LeavesTheScreenUsable) {
    payBy(0);
    open(shopToken());
    if (*GetParam().record != '\0') {
        ASSERT_TRUE(FileUtil::saveLastTransationConfig(fnd::Json::parse(GetParam().record).value_or(fnd::Value())));
    }
    fnd::NotificationCenter::defaultCenter().post("restartPurchase");
    settle();
    EXPECT_EQ(screen->progressHud(), nullptr);
    EXPECT_FALSE(ui::Application::sharedApplication().isNetworkActivityIndicatorVisible());
    EXPECT_EQ(alertText(), GetParam().told);
}

INSTANTIATE_TEST_SUITE_P(
    Records, ConfirmBuyRetryTest,
    ::testing::Values(RetryCase{"NoRecord", "", "该订单已失效，请重新购买。"},
                      RetryCase{"CancelledOrder", R"({"lastPhoneNum": "13301234567"})", "该订单已失效，请重新购买。"},
                      RetryCase{"OrderTheClientCannotTake", R"({"laststandbyDic": {"partner": "2088"}})", "缺少partner或者seller。"}),
    [](const ::testing::TestParamInfo<RetryCase>& info) { return info.param.name; });

struct PaymentFailureCase {
    const char* name;
    const char* choice;  // the button of "支付失败"
    bool handedAgain;    // the order goes to the client again
};

void PrintTo(const PaymentFailureCase& c, std::ostream* os) { *os << c.name; }

// The payment-client road with the application delegate's reading of the client's answers.
class ConfirmBuyClientTest : public ConfirmBuyTest {
protected:
    void SetUp() override {
        ConfirmBuyTest::SetUp();
        ui::Application::sharedApplication().setDelegate(&delegate);
    }
    void TearDown() override {
        // A paid order's card fetch (and its retries) is still scheduled on the main loop when the
        // test ends before it came: it runs out here, against this test's lab, rather than in a
        // later test, whose own order may bear the same number.
        tick(static_cast<int>(PaymentResultHandler::kCardFetchDelay +
                              TimeCardForFreeManager::kAlipayRetries * TimeCardForFreeManager::kAlipayRetrySeconds));
        ConfirmBuyTest::TearDown();
        ui::Application::sharedApplication().setDelegate(nullptr);
    }
    std::size_t notices() {
        std::size_t count = 0;
        for (const auto& request : payment.http().requests()) count += request.path == lab::PaymentServiceFake::kNotifyPath;
        return count;
    }

    PaymentResultDelegate delegate;
};

class ConfirmBuyPaymentFailureTest : public ConfirmBuyClientTest, public ::testing::WithParamInterface<PaymentFailureCase> {};

// A failure the client reports while its sheet is still up ends the application's wait, and the
// sheet goes with it: "重试" hands the order to the client again, where paying brings the card and
// closes the screen; "取消" leaves nothing on screen to pay in.
TEST_P(ConfirmBuyPaymentFailureTest, TheClientsSheetGoesWithTheWait) {
    const PaymentFailureCase& c = GetParam();
    payBy(0);
    open(shopToken());
    buy();
    ASSERT_TRUE(spinUntil([] { return kits::PaymentClient::shared().sheet() != nullptr; }));
    ui::Application::sharedApplication().handleOpenURL(std::string(TimeCardBuy::kScheme) + "://safepay/?resultStatus=4000",
                                                       kits::PaymentClient::kSourceApplication);
    settle();
    EXPECT_EQ(alertText(), "支付失败");
    ASSERT_EQ(kits::PaymentClient::shared().sheet(), nullptr);
    EXPECT_EQ(screen->progressHud(), nullptr);

    driver.pressAlertButton(c.choice);
    if (!c.handedAgain) {
        EXPECT_EQ(ui::Application::sharedApplication().topPopup(), nullptr);
        EXPECT_EQ(notices(), 0u);
        return;
    }
    ASSERT_NE(kits::PaymentClient::shared().sheet(), nullptr);
    driver.pressAlertButton("确认付款");
    EXPECT_EQ(notices(), 1u);
    tick(static_cast<int>(PaymentResultHandler::kCardFetchDelay));
    ASSERT_TRUE(spinUntil([&] { return payment.cardsIssued().size() == 1; }));
    settle();
    ASSERT_NE(alert(), nullptr);
    EXPECT_EQ(alert()->buttonTitles(), Strings{"保存帐号"});
    EXPECT_NE(navigation->topViewController(), screen.get()) << "the screen closes with the card";
}

INSTANTIATE_TEST_SUITE_P(Choices, ConfirmBuyPaymentFailureTest,
                         ::testing::Values(PaymentFailureCase{"Retry", "重试", true}, PaymentFailureCase{"Cancel", "取消", false}),
                         [](const ::testing::TestParamInfo<PaymentFailureCase>& info) { return info.param.name; });

// The person pays, leaves the overlay before the card came and buys again: the application waits
// for the paid order no more and keeps it for recovery, its answer arriving once more is not read
// for the new order, and the new order brings its own card.
TEST_F(ConfirmBuyClientTest, ANewOrderEndsTheWaitForAPaidOneWhoseCardIsStillToCome) {
    payBy(0);
    open(shopToken());
    buy();
    ASSERT_TRUE(spinUntil([] { return kits::PaymentClient::shared().sheet() != nullptr; }));
    const std::string paid = purchaseRecord()["lastOrderId"].stringValue();
    driver.pressAlertButton("确认付款");
    ASSERT_TRUE(spinUntil([&] { return delegate.opened.size() == 1; }));
    ASSERT_NE(screen->progressHud(), nullptr);
    screen->progressHud()->performTap();
    buy();
    ASSERT_TRUE(spinUntil([] { return kits::PaymentClient::shared().sheet() != nullptr; }));
    const std::string next = purchaseRecord()["lastOrderId"].stringValue();
    ASSERT_NE(next, paid);
    EXPECT_EQ(FileUtil::GetRenewTransationConfig().value_or(fnd::Value())["renewOrderId"], fnd::Value(paid));

    const std::string answer = delegate.opened[0];
    ui::Application::sharedApplication().handleOpenURL(answer, kits::PaymentClient::kSourceApplication);
    tick(static_cast<int>(PaymentResultHandler::kCardFetchDelay));
    settle();
    EXPECT_NE(kits::PaymentClient::shared().sheet(), nullptr) << "the new order's sheet stays";
    EXPECT_EQ(count("GetCardForClientService"), 0);
    EXPECT_EQ(alert(), nullptr);

    driver.pressAlertButton("确认付款");
    tick(static_cast<int>(PaymentResultHandler::kCardFetchDelay));
    ASSERT_TRUE(spinUntil([&] { return payment.cardsIssued().size() == 1; }));
    const lab::PaymentServiceFake::Request fetch = payment.requests().back();
    ASSERT_EQ(fetch.service, "GetCardForClientService");
    EXPECT_EQ(fnd::Json::parse(fetch.json).value_or(fnd::Value())["transactionId"], fnd::Value(next));
    EXPECT_EQ(FileUtil::GetRenewTransationConfig().value_or(fnd::Value())["renewOrderId"], fnd::Value(paid));
}

// The person pays an order in the payment client and leaves the overlay before the card came, twice,
// then buys again. The first order was kept for recovery when the second was made; the second
// cannot be kept while the first waits, so it keeps its place in the purchase in progress and the
// third order is not taken. The card shop of the next launch asks the shop about the first, then
// keeps and asks about the second, and stores the card of each.
TEST_F(ConfirmBuyClientTest, ANewOrderIsNotTakenWhileThePaidOneItWouldEndCannotBeKept) {
    payBy(0);
    open(shopToken());
    std::vector<std::string> paid;
    for (std::size_t payments = 1; payments <= 2; ++payments) {
        buy();
        ASSERT_TRUE(spinUntil([] { return kits::PaymentClient::shared().sheet() != nullptr; }));
        paid.push_back(purchaseRecord()["lastOrderId"].stringValue());
        driver.pressAlertButton("确认付款");
        ASSERT_TRUE(spinUntil([&] { return delegate.opened.size() == payments; }));
        ASSERT_NE(screen->progressHud(), nullptr);
        screen->progressHud()->performTap();
    }
    ASSERT_NE(paid[0], paid[1]);
    buy();
    settle();
    EXPECT_EQ(alertText(), "您的上一笔订单尚待查询，暂时无法开始新的购买，请重新启动客户端后再试。");
    EXPECT_EQ(count("CreateOrderNumberForIOSService"), 3);
    EXPECT_EQ(count("SignForIOSService"), 2) << "the third order goes to no client";
    EXPECT_EQ(purchaseRecord()["lastOrderId"], fnd::Value(paid[1]));
    EXPECT_TRUE(purchaseRecord()[TimeCardForFreeManager::kAlipayAwaitedKey].boolValue());
    EXPECT_EQ(FileUtil::GetRenewTransationConfig().value_or(fnd::Value())["renewOrderId"], fnd::Value(paid[0]));
    EXPECT_TRUE(payment.cardsIssued().empty());
    driver.pressAlertButton("确定");

    // The next launch on the same home.
    kits::PaymentClient::shared().orderSettled();
    fnd::UserDefaults::resetStandard();
    AccountConfigUtil::resetCache();
    LoginAccountUtil::resetCache();
    const auto shop = std::make_shared<CardListViewController>();
    navigation = std::make_shared<ui::NavigationController>(shop);
    window->setRootViewController(navigation);
    ASSERT_TRUE(spinUntil([&] { return payment.cardsIssued().size() == 2; }));
    settle();
    std::vector<std::string> fetched;
    for (const auto& request : payment.requests())
        if (request.service == "GetCardForClientService")
            fetched.push_back(fnd::Json::parse(request.json).value_or(fnd::Value())["transactionId"].stringValue());
    EXPECT_EQ(fetched, paid) << "the kept order is asked about first";
    ASSERT_EQ(accountList().size(), 2u);
    for (std::size_t i = 0; i < paid.size(); ++i)
        EXPECT_EQ(accountList()[i]["CFG_UserName"], fnd::Value(payment.cardsIssued()[i]));
    EXPECT_EQ(FileUtil::GetRenewTransationConfig().value_or(fnd::Value()), fnd::Value::dictionary());
    EXPECT_FALSE(purchaseRecord().contains("lastOrderId"));
    EXPECT_TRUE(spinUntil([&] { return shop->pendingDownloads() == 0; }));
}

TEST_F(ConfirmBuyTest, ACancelledSigningOverlayStopsTheExchange) {
    payBy(0);
    open(shopToken());
    payment.http().enqueue("POST", "/wificp/SignForIOSService", lab::Answer::hang());
    buy();
    ASSERT_NE(screen->progressHud(), nullptr);
    EXPECT_EQ(screen->progressHud()->labelText(), "正在准备支付...");
    screen->progressHud()->performTap();
    EXPECT_EQ(screen->progressHud(), nullptr);
    payment.http().release();
    settle();
    EXPECT_FALSE(purchaseRecord().contains("laststandbyDic"));
    EXPECT_EQ(alert(), nullptr);
}

class ConfirmBuyFreeCardTest : public ConfirmBuyTest {
protected:
    void SetUp() override {
        ConfirmBuyTest::SetUp();
        setSSID(VelantraWifi::kHotspotSSID);
    }
    // Buys on the hotspot and accepts the offer; the free card is then the current account.
    void acceptOffer() {
        buy();
        ASSERT_EQ(alert() != nullptr ? alert()->tag() : 0, ConfirmBuyViewController::kFreeCardTag);
        EXPECT_TRUE(purchaseRecord().contains("lastOrderId")) << "the order comes first";
        driver.pressAlertButton("确定");
        ASSERT_TRUE(spinUntil([&] { return screen->progressHud() != nullptr &&
                                           screen->progressHud()->labelText() == "正在为您登录Velantra..."; }));
    }
    static std::string currentAccount() {
        const auto config = AccountConfigUtil::GetConfig();
        return config ? (*config)["CFG_UserName"].stringValue() : std::string();
    }
};

TEST_F(ConfirmBuyFreeCardTest, TheFreeCardLogsOnAndThePurchaseResumesInTheStore) {
    payBy(1);
    open(shopToken());
    acceptOffer();
    const std::string card = currentAccount();
    ASSERT_FALSE(card.empty());
    ASSERT_EQ(accountList().size(), 1u);
    const fnd::Value config = *AccountConfigUtil::GetConfig();
    gateway.addAccount(AccountConfigUtil::GetUsernamePlusDomain(config).value_or(card),
                       config["CFG_Password"].stringValue());
    tick(2);
    ASSERT_TRUE(spinUntil([] { return !VelantraWifi::shareWifiManager().isActived(); }));
    ASSERT_TRUE(VelantraWifi::shareWifiManager().connected());
    tick();
    EXPECT_EQ(screen->loginCountdown(), -1);
    EXPECT_TRUE(sheetShown());
    // The store's "startPurchase" overlay has taken the login's place.
    ASSERT_NE(screen->progressHud(), nullptr);
    EXPECT_EQ(screen->progressHud()->labelText(), "正在申请购买...");
    driver.pressAlertButton("取消");
}

TEST_F(ConfirmBuyFreeCardTest, ALoginThatNeverComesGivesUpAtTheFortySixthTickAndKeepsTheCard) {
    payBy(1);
    open(shopToken());
    acceptOffer();
    gateway.setInternetOpen(false);
    tick(45);
    ASSERT_TRUE(spinUntil([] { return !VelantraWifi::shareWifiManager().isActived(); }));
    EXPECT_EQ(screen->loginCountdown(), 0);
    tick();
    EXPECT_EQ(screen->loginCountdown(), -1);
    EXPECT_EQ(alertText(), "自动登录Velantra失败，已将十分钟卡保存于客户端，您可尝试手动连接登录");
    EXPECT_FALSE(currentAccount().empty());
    EXPECT_FALSE(sheetShown());
}

TEST_F(ConfirmBuyFreeCardTest, AFailedOrderShowsItsOwnAlertAndNoOffer) {
    payBy(1);
    open(shopToken());
    payment.answerNext("CreateOrderNumberForIOSService", R"({"result": 3001})");
    buy();
    EXPECT_EQ(alertText(), "cardId参数错误，卡品类型未知");
}

TEST_F(ConfirmBuyFreeCardTest, DecliningTheOfferKeepsTheOrder) {
    payBy(1);
    open(shopToken());
    buy();
    ASSERT_NE(alert(), nullptr);
    driver.pressAlertButton("取消");
    EXPECT_TRUE(purchaseRecord().contains("lastOrderId"));
    EXPECT_EQ(screen->progressHud(), nullptr);
    EXPECT_TRUE(currentAccount().empty());
}

TEST_F(ConfirmBuyTest, ThePhoneRowIsPrefilledFromTheTimeCardAccount) {
    const fnd::Value record = fnd::Value::dictionary({{"CFG_UserName", std::string("W") + kMobile}, {"CFG_Password", "p"}});
    ASSERT_TRUE(AccountConfigUtil::SaveCurrentAccount(record));
    open();
    EXPECT_EQ(screen->userInput()->text(), kMobile);
}

TEST_F(ConfirmBuyTest, TheLastPurchasePhoneComesBeforeTheBoundOne) {
    bindPhone("13911112222");
    open();
    EXPECT_EQ(screen->userInput()->text(), "13911112222");
    screen.reset();
    ASSERT_TRUE(FileUtil::saveLastTransationConfig(fnd::Value::dictionary({{"lastPhoneNum", kMobile}})));
    open();
    EXPECT_EQ(screen->userInput()->text(), kMobile);
}

TEST_F(ConfirmBuyTest, TheCheckBoxesChooseTheWayOfPaying) {
    payBy(1);
    open();
    auto& alipay = dynamic_cast<ui::CheckBoxView&>(driver.get("@1001"));
    auto& appStore = dynamic_cast<ui::CheckBoxView&>(driver.get("@1002"));
    EXPECT_FALSE(alipay.isChecked());
    EXPECT_TRUE(appStore.isChecked());
    driver.tap("@1001");
    EXPECT_TRUE(alipay.isChecked());
    EXPECT_FALSE(appStore.isChecked());
    EXPECT_EQ(fnd::UserDefaults::standardUserDefaults().integerForKey("PayType"), 0);
    driver.tap("@1002");
    EXPECT_TRUE(appStore.isChecked());
    EXPECT_EQ(fnd::UserDefaults::standardUserDefaults().integerForKey("PayType"), 1);
}

TEST_F(ConfirmBuyTest, TheFooterLinkOpensTheOperatorsWebSiteAndBackShowsTheBar) {
    open();
    driver.tap("#webSite");
    auto* page = dynamic_cast<CreditsRuleViewController*>(navigation->topViewController());
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->url(), fnd::Settings::shared().stringOr("operator.webSite", "?"));
    navigation->popViewControllerAnimated(false);
    settle();
    const int* shown = countPosts("showrootnavbar");
    screen->backAction();
    settle();
    EXPECT_EQ(*shown, 1);
    EXPECT_NE(navigation->topViewController(), screen.get());
}

}  // namespace
}  // namespace shop_test
