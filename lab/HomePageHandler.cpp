#include "HomePageHandler.h"

#include "OwnServiceFake.h"
#include "TrackingServer.h"

#include <nlohmann/json.hpp>

#include <mutex>

namespace lab {

struct HomePageHandler::State {
    std::mutex mutex;
    std::vector<Item> items;
    std::optional<int> counts;
    std::optional<std::string> replyJson;
    int requests = 0;
    std::optional<std::string> lastPhone;

    std::string reply() const
    {
        if (replyJson)
            return *replyJson;
        nlohmann::json homes = nlohmann::json::array();
        for (const Item& item : items) {
            nlohmann::json home{{"homeType", item.type},     {"homeTitle", item.title},
                                {"homeSummary", item.summary}, {"homeIcon", item.icon},
                                {"homeTitleColor", item.titleColor}};
            if (!item.webUrl.empty())
                home["weburl"] = item.webUrl;
            home["appmall"] = item.appId ? nlohmann::json{{"appId", *item.appId}} : nlohmann::json();
            homes.push_back(std::move(home));
        }
        const int announced = counts.value_or(static_cast<int>(items.size()));
        return nlohmann::json{{"result", 0}, {"counts", announced}, {"homes", homes}}.dump();
    }
};

HomePageHandler::HomePageHandler(OwnServiceFake& service, const TrackingServer& images)
    : state_(std::make_shared<State>())
{
    state_->items = defaultItems(images);
    service.handle(kOperation, [state = state_](const OwnServiceFake::Envelope& envelope) {
        std::lock_guard lock(state->mutex);
        ++state->requests;
        const auto request = nlohmann::json::parse(envelope.json, nullptr, false);
        const auto parameters = request.is_object() ? request.value("ex", nlohmann::json()) : nlohmann::json();
        if (!parameters.is_object() || !parameters.contains("cuid") || !parameters["cuid"].is_string())
            return nlohmann::json{{"result", -1}, {"description", "home.page needs \"cuid\""}}.dump();
        state->lastPhone.reset();
        if (parameters.contains("phone") && parameters["phone"].is_string())
            state->lastPhone = parameters["phone"].get<std::string>();
        return state->reply();
    });
}

std::vector<HomePageHandler::Item> HomePageHandler::defaultItems(const TrackingServer& images)
{
    return {
        {"homeNotice", "公告", "看新鲜", images.imageUrl("home_notice", 70, 70), "#7CBC44", {}, std::nullopt},
        {"homeBuy", "时长购买", "快速购", images.imageUrl("home_buy", 70, 70), "#333333", {}, std::nullopt},
        {"homeSong", "免费帐号", "免费送", images.imageUrl("home_song", 70, 70), "#333333", {}, std::nullopt},
        {"homeApp", "免费赚豆", "换时长", images.imageUrl("home_wall", 70, 70), "#E0662E", {}, 1},
    };
}

void HomePageHandler::setItems(std::vector<Item> items)
{
    std::lock_guard lock(state_->mutex);
    state_->items = std::move(items);
}

void HomePageHandler::setCounts(int counts)
{
    std::lock_guard lock(state_->mutex);
    state_->counts = counts;
}

void HomePageHandler::setReplyJson(std::string replyJson)
{
    std::lock_guard lock(state_->mutex);
    state_->replyJson = std::move(replyJson);
}

int HomePageHandler::requestCount() const
{
    std::lock_guard lock(state_->mutex);
    return state_->requests;
}

std::optional<std::string> HomePageHandler::lastPhone() const
{
    std::lock_guard lock(state_->mutex);
    return state_->lastPhone;
}

} // namespace lab
