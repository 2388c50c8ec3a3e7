#include "PaymentServiceFake.h"

#include "DeploymentSettings.h"
#include "Lab.h"
#include "LabCA.h"
#include "OwnServiceFake.h"
#include "RsaIdentity.h"

#include <nlohmann/json.hpp>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <chrono>
#include <deque>
#include <fstream>
#include <map>
#include <mutex>
#include <regex>
#include <set>
#include <sstream>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

namespace lab {

namespace {

using nlohmann::json;

constexpr int kTokenInvalid = 7006;

RsaIdentity readIdentity(const std::string& keyFile) {
    std::ifstream in(keyFile, std::ios::binary);
    if (!in) throw std::runtime_error("lab: no payment-service key at " + keyFile);
    std::ostringstream text;
    text << in.rdbuf();
    RsaIdentity::Material material;
    material.privateKeyPem = text.str();
    material.privateKeyFile = keyFile;
    return RsaIdentity(std::move(material));
}

std::string randomHex(std::size_t bytes) {
    std::string raw(bytes, '\0');
    RAND_bytes(reinterpret_cast<unsigned char*>(raw.data()), static_cast<int>(bytes));
    static const char* digits = "0123456789ABCDEF";
    std::string hex;
    for (unsigned char c : raw) {
        hex += digits[c >> 4];
        hex += digits[c & 15];
    }
    return hex;
}

std::string base64(std::string_view bytes) {
    std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    const int written = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                        reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
    out.resize(static_cast<std::size_t>(written));
    return out;
}

// The Base64 body of a PEM text: the DER bytes of the key in Base64 on one line.

std::string text(const json& object, const char* key) {
    const auto found = object.find(key);
    return found != object.end() && found->is_string() ? found->get<std::string>() : std::string();
}

// The nine members every request carries, each with its check.
std::vector<std::string> checkCommonMembers(const json& request) {
    std::vector<std::string> problems;
    for (auto it = request.begin(); it != request.end(); ++it)
        if (!it->is_string()) problems.push_back("member \"" + it.key() + "\" is not a string");
    static const std::regex stamp(R"(\d{4}-\d{2}-\d{4}:\d{2}:\d{2}\.\d{3})");
    const std::string sender = text(request, "senderSysID");
    if (sender != "TVRWRSA" && sender != "MHENJMP") problems.push_back("bad senderSysID \"" + sender + "\"");
    if (!std::regex_match(text(request, "timeStamp"), stamp)) problems.push_back("bad timeStamp \"" + text(request, "timeStamp") + "\"");
    if (text(request, "apid") != "ZENTRAVO.IOS") problems.push_back("bad apid");
    if (text(request, "version").empty()) problems.push_back("missing version");
    const std::string client = text(request, "clientid");
    if (client.size() < 2 || client[0] != '@') problems.push_back("bad clientid \"" + client + "\"");
    if (text(request, "osversion").empty()) problems.push_back("missing osversion");
    if (text(request, "manufacturer") != "Apple") problems.push_back("bad manufacturer");
    if (text(request, "model").empty()) problems.push_back("missing model");
    if (text(request, "distributor") != "71") problems.push_back("bad distributor");
    return problems;
}

// The JSON of an App Store receipt (standard Base64 of its text); null when it is none.
json receiptOf(const std::string& receiptBase64) {
    std::string decoded(receiptBase64.size(), '\0');
    const int length = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(decoded.data()),
                                       reinterpret_cast<const unsigned char*>(receiptBase64.data()),
                                       static_cast<int>(receiptBase64.size()));
    if (length < 0) return json();
    decoded.resize(static_cast<std::size_t>(length));
    while (!decoded.empty() && decoded.back() == '\0') decoded.pop_back();
    return json::parse(decoded, nullptr, false);
}

// The minutes and days of a card of `product`: the number before "分钟" in its description and the
// days of its "validtime".
struct CardTime {
    int minutes = 0;
    int days = 0;
};

constexpr CardTime kTenMinuteCard{10, 1};

CardTime cardTimeOf(const json& product) {
    return {std::atoi(text(product, "description").c_str()), CardStore::daysOf(text(product, "validtime"))};
}

// The price of `product` as the payment client asks it ("25.00"): the number after the "-" of its
// description.
std::string priceOf(const json& product) {
    const std::string description = text(product, "description");
    const std::size_t dash = description.find('-');
    const std::size_t digits = dash == std::string::npos ? dash : description.find_first_of("0123456789", dash);
    char price[32];
    std::snprintf(price, sizeof price, "%.2f", digits == std::string::npos ? 0.0 : std::atof(description.c_str() + digits));
    return price;
}

}  // namespace

