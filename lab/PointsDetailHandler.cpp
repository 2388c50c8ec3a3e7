#include "PointsDetailHandler.h"

#include "OwnServiceFake.h"

#include <nlohmann/json.hpp>

#include <mutex>

namespace lab {

struct PointsDetailHandler::State {
    std::mutex mutex;
    std::vector<Entry> entries;
    std::optional<int> points;
    std::optional<std::string> phone;
};

PointsDetailHandler::PointsDetailHandler(OwnServiceFake& service) : state_(std::make_shared<State>())
{
    service.handle(kOperation, [state = state_](const OwnServiceFake::Envelope& envelope) {
        std::lock_guard lock(state->mutex);
        const auto request = nlohmann::json::parse(envelope.json, nullptr, false);
        const auto parameters = request.is_object() ? request.value("ex", nlohmann::json()) : nlohmann::json();
        if (!parameters.is_object() || (!parameters.contains("p") && !parameters.contains("cuid")))
            return nlohmann::json{{"result", -1}, {"description", "point.detail needs \"p\" or \"cuid\""}}.dump();
        nlohmann::json list = nlohmann::json::array();
        for (const Entry& entry : state->entries)
            list.push_back({{"id", entry.id},
                            {"description", entry.description},
                            {"date", entry.date},
                            {"type", entry.type},
                            {"points", entry.points}});
        nlohmann::json reply{{"result", 0}, {"pdList", list}};
        if (state->points) reply["points"] = *state->points;
        if (state->phone) reply["phone"] = *state->phone;
        return reply.dump();
    });
}

void PointsDetailHandler::setEntries(std::vector<Entry> entries)
{
    std::lock_guard lock(state_->mutex);
    state_->entries = std::move(entries);
}

void PointsDetailHandler::setPoints(int points)
{
    std::lock_guard lock(state_->mutex);
    state_->points = points;
}

void PointsDetailHandler::setPhone(std::string phone)
{
    std::lock_guard lock(state_->mutex);
    state_->phone = std::move(phone);
}

} // namespace lab
