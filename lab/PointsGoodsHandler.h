#pragma once

#include "OperatorBooks.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace lab {

class OwnServiceFake;

// The own service's points shop: "point.good" answers {"result": 0, "goodList": [...]} with the
// goods added so far; "point.pay" exchanges points of the asking account (the phone "p", else the
// device "cuid" or the phone bound to it; PointsBook) for the one good named in "goods"
// ([{"cardId", "cardCount"}]): with enough points it takes the good's points (a history entry),
// issues a time card of the good's time and validity into the card store and answers
// {"result": 120, "account", "password", "points": the new balance}; otherwise {"result": 121,
// "description": "您的时长豆不足"}; an unknown card {"result": 122, "description": "该卡品已下架"}.
// Requests need "cuid" or "p" ({"result": -1} otherwise). Installed on `service` at construction;
// it stays until the service goes.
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

    explicit PointsGoodsHandler(OwnServiceFake& service, const OperatorBooks& books = OperatorBooks());

    void setGoods(std::vector<Good> goods);
    // Every points account holds `points` (see PointsBook::setEveryBalance).
    void setBalance(int points);
    // The cards issued so far: account and password.
    std::vector<std::pair<std::string, std::string>> issued() const;

private:
    struct State;
    std::shared_ptr<State> state_;
};

} // namespace lab