struct PaymentServiceFake::Impl {
    struct Card {
        std::string number;
        std::string password;
    };
    struct Order {
        std::string phone;
        std::string productId;
        bool paid = false;
        bool freeCardGiven = false;
        std::optional<Card> card;
    };

    Impl(const OperatorBooks& books, const std::string& keyFile)
        : cards(books.cards),
          points(books.points),
          identity(readIdentity(keyFile)),
          shopKey(LabCA::shared().issueRsaIdentity("payment shop", 1024)),
          clientKey(LabCA::shared().issueRsaIdentity("payment client", 1024)),
          storeKey(LabCA::shared().issueRsaIdentity("store receipts", 1024)),
          key(randomHex(12)),
          iv(randomHex(8)) {}

    std::string seal(std::string_view plain) const {
        unsigned char ivBytes[8];
        for (int i = 0; i < 8; ++i) ivBytes[i] = static_cast<unsigned char>(std::stoi(iv.substr(2 * i, 2), nullptr, 16));
        std::unique_ptr<EVP_CIPHER_CTX, void (*)(EVP_CIPHER_CTX*)> context(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
        EVP_EncryptInit_ex(context.get(), EVP_des_ede3_cbc(), nullptr, reinterpret_cast<const unsigned char*>(key.data()), ivBytes);
        std::string out(plain.size() + 16, '\0');
        int written = 0;
        int last = 0;
        EVP_EncryptUpdate(context.get(), reinterpret_cast<unsigned char*>(out.data()), &written,
                          reinterpret_cast<const unsigned char*>(plain.data()), static_cast<int>(plain.size()));
        EVP_EncryptFinal_ex(context.get(), reinterpret_cast<unsigned char*>(out.data()) + written, &last);
        out.resize(static_cast<std::size_t>(written + last));
        return base64(out);
    }

    // A store receipt (standard Base64 of its JSON text) whose signature holds under the store key
    // and which names `productId` (any product when the order is unknown).
    bool storeReceiptPays(const std::string& receiptBase64, const std::string& productId) const {
        const json receipt = receiptOf(receiptBase64);
        if (!receipt.is_object()) return false;
        const std::string product = lab::text(receipt, "product");
        const std::string signedText = product + "|" + lab::text(receipt, "transaction") + "|" + lab::text(receipt, "purchaseDate");
        std::string signature(lab::text(receipt, "signature").size(), '\0');
        const std::string signatureBase64 = lab::text(receipt, "signature");
        const int length = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(signature.data()),
                                           reinterpret_cast<const unsigned char*>(signatureBase64.data()),
                                           static_cast<int>(signatureBase64.size()));
        if (length < 0) return false;
        signature.resize(static_cast<std::size_t>(length) - std::count(signatureBase64.begin(), signatureBase64.end(), '='));
        return storeKey.verifySha1(signedText, signature) && (productId.empty() || productId == product);
    }

    Answer sealed(const json& reply) const { return Answer::make(200, seal(reply.dump()), "text/plain"); }

    Request open(const std::string& service, const std::string& body) const {
        Request request{service, "", {}};
        const std::size_t block = static_cast<std::size_t>(identity.blockSize());
        if (body.empty() || body.size() % block != 0) {
            request.problems.push_back("body of " + std::to_string(body.size()) + " bytes is not whole RSA blocks");
            return request;
        }
        std::string plain;
        for (std::size_t offset = 0; offset < body.size(); offset += block) {
            const auto chunk = identity.decrypt(std::string_view(body).substr(offset, block));
            if (!chunk) {
                request.problems.push_back("block at " + std::to_string(offset) + " does not decipher");
                return request;
            }
            plain += *chunk;
        }
        request.json = plain;
        const json parsed = json::parse(plain, nullptr, false);
        if (!parsed.is_object()) {
            request.problems.push_back("not a JSON object");
            return request;
        }
        request.problems = checkCommonMembers(parsed);
        return request;
    }

