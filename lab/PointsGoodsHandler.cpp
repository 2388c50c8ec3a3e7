#include "PointsGoodsHandler.h"

#include "OwnServiceFake.h"

#include <nlohmann/json.hpp>

#include <cstdio>
#include <mutex>

namespace lab {

struct PointsGoodsHandler::State {
    std::mutex mutex;
    std::vector<Good> goods;
    int balance = 0;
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
            if (good.cardId != cardId) continue;
            if (balance < good.points)
                return nlohmann::json{{"result", 121}, {"description", "您的时长豆不足"}}.dump();
            balance -= good.points;
            char account[16];
            std::snprintf(account, sizeof account, "W188%08zu", issued.size() + 1);
            issued.emplace_back(account, "p" + std::to_string(700000 + issued.size()));
            return nlohmann::json{{"result", kExchanged},
                                  {"account", issued.back().first},
                                  {"password", issued.back().second},
                                  {"points", balance}}
                .dump();
        }
        return nlohmann::json{{"result", 122}, {"description", "该卡品已下架"}}.dump();
    }
};

namespace {

nlohmann::json parametersOf(const OwnServiceFake::Envelope& envelope)
{
    const auto request = nlohmann::json::parse(envelope.json, nullptr, false);
    auto parameters = request.is_object() ? request.value("ex", nlohmann::json()) : nlohmann::json();
    if (!parameters.is_object() || (!parameters.contains("cuid") && !parameters.contains("p")))
        return nlohmann::json();
    return parameters;
}

const std::string kRefused = R"({"result": -1, "description": "needs \"cuid\" or \"p\""})";

} // namespace

PointsGoodsHandler::PointsGoodsHandler(OwnServiceFake& service) : state_(std::make_shared<State>())
{
    service.handle(kGoodsOperation, [state = state_](const OwnServiceFake::Envelope& envelope) {
        std::lock_guard lock(state->mutex);
        return parametersOf(envelope).is_null() ? kRefused : state->goodsReply();
    });
    service.handle(kPayOperation, [state = state_](const OwnServiceFake::Envelope& envelope) {
        std::lock_guard lock(state->mutex);
        const auto parameters = parametersOf(envelope);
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
    std::lock_guard lock(state_->mutex);
    state_->balance = points;
}

int PointsGoodsHandler::balance() const
{
    std::lock_guard lock(state_->mutex);
    return state_->balance;
}

std::vector<std::pair<std::string, std::string>> PointsGoodsHandler::issued() const
{
    std::lock_guard lock(state_->mutex);
    return state_->issued;
}

} // namespace lab
