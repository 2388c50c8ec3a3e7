#include "PointsDetailHandler.h"

#include "OwnServiceFake.h"
#include "ServiceParameters.h"

#include <nlohmann/json.hpp>

#include <mutex>

namespace lab {

struct PointsDetailHandler::State {
    explicit State(std::shared_ptr<PointsBook> book) : points(std::move(book)) {}

    std::shared_ptr<PointsBook> points;
    std::mutex mutex;
    bool scripted = false;
    std::vector<Entry> entries;
    std::optional<int> scriptedPoints;
    std::optional<std::string> scriptedPhone;

    std::string reply(const std::string& cuid, const std::string& asked) const
    {
        const std::string phone = points->phoneOf(cuid, asked);
        const std::vector<Entry> list = scripted ? entries : points->history(cuid, asked);
        nlohmann::json items = nlohmann::json::array();
        for (const Entry& entry : list)
            items.push_back({{"id", entry.id},
                             {"description", entry.description},
                             {"date", entry.date},
                             {"type", entry.type},
                             {"points", entry.points}});
        nlohmann::json reply{{"result", 0}, {"pdList", items}};
        if (!scripted)
            reply["points"] = points->balance(cuid, asked);
        else if (scriptedPoints)
            reply["points"] = *scriptedPoints;
        if (!scripted && !phone.empty())
            reply["phone"] = phone;
        else if (scriptedPhone)
            reply["phone"] = *scriptedPhone;
        return reply.dump();
    }
};

PointsDetailHandler::PointsDetailHandler(OwnServiceFake& service, const OperatorBooks& books)
    : state_(std::make_shared<State>(books.points))
{
    service.handle(kOperation, [state = state_](const OwnServiceFake::Envelope& envelope) {
        const auto parameters = ServiceParameters::of(envelope);
        std::lock_guard lock(state->mutex);
        if (!parameters.contains("p") && !parameters.contains("cuid"))
            return nlohmann::json{{"result", -1}, {"description", "point.detail needs \"p\" or \"cuid\""}}.dump();
        return state->reply(ServiceParameters::text(parameters, "cuid"), ServiceParameters::text(parameters, "p"));
    });
}

void PointsDetailHandler::setEntries(std::vector<Entry> entries)
{
    std::lock_guard lock(state_->mutex);
    state_->scripted = true;
    state_->entries = std::move(entries);
}

void PointsDetailHandler::setPoints(int points)
{
    std::lock_guard lock(state_->mutex);
    state_->scripted = true;
    state_->scriptedPoints = points;
}

void PointsDetailHandler::setPhone(std::string phone)
{
    std::lock_guard lock(state_->mutex);
    state_->scripted = true;
    state_->scriptedPhone = std::move(phone);
}

} // namespace lab