    // The product of `productId`; an empty object when it is not on sale.
    json product(const std::string& productId) const {
        for (const json& candidate : products)
            if (text(candidate, "identifier") == productId) return candidate;
        return json::object();
    }

    // A new card of `time` in the card store, or, for a "buyPhoneNumber" that already holds a
    // card, that card topped up.
    Card newCard(const std::string& buyPhone, CardTime time, bool* credited) {
        *credited = false;
        if (!buyPhone.empty()) {
            const auto held = phoneCards.find(buyPhone);
            if (held != phoneCards.end()) {
                *credited = cards->topUp(held->second.number, time.minutes, time.days);
                if (*credited) return held->second;
            }
        }
        ++cardCount;
        Card card{"CH" + std::to_string(200000000 + cardCount), std::to_string(314000 + cardCount * 7)};
        cards->issue(card.number, card.password, time.minutes, time.days);
        issued.push_back(card.number);
        if (!buyPhone.empty()) phoneCards[buyPhone] = card;
        return card;
    }

    static json cardReply(const Card& card, bool credited) {
        return json{{"result", 200},
                    {"errorDescription", ""},
                    {"cardNumber", card.number},
                    {"password", credited ? json(nullptr) : json(card.password)}};
    }

    bool validToken(const json& request) const { return tokens.count(text(request, "token")) != 0; }

    Answer serve(const std::string& service, const json& request) {
        if (service == "AuthenService") {
            const std::string token = "tok-" + randomHex(8);
            tokens.insert(token);
            return sealed({{"result", 200}, {"token", token}});
        }
        if (service == "GetCardsForTivoroIOSService") {
            const std::string token = "tok-" + randomHex(8);
            tokens.insert(token);
            return sealed({{"token", token}, {"productIdentifier", products}});
        }
        if (service == "CreateOrderNumberForIOSService") {
            if (!validToken(request)) return sealed({{"result", kTokenInvalid}, {"message", "Token无效！"}});
            const std::string productId = text(request, "cardId");
            bool known = false;
            for (const json& product : products) known = known || text(product, "identifier") == productId;
            if (!known) return sealed({{"result", 3001}});
            const std::string orderId = "OD" + std::to_string(1000 + orders.size() + 1);
            orders[orderId] = Order{text(request, "phoneNumber"), productId, false, false, std::nullopt};
            return sealed({{"result", 200}, {"message", ""}, {"orderID", orderId}});
        }
        if (service == "SignForIOSService") {
            const auto order = orders.find(text(request, "orderID"));
            if (order == orders.end() || !validToken(request)) return sealed({{"result", -1}});
            const json standby{{"partner", "2088000000000001"},
                               {"seller", "pay@zentravo.example"},
                               {"out_trade_no", order->first},
                               {"subject", order->second.productId},
                               {"body", "SkarventWiFi时长卡"},
                               {"total_fee", priceOf(product(order->second.productId))},
                               {"notify_url", notifyUrl}};
            return sealed({{"result", 200}, {"productIdentifier", order->second.productId}, {"standby", standby.dump()}});
        }
        if (service == "GetCardForClientService") {
            if (!validToken(request)) return sealed({{"result", kTokenInvalid}, {"errorDescription", "Token无效！"}});
            const auto order = orders.find(text(request, "transactionId"));
            if (order == orders.end() || !order->second.paid)
                return sealed({{"result", 404}, {"errorDescription", "订单未支付"}});
            bool credited = false;
            if (!order->second.card)
                order->second.card = newCard(text(request, "buyPhoneNumber"), cardTimeOf(product(order->second.productId)), &credited);
            return sealed(cardReply(*order->second.card, credited));
        }
        if (service == "GetCardForIOSClientService") {
            if (!validToken(request)) return sealed({{"result", kTokenInvalid}, {"errorDescription", "Token无效！"}});
            if (text(request, "cardType") == "3") {
                const auto order = orders.find(text(request, "orderid"));
                if (order == orders.end() || order->second.freeCardGiven)
                    return sealed({{"result", 405}, {"errorDescription", "该订单已领取过十分钟卡"}});
                order->second.freeCardGiven = true;
                bool credited = false;
                return sealed(cardReply(newCard("", kTenMinuteCard, &credited), false));
            }
            const std::string receipt = text(request, "receipt-data");
            const auto order = orders.find(text(request, "orderID"));
            const std::string productId = order != orders.end() ? order->second.productId : std::string();
            if (!(receiptCheck ? receiptCheck(receipt, productId) : storeReceiptPays(receipt, productId)))
                return sealed({{"result", 410}, {"errorDescription", "收据无效"}});
            const auto known = receiptCards.find(receipt);
            if (known != receiptCards.end()) return sealed(cardReply(known->second, false));
            bool credited = false;
            const std::string paidProduct = productId.empty() ? text(receiptOf(receipt), "product") : productId;
            const Card card = newCard(text(request, "buyPhoneNumber"), cardTimeOf(product(paidProduct)), &credited);
            receiptCards[receipt] = card;
            return sealed(cardReply(card, credited));
        }
        if (service == "GetTenMinCardForClientService") {
            const std::string cuid = text(request, "cuid");
            json reply{{"currentpoints", points->balance(cuid, "")},
                       {"clientUserphoneNumber", points->boundPhone(cuid)},
                       {"intervalTime", kDailyIntervalHours},
                       {"result", 200}};
            const auto now = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
            if (cuid.empty() || dailyGiven.count(cuid) != 0) {
                reply.update({{"cardNumber", ""}, {"password", ""}, {"standby", "今天已赠送，明天再来吧！"}, {"getCardTs", 0}});
                return sealed(reply);
            }
            dailyGiven.insert(cuid);
            bool credited = false;
            const Card card = newCard("", kTenMinuteCard, &credited);
            reply.update({{"cardNumber", card.number},
                          {"password", card.password},
                          {"standby", "已为您领取今日免费时长卡，帐号" + card.number},
                          {"getCardTs", now}});
            return sealed(reply);
        }
        return Answer::make(404, "unknown payment service " + service);
    }

