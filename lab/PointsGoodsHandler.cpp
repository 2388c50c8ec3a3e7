#include "PointsGoodsHandler.h"

#include "OwnServiceFake.h"
#include "ServiceParameters.h"

#include <nlohmann/json.hpp>

#include <cstdio>
#include <mutex>

namespace lab {

struct PointsGoodsHandler::State {
    explicit State(const OperatorBooks& books) : points(books.points), cards(books.cards) {}

    std::shared_ptr<PointsBook> points;
    std::shared_ptr<CardStore> cards;
    std::mutex mutex;
    std::vector<Good> goods;
    std::vector<std::pair<std::string, std::string>> issued;

    std::string goodsReply() const
    {
        nlohmann::json list = nlohmann::json::array();
        for (const Good& good : goods)
            list.push_back({{"cardId", good.cardId},
                            {"img", good.img},
                            {"useTime", good.useTime},
                            {"validTime", good.validTime},
                            {"rechargeCount", good.rechargeCount},
                            {"points", good.points}});
        return nlohmann::json{{"result", 0}, {"goodList", list}}.dump();
    }

    std::string pay(const nlohmann::json& parameters)
    {
        const auto wanted = parameters.value("goods", nlohmann::json());
        if (!wanted.is_array() || wanted.size() != 1 || !wanted[0].is_object())
            return nlohmann::json{{"result", -1}, {"description", "point.pay needs one good"}}.dump();
        const std::string cardId = wanted[0].value("cardId", std::string());
        for (const Good& good : goods) {
            if (good.cardId != cardId)
                continue;
            const std::string cuid = ServiceParameters::text(parameters, "cuid");
            const std::string phone = ServiceParameters::text(parameters, "p");
            const auto balance = points->debit(cuid, phone, good.points, "兑换" + std::to_string(good.useTime) + "分钟时长卡");
            if (!balance)
                return nlohmann::json{{"result", 121}, {"description", "您的时长豆不足"}}.dump();
            char account[16];
            std::snprintf(account, sizeof account, "W188%08zu", issued.size() + 1);
            issued.emplace_back(account, "p" + std::to_string(700000 + issued.size()));
            cards->issue(issued.back().first, issued.back().second, good.useTime, CardStore::daysOf(good.validTime));
            return nlohmann::json{{"result", kExchanged},
                                  {"account", issued.back().first},
                                  {"password", issued.back().second},
                                  {"points", *balance}}
                .dump();
        }
        return nlohmann::json{{"result", 122}, {"description", "该卡品已下架"}}.dump();
    }
};

namespace {

// The envelope's parameters when they name the account ("cuid" or "p"); null otherwise.
nlohmann::json accountParameters(const OwnServiceFake::Envelope& envelope)
{
    nlohmann::json parameters = ServiceParameters::of(envelope);
    return parameters.contains("cuid") || parameters.contains("p") ? parameters : nlohmann::json();
}

const std::string kRefused = R"({"result": -1, "description": "needs \"cuid\" or \"p\""})";

} // namespace

PointsGoodsHandler::PointsGoodsHandler(OwnServiceFake& service, const OperatorBooks& books)
    : state_(std::make_shared<State>(books))
{
    service.handle(kGoodsOperation, [state = state_](const OwnServiceFake::Envelope& envelope) {
        std::lock_guard lock(state->mutex);
        return accountParameters(envelope).is_null() ? kRefused : state->goodsReply();
    });
    service.handle(kPayOperation, [state = state_](const OwnServiceFake::Envelope& envelope) {
        std::lock_guard lock(state->mutex);
        const auto parameters = accountParameters(envelope);
        return parameters.is_null() ? kRefused : state->pay(parameters);
    });
}

void PointsGoodsHandler::setGoods(std::vector<Good> goods)
{
    std::lock_guard lock(state_->mutex);
    state_->goods = std::move(goods);
}

void PointsGoodsHandler::setBalance(int points)
{
    state_->points->setEveryBalance(points);
}

std::vector<std::pair<std::string, std::string>> PointsGoodsHandler::issued() const
{
    std::lock_guard lock(state_->mutex);
    return state_->issued;
}

} // namespace lab
