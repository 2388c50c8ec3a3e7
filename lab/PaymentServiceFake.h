#pragma once

#include "Fake.h"
#include "HttpServer.h"
#include "OperatorBooks.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace lab {

// The maker's payment service: POST "/wificp/<service>" with a flat JSON object of strings,
// RSA-encrypted in blocks with the public key of the bundle's "zentravo.puk" (the fake holds the
// private key the build wrote beside it). Replies are Base64 of 3DES-CBC under the key and IV the
// fake adds to the settings ("/payment/tripleDESKey", "/payment/tripleDESIV"); "/payment" also
// names its address. Every request must carry the nine common members; one that does not decrypt
// or check out is answered 400 with its problems as plain text.
//
// Services and their default behaviour:
//   AuthenService                    a new token (valid until expireTokens()): {"result": 200, "token"}
//   GetCardsForTivoroIOSService      the products of setProducts() and a token
//   CreateOrderNumberForIOSService   an order for a known "cardId" and a valid token (7006 otherwise)
//   SignForIOSService                the order's payment-client parameters as the text "standby",
//                                    "total_fee" the product's price
//   GetCardForClientService          the card of an order markPaid() marked paid, the same card again
//                                    for a repeated request
//   GetCardForIOSClientService       "cardType" "1": the card of an App Store receipt the receipt
//                                    check accepts, the same card for a repeated receipt (recovery);
//                                    "cardType" "3": one ten-minute card per created order
//   GetTenMinCardForClientService    the daily ten-minute card, once per device per interval, with
//                                    the device's points balance and bound phone (PointsBook)
// Every card is recorded in the card store: a paid card with the minutes its product's
// description names ("300分钟-¥25元") and the days of its "validtime", the free and daily cards
// with ten minutes for a day.
// The fake also holds the shop's signing key and the payment client's result key, and gives
// their halves to the settings ("/payment/shopPrivateKey", "/payment/clientPublicKey",
// "/kits/paymentClient/…") and the store's receipt key with the products' identifiers
// ("/store/receiptKey", "/store/products"; set the products before taking the settings). A card for a "buyPhoneNumber" that already holds a card is credited to that card (password
// null). Scripted replies (answerNext) are sealed like the real ones.
class PaymentServiceFake : public Fake {
public:
    static constexpr const char* kPathPrefix = "/wificp/";
    static constexpr int kDailyIntervalHours = 24;
    // The order's "notify_url": the payment client posts "out_trade_no=...&trade_status=TRADE_SUCCESS"
    // here, which marks the order paid.
    static constexpr const char* kNotifyPath = "/wificp/notify";

    struct Request {
        std::string service;
        std::string json;                   // the decrypted object ("" when it did not decrypt)
        std::vector<std::string> problems;  // empty for a good request
    };
    // Whether an App Store receipt (standard Base64 of the receipt bytes) pays for `productId`.
    using ReceiptCheck = std::function<bool(const std::string& receiptBase64, const std::string& productId)>;

    explicit PaymentServiceFake(const OperatorBooks& books = OperatorBooks(),
                                const std::string& privateKeyFile = defaultPrivateKeyFile());
    ~PaymentServiceFake() override;

    static std::string defaultPrivateKeyFile();

    std::string name() const override;
    void addSettings(DeploymentSettings& settings) const override;
    HttpServer& http();

    // Base64 of the 3DES ciphertext of `json`, as the service answers.
    std::string seal(std::string_view json) const;
    // The next request to `service` is answered with `json` sealed (status 200).
    void answerNext(const std::string& service, std::string json);

    // Products as JSON objects (the members of the product list); cardId is "identifier".
    void setProducts(std::string productsJson);
    // An empty check goes back to the store key's.
    void setReceiptCheck(ReceiptCheck check);
    void markPaid(const std::string& orderId);
    void expireTokens();
    // Gives a daily card again at once.
    void resetDailyCards();
    // Binds a phone to a device in the points book (the daily card's "clientUserphoneNumber").
    void bindPhone(const std::string& cuid, const std::string& phone);

    std::vector<Request> requests() const;
    // Numbers of the cards issued so far, oldest first.
    std::vector<std::string> cardsIssued() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
    HttpServer http_;
};

} // namespace lab