    Answer answer(const RecordedRequest& recorded) {
        const std::string service = recorded.path.substr(std::string(kPathPrefix).size());
        Request request = open(service, recorded.body);
        std::lock_guard lock(mutex);
        requests.push_back(request);
        if (!request.problems.empty()) {
            std::string problems;
            for (const std::string& problem : request.problems) problems += problem + "\n";
            return Answer::make(400, problems);
        }
        auto scripted = scriptedReplies.find(service);
        if (scripted != scriptedReplies.end() && !scripted->second.empty()) {
            const std::string reply = scripted->second.front();
            scripted->second.pop_front();
            return Answer::make(200, seal(reply), "text/plain");
        }
        return serve(service, json::parse(request.json));
    }

    std::shared_ptr<CardStore> cards;
    std::shared_ptr<PointsBook> points;
    RsaIdentity identity;
    RsaIdentity shopKey;
    RsaIdentity clientKey;
    RsaIdentity storeKey;
    std::string notifyUrl;
    const std::string key;  // 24 ASCII characters
    const std::string iv;   // 16 hex digits
    mutable std::mutex mutex;
    std::vector<Request> requests;
    std::map<std::string, std::deque<std::string>> scriptedReplies;
    // The cards on sale until setProducts().
    json products = json::parse(R"([
        {"description": "60分钟-¥6元", "identifier": "com.tivoro.card60", "cardtype": 6, "validtime": "30天",
         "imageurl": "", "monthSoldCount": 128},
        {"description": "300分钟-¥25元", "identifier": "com.tivoro.card300", "cardtype": 25, "validtime": "90天",
         "imageurl": "", "monthSoldCount": 64}])");
    // Empty: the store key's check.
    ReceiptCheck receiptCheck;
    std::set<std::string> tokens;
    std::map<std::string, Order> orders;
    std::map<std::string, Card> receiptCards;
    std::map<std::string, Card> phoneCards;
    std::set<std::string> dailyGiven;
    std::vector<std::string> issued;
    int cardCount = 0;
};

