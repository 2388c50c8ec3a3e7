#include "DealInfoHandler.h"

#include "OwnServiceFake.h"

#include <nlohmann/json.hpp>

#include <mutex>

namespace lab {

struct DealInfoHandler::State {
    std::mutex mutex;
    std::vector<Deal> deals;
    std::optional<int> sumpoints;
    std::optional<std::string> lastPhone;
};

DealInfoHandler::DealInfoHandler(OwnServiceFake& service) : state_(std::make_shared<State>())
{
    service.handle(kOperation, [state = state_](const OwnServiceFake::Envelope& envelope) {
        std::lock_guard lock(state->mutex);
        const auto request = nlohmann::json::parse(envelope.json, nullptr, false);
        const auto parameters = request.is_object() ? request.value("ex", nlohmann::json()) : nlohmann::json();
        if (!parameters.is_object() || !parameters.contains("userId") || !parameters["userId"].is_string())
            return nlohmann::json{{"result", -1}, {"description", "deal.info needs \"userId\""}}.dump();
        state->lastPhone.reset();
        if (parameters.contains("userPhone") && parameters["userPhone"].is_string())
            state->lastPhone = parameters["userPhone"].get<std::string>();
        nlohmann::json deals = nlohmann::json::array();
        for (const Deal& deal : state->deals)
            deals.push_back({{"amount", deal.amount}, {"date", deal.date}, {"status", deal.status}});
        nlohmann::json reply{{"result", 0}, {"dealinfos", deals}};
        if (state->sumpoints) reply["sumpoints"] = *state->sumpoints;
        return reply.dump();
    });
}

void DealInfoHandler::setDeals(std::vector<Deal> deals)
{
    std::lock_guard lock(state_->mutex);
    state_->deals = std::move(deals);
}

void DealInfoHandler::setSumpoints(int points)
{
    std::lock_guard lock(state_->mutex);
    state_->sumpoints = points;
}

std::optional<std::string> DealInfoHandler::lastPhone() const
{
    std::lock_guard lock(state_->mutex);
    return state_->lastPhone;
}

} // namespace lab
