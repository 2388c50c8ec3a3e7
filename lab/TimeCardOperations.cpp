#include "TimeCardOperations.h"

#include "OwnServiceFake.h"
#include "ServiceParameters.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <map>
#include <mutex>

namespace lab {

struct TimeCardOperations::State {
    explicit State(std::shared_ptr<CardStore> store) : cards(std::move(store)) {}

    std::shared_ptr<CardStore> cards;
    std::mutex mutex;
    std::map<std::string, long long> expiries;
    int issued = 0;
    bool refusing = false;

    std::string movieCard()
    {
        if (refusing)
            return nlohmann::json{{"result", 1}, {"description", "今日免费卡已领完"}}.dump();
        ++issued;
        const CardStore::Card card = cards->issue("CH" + std::to_string(300000000 + issued),
                                                  std::to_string(271800 + issued), kMovieCardMinutes, 1);
        return nlohmann::json{{"result", 0}, {"username", card.number}, {"password", card.password}}.dump();
    }

    std::string life(const std::string& number, const std::string& password) const
    {
        if (const auto set = expiries.find(number); set != expiries.end())
            return nlohmann::json{{"result", 0}, {"expiredate", set->second}}.dump();
        const auto card = cards->find(number);
        if (!card)
            return nlohmann::json{{"result", 2}, {"description", "卡号不存在"}}.dump();
        if (card->password != password)
            return nlohmann::json{{"result", 3}, {"description", "密码错误"}}.dump();
        return nlohmann::json{{"result", 0}, {"expiredate", static_cast<long long>(std::floor(card->expiry * 1000))}}.dump();
    }
};

TimeCardOperations::TimeCardOperations(OwnServiceFake& service, const OperatorBooks& books)
    : state_(std::make_shared<State>(books.cards))
{
    service.handle("temp.card", [state = state_](const OwnServiceFake::Envelope&) {
        std::lock_guard lock(state->mutex);
        return state->movieCard();
    });
    service.handle("card.life", [state = state_](const OwnServiceFake::Envelope& envelope) {
        const auto parameters = ServiceParameters::of(envelope);
        std::lock_guard lock(state->mutex);
        return state->life(ServiceParameters::text(parameters, "cn"), ServiceParameters::text(parameters, "pwd"));
    });
}

void TimeCardOperations::setExpiry(const std::string& card, long long expiryMilliseconds)
{
    std::lock_guard lock(state_->mutex);
    state_->expiries[card] = expiryMilliseconds;
}

void TimeCardOperations::refuse()
{
    std::lock_guard lock(state_->mutex);
    state_->refusing = true;
}

} // namespace lab