std::string PaymentServiceFake::defaultPrivateKeyFile() { return OwnServiceFake::defaultPrivateKeyFile(); }

PaymentServiceFake::PaymentServiceFake(const OperatorBooks& books, const std::string& privateKeyFile)
    : impl_(std::make_unique<Impl>(books, privateKeyFile)) {
    for (const char* service : {"AuthenService", "GetCardsForTivoroIOSService", "CreateOrderNumberForIOSService",
                                "SignForIOSService", "GetCardForClientService", "GetCardForIOSClientService",
                                "GetTenMinCardForClientService"})
        http_.route("POST", std::string(kPathPrefix) + service, [this](const RecordedRequest& request) { return impl_->answer(request); });
    http_.route("POST", kNotifyPath, [this](const RecordedRequest& request) {
        const std::string body = request.body;
        const std::string mark = "out_trade_no=";
        const std::size_t at = body.find(mark);
        if (at == std::string::npos || body.find("trade_status=TRADE_SUCCESS") == std::string::npos)
            return Answer::make(400, "fail");
        const std::size_t end = body.find('&', at);
        markPaid(body.substr(at + mark.size(), end == std::string::npos ? std::string::npos : end - at - mark.size()));
        return Answer::make(200, "success");
    });
    impl_->notifyUrl = http_.baseUrl() + kNotifyPath;
}

PaymentServiceFake::~PaymentServiceFake() { http_.stop(); }

std::string PaymentServiceFake::name() const { return "paymentService"; }

void PaymentServiceFake::addSettings(DeploymentSettings& settings) const {
    Lab::describe(settings, "/payment", http_);
    settings.set("/payment/tripleDESKey", impl_->key);
    settings.set("/payment/tripleDESIV", impl_->iv);
    settings.set("/payment/shopPrivateKey", impl_->shopKey.privateKeyBase64());
    settings.set("/payment/clientPublicKey", impl_->clientKey.publicKeyBase64());
    settings.set("/kits/paymentClient/installed", true);
    settings.set("/kits/paymentClient/resultKey", impl_->clientKey.privateKeyBase64());
    settings.set("/kits/paymentClient/shopPublicKey", impl_->shopKey.publicKeyBase64());
    settings.set("/kits/paymentClient/storePage", "itms-apps://apps.example/payment-client");
    settings.set("/store/receiptKey", impl_->storeKey.privateKeyBase64());
    std::vector<std::string> products;
    {
        std::lock_guard lock(impl_->mutex);
        for (const nlohmann::json& product : impl_->products) products.push_back(text(product, "identifier"));
    }
    settings.set("/store/products", products);
}

HttpServer& PaymentServiceFake::http() { return http_; }

std::string PaymentServiceFake::seal(std::string_view json) const { return impl_->seal(json); }

void PaymentServiceFake::answerNext(const std::string& service, std::string json) {
    std::lock_guard lock(impl_->mutex);
    impl_->scriptedReplies[service].push_back(std::move(json));
}

void PaymentServiceFake::setProducts(std::string productsJson) {
    std::lock_guard lock(impl_->mutex);
    impl_->products = nlohmann::json::parse(productsJson);
}

void PaymentServiceFake::setReceiptCheck(ReceiptCheck check) {
    std::lock_guard lock(impl_->mutex);
    impl_->receiptCheck = std::move(check);
}

void PaymentServiceFake::markPaid(const std::string& orderId) {
    std::lock_guard lock(impl_->mutex);
    impl_->orders[orderId].paid = true;
}

void PaymentServiceFake::expireTokens() {
    std::lock_guard lock(impl_->mutex);
    impl_->tokens.clear();
}

void PaymentServiceFake::resetDailyCards() {
    std::lock_guard lock(impl_->mutex);
    impl_->dailyGiven.clear();
}

void PaymentServiceFake::bindPhone(const std::string& cuid, const std::string& phone) {
    impl_->points->bind(cuid, phone);
}

std::vector<PaymentServiceFake::Request> PaymentServiceFake::requests() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->requests;
}

std::vector<std::string> PaymentServiceFake::cardsIssued() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->issued;
}

} // namespace lab
