// One store of cards: whatever road issues a card, card.life, the SOAP balance and the operator's
// portal all know it, its time goes down while a login uses it, and the payment client is asked the
// product's price.

#include "OperatorLab.h"

#include "ActivityPages.h"
#include "Base64.h"
#include "Clock.h"
#include "PaymentServiceFake.h"
#include "StoreReceipt.h"
#include "TimeCardOperations.h"

#include <gtest/gtest.h>

#include <functional>
#include <regex>

namespace {

// Each fixture sets the virtual clock to this epoch second, so expiries are exact; a 30-day card,
// for example, is expected to expire at 1'700'000'000 + 30 × 86'400 = 1'702'592'000.
constexpr double kStart = 1'700'000'000;

// A card as a test holds it: the number it logs in with and its password.
struct IssuedCard {
    std::string number;
    std::string password;
};

// Each call asks AuthenService for a new token with an empty JSON object as the request.
std::string tokenOf(OperatorLab& lab)
{
    return lab.pay("AuthenService", nlohmann::json::object())["token"].get<std::string>();
}

// An order of `product` with its token.
std::pair<std::string, std::string> orderOf(OperatorLab& lab, const std::string& product)
{
    // The token used to create the order is returned with the order id, so the later calls on that
    // order reuse the same token.
    const std::string token = tokenOf(lab);
    const nlohmann::json order = lab.pay("CreateOrderNumberForIOSService", {{"transactionId", "T1"},
                                                                             {"cardId", product},
                                                                             {"phoneNumber", OperatorLab::kPhone},
                                                                             {"token", token},
                                                                             {"dealType", "1"}});
    // at() makes a reply without an 'orderID' throw instead of yielding a null value.
    return {order.at("orderID").get<std::string>(), token};
}

// Reads the two fields that the payment service's card replies carry.
IssuedCard cardIn(const nlohmann::json& reply)
{
    return {reply.at("cardNumber").get<std::string>(), reply.at("password").get<std::string>()};
}

IssuedCard appStoreCard(OperatorLab& lab)
{
    // The order and the receipt name the same 300-minute product; the test expects 300 minutes and
    // 90 days for this road.
    const auto [order, token] = orderOf(lab, "com.tivoro.card300");
    // The receipt is stamped with the virtual clock's time; if no receipt is made, value_or sends
    // the encoding of an empty string.
    const auto receipt = store::StoreReceipt::make("com.tivoro.card300", "1000000001", fnd::Clock::now());
    return cardIn(lab.pay("GetCardForIOSClientService", {{"token", token},
                                                         {"standby", ""},
                                                         {"phoneNumber", OperatorLab::kPhone},
                                                         {"orderID", order},
                                                         {"transactionId", "T1"},
                                                         {"OrderTime", ""},
                                                         {"sendSms", "true"},
                                                         {"receipt-data", fnd::Base64::encode(receipt.value_or(""))},
                                                         {"cardType", "1"},
                                                         {"amountID", "25"}}));
}

// The order is marked paid before the card is asked for: a trade-success notice is posted to the
// payment fake's notify path on the lab's payment port.
IssuedCard paymentClientCard(OperatorLab& lab)
{
    const auto [order, token] = orderOf(lab, "com.tivoro.card60");
    LoopbackHttp::exchange(lab.port("/payment"), "POST", lab::PaymentServiceFake::kNotifyPath, {},
                           "out_trade_no=" + order + "&trade_status=TRADE_SUCCESS");
    return cardIn(lab.pay("GetCardForClientService", {{"token", token},
                                                      {"standby", ""},
                                                      {"phoneNumber", OperatorLab::kPhone},
                                                      {"transactionId", order},
                                                      {"sendSms", "true"}}));
}

// Unlike appStoreCard, this road sends 'orderid' in lower case and no receipt, with card type 3
// and amount id 00; the test expects a card of 10 minutes that lasts one day.
IssuedCard tenMinuteCard(OperatorLab& lab)
{
    const auto [order, token] = orderOf(lab, "com.tivoro.card60");
    return cardIn(lab.pay("GetCardForIOSClientService", {{"token", token},
                                                         {"standby", ""},
                                                         {"phoneNumber", OperatorLab::kPhone},
                                                         {"orderid", order},
                                                         {"transactionId", "T1"},
                                                         {"OrderTime", ""},
                                                         {"sendSms", "false"},
                                                         {"cardType", "3"},
                                                         {"amountID", "00"}}));
}

IssuedCard dailyCard(OperatorLab& lab)
{
    // No order or token is needed: the device id alone is sent.
    return cardIn(lab.pay("GetTenMinCardForClientService", {{"cuid", OperatorLab::kDevice}}));
}

IssuedCard exchangedCard(OperatorLab& lab)
{
    // The device is registered before its points pay for one card 601; this reply names the card's
    // number 'account'.
    lab.own("user.reg", {{"cuid", OperatorLab::kDevice}});
    const nlohmann::json reply = lab.own(
        "point.pay", {{"cuid", OperatorLab::kDevice}, {"goods", {{{"cardId", "601"}, {"cardCount", "1"}}}}});
    return {reply.at("account").get<std::string>(), reply.at("password").get<std::string>()};
}

IssuedCard movieCard(OperatorLab& lab)
{
    // The movie card is asked for with a page URL, and its number comes back as 'username'.
    const nlohmann::json reply = lab.own("temp.card", {{"url", "http://127.0.0.1/movie"}});
    return {reply.at("username").get<std::string>(), reply.at("password").get<std::string>()};
}

// The free-zone page's card, from the account its bridge link stores.
IssuedCard freeZoneCard(OperatorLab& lab)
{
    // The info parameter is the JSON identity in Base64 after the '@ENC0@' prefix, and it carries
    // the free-zone key that the activity pages check.
    const std::string info = nlohmann::json{{"FREEZONE_KEY", lab::ActivityPages::kFreeZoneKey},
                                            {"os", "IOS"},
                                            {"phone", ""},
                                            {"cuid", OperatorLab::kDevice}}
                                 .dump();
    const auto page = LoopbackHttp::get(lab.port("/lab/activityPages"),
                                        std::string(lab::ActivityPages::kFreeZonePath) + "?&info=@ENC0@" + fnd::Base64::encode(info));
    std::smatch link;
    // The bridge link holds the account and password URL-encoded (%22 is a quote, %3A a colon, %2C
    // a comma); \w+ takes each value up to its closing quote, and when no such link is found the
    // helper throws with the page body.
    if (!std::regex_search(page.body, link, std::regex("%22account%22%3A%22(\\w+)%22%2C%22pwd%22%3A%22(\\w+)%22")))
        throw std::runtime_error("no card on the free-zone page: " + page.body);
    return {link[1], link[2]};
}

// One way of issuing a card, with the minutes and the days of validity its card must show.
struct CardRoad {
    const char* name;
    IssuedCard (*issue)(OperatorLab&);
    long long minutes;
    int days;
};

// gtest's printing hook, so a failing instance names its road rather than dumping the struct's
// bytes.
void PrintTo(const CardRoad& road, std::ostream* out)
{
    *out << road.name;
}

class CardRoadTest : public ::testing::TestWithParam<CardRoad> {
protected:
    // Each test starts on the virtual clock at kStart, and TearDown goes back to real time so the
    // virtual clock does not reach later tests.
    void SetUp() override { fnd::Clock::useVirtualTime(kStart); }
    void TearDown() override { fnd::Clock::useRealTime(); }
};

TEST_P(CardRoadTest, TheCardIsKnownToEveryServiceThatAsksAboutIt)
{
    OperatorLab lab;
    const IssuedCard card = GetParam().issue(lab);
    // Every road's card must show its minutes as seconds in the balance, and its expiry at kStart
    // plus its days.
    EXPECT_EQ(lab.secondsLeft(card.number), GetParam().minutes * 60);
    EXPECT_EQ(lab.expiry(card.number, card.password), static_cast<long long>(kStart) + GetParam().days * 86'400LL);
    EXPECT_EQ(lab.expiry(card.number, card.password + "x"), std::nullopt);
    // The wrong password is tried before any login holds the card; the test expects 100 for it and
    // 50 for the right one.
    EXPECT_EQ(lab.portalLogin(lab.cardLogin(card.number), card.password + "x", "127.0.0.2"), 100);
    EXPECT_EQ(lab.portalLogin(lab.cardLogin(card.number), card.password, "127.0.0.2"), 50);
    // A probe from the address that just logged in is expected to answer 404.
    EXPECT_EQ(lab.portalProbe("127.0.0.2"), 404);
}

INSTANTIATE_TEST_SUITE_P(EveryRoad, CardRoadTest,
                         ::testing::Values(CardRoad{"AppStore", appStoreCard, 300, 90},
                                           CardRoad{"PaymentClient", paymentClientCard, 60, 30},
                                           CardRoad{"FreeTenMinutes", tenMinuteCard, 10, 1},
                                           CardRoad{"Daily", dailyCard, 10, 1},
                                           CardRoad{"PointsExchange", exchangedCard, 60, 30},
                                           CardRoad{"MovieCard", movieCard, lab::TimeCardOperations::kMovieCardMinutes, 1},
                                           CardRoad{"FreeZonePage", freeZoneCard, lab::ActivityPages::kFreeZoneMinutes, 7}),
                         [](const auto& info) { return std::string(info.param.name); });

class CardTime : public ::testing::Test {
protected:
    void SetUp() override { fnd::Clock::useVirtualTime(kStart); }
    void TearDown() override { fnd::Clock::useRealTime(); }
};

TEST_F(CardTime, GoesDownOnlyWhileALoginUsesItAndEndsTheLoginWhenSpent)
{
    OperatorLab lab;
    // A daily card holds 10 minutes, that is 600 seconds.
    const IssuedCard card = dailyCard(lab);
    const std::string login = lab.cardLogin(card.number);
    ASSERT_EQ(lab.portalLogin(login, card.password, "127.0.0.2"), 50);
    // Another device cannot use the card meanwhile.
    EXPECT_EQ(lab.portalLogin(login, card.password, "127.0.0.3"), 100);
    // 240 seconds pass during the login: 600 − 240 = 360 seconds left.
    fnd::Clock::advance(240);
    EXPECT_EQ(lab.secondsLeft(card.number), 360);
    lab.portalLogoff("127.0.0.2");
    fnd::Clock::advance(100);
    // After logoff, 100 more seconds pass and the balance stays at 360, since no login is using
    // the card.
    EXPECT_EQ(lab.secondsLeft(card.number), 360);

    ASSERT_EQ(lab.portalLogin(login, card.password, "127.0.0.2"), 50);
    // A second login uses up the remaining 360 seconds: the probe then gets 200, the balance reads
    // 0, and a new login is refused with 100.
    fnd::Clock::advance(360);
    EXPECT_EQ(lab.portalProbe("127.0.0.2"), 200);
    EXPECT_EQ(lab.secondsLeft(card.number), 0);
    EXPECT_EQ(lab.portalLogin(login, card.password, "127.0.0.2"), 100);
}

struct PriceCase {
    const char* name;
    const char* product;
    const char* fee;
};

void PrintTo(const PriceCase& price, std::ostream* out)
{
    *out << price.name;
}

// No virtual clock here: pricing does not depend on the time.
class CardPriceTest : public ::testing::TestWithParam<PriceCase> {};

TEST_P(CardPriceTest, ThePaymentClientIsAskedTheProductsPrice)
{
    OperatorLab lab;
    const auto [order, token] = orderOf(lab, GetParam().product);
    const nlohmann::json signedOrder = lab.pay(
        "SignForIOSService", {{"phoneNumber", OperatorLab::kPhone}, {"orderID", order}, {"token", token}, {"payType", "1"}});
    // 'standby' holds JSON as a string, so it is parsed again to read total_fee.
    const nlohmann::json standby = nlohmann::json::parse(signedOrder.at("standby").get<std::string>());
    EXPECT_EQ(standby.at("total_fee"), GetParam().fee);
}

INSTANTIATE_TEST_SUITE_P(Products, CardPriceTest,
                         ::testing::Values(PriceCase{"SixtyMinutes", "com.tivoro.card60", "6.00"},
                                           PriceCase{"ThreeHundredMinutes", "com.tivoro.card300", "25.00"}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
