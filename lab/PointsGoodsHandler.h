#pragma once

#include <memory>
#include <string>
#include <vector>

namespace lab {

class OwnServiceFake;

// The own service's points shop: "point.good" answers {"result": 0, "goodList": [...]} with the
// goods added so far; "point.pay" exchanges the balance for the one good named in "goods"
// ([{"cardId", "cardCount"}]): with enough points it issues a new time card and answers
// {"result": 120, "account", "password", "points": the new balance}; otherwise {"result": 121,
// "description": "您的时长豆不足"}; an unknown card {"result": 122, "description": "该卡品已下架"}.
// Requests need "cuid" or "p" ({"result": -1} otherwise). The balance is one figure, whoever asks.
// Installed on `service` at construction; it stays until the service goes.
class PointsGoodsHandler {
public:
    static constexpr const char* kGoodsOperation = "point.good";
    static constexpr const char* kPayOperation = "point.pay";
    static constexpr int kExchanged = 120;

    struct Good {
        std::string cardId;
        std::string img;  // picture address
        int useTime = 0;  // minutes
        std::string validTime;
        int rechargeCount = 0;
        int points = 0;
    };

    explicit PointsGoodsHandler(OwnServiceFake& service);

    void setGoods(std::vector<Good> goods);
    void setBalance(int points);
    int balance() const;
    // The cards issued so far: account and password.
    std::vector<std::pair<std::string, std::string>> issued() const;

private:
    struct State;
    std::shared_ptr<State> state_;
};

} // namespace lab
