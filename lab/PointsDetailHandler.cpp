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
    int olderEntries = 0;
    std::optional<int> scriptedPoints;
    std::optional<std::string> scriptedPhone;

    std::string reply(const std::string& cuid, const std::string& asked) const
    {
        const std::string phone = points->phoneOf(cuid, asked);
        std::vector<Entry> list = scripted ? entries : points->history(cuid, asked);
        for (int i = 0; !scripted && i < olderEntries; ++i) {
            const bool earned = i % 4 != 3;
            list.push_back({-i, earned ? "每日签到" : "兑换时长卡", "2023-01-01", earned ? PointsBook::kEarned : PointsBook::kSpent,
                            earned ? 5 : 15});
        }
        nlohmann::json reply{{"result", 0}};
        if (!scripted)
            reply["points"] = points->balance(cuid, asked);
        else if (scriptedPoints)
            reply["points"] = *scriptedPoints;
        if (!scripted && !phone.empty())
            reply["phone"] = phone;
        else if (scriptedPhone)
            reply["phone"] = *scriptedPhone;
        // The list is written entry by entry into the reply's text: a history of many entries
        // costs no tree of them.
        std::string text = reply.dump();
        text.pop_back();
        text += ",\"pdList\":[";
        for (std::size_t i = 0; i < list.size(); ++i) {
            const Entry& entry = list[i];
            if (i > 0)
                text += ',';
            text += nlohmann::json{{"id", entry.id},
                                   {"description", entry.description},
                                   {"date", entry.date},
                                   {"type", entry.type},
                                   {"points", entry.points}}
                        .dump();
        }
        text += "]}";
        return text;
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

void PointsDetailHandler::setOlderEntries(int count)
{
    std::lock_guard lock(state_->mutex);
    state_->olderEntries = count;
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
