#include "TimeCardOperations.h"

#include "OwnServiceFake.h"

#include <nlohmann/json.hpp>

#include <map>
#include <mutex>

namespace lab {

namespace {

nlohmann::json parametersOf(const OwnServiceFake::Envelope& envelope) {
    const auto request = nlohmann::json::parse(envelope.json, nullptr, false);
    const auto parameters = request.is_object() ? request.value("ex", nlohmann::json::object()) : nlohmann::json::object();
    return parameters.is_object() ? parameters : nlohmann::json::object();
}

}  // namespace

struct TimeCardOperations::State {
    std::mutex mutex;
    std::map<std::string, long long> expiries;
    int cards = 0;
    bool refusing = false;
};

TimeCardOperations::TimeCardOperations(OwnServiceFake& service) : state_(std::make_shared<State>()) {
    service.handle("temp.card", [state = state_](const OwnServiceFake::Envelope&) {
        std::lock_guard lock(state->mutex);
        if (state->refusing) return nlohmann::json{{"result", 1}, {"description", "今日免费卡已领完"}}.dump();
        ++state->cards;
        return nlohmann::json{{"result", 0},
                              {"username", "CH" + std::to_string(300000000 + state->cards)},
                              {"password", std::to_string(271800 + state->cards)}}
            .dump();
    });
    service.handle("card.life", [state = state_](const OwnServiceFake::Envelope& envelope) {
        const auto parameters = parametersOf(envelope);
        const std::string card = parameters.value("cn", "");
        std::lock_guard lock(state->mutex);
        const auto known = state->expiries.find(card);
        if (known == state->expiries.end()) return nlohmann::json{{"result", 2}, {"description", "卡号不存在"}}.dump();
        return nlohmann::json{{"result", 0}, {"expiredate", known->second}}.dump();
    });
}

void TimeCardOperations::setExpiry(const std::string& card, long long expiryMilliseconds) {
    std::lock_guard lock(state_->mutex);
    state_->expiries[card] = expiryMilliseconds;
}

void TimeCardOperations::refuse() {
    std::lock_guard lock(state_->mutex);
    state_->refusing = true;
}

} // namespace lab
