#include "ExploreContentHandler.h"

#include "ActivityPages.h"
#include "OwnServiceFake.h"
#include "ServiceParameters.h"
#include "TrackingServer.h"

#include <nlohmann/json.hpp>

#include <mutex>

namespace lab {

struct ExploreContentHandler::State {
    explicit State(std::shared_ptr<PointsBook> book) : points(std::move(book)) {}

    std::shared_ptr<PointsBook> points;
    std::mutex mutex;
    std::string tabsJson;
    // Scripted figures; nothing set: the points book's.
    std::optional<std::optional<long long>> sumPoints;
    std::optional<std::optional<std::string>> phone;
    std::optional<std::string> replyJson;
    int requests = 0;
    std::optional<std::string> lastPhone;

    std::string reply(const std::string& cuid) const
    {
        if (replyJson)
            return *replyJson;
        nlohmann::json answer{{"result", 0}, {"tansuoApps", nlohmann::json::parse(tabsJson)}};
        if (!sumPoints)
            answer["sumpoints"] = points->balance(cuid, lastPhone.value_or(""));
        else if (*sumPoints)
            answer["sumpoints"] = **sumPoints;
        const std::string bound = points->boundPhone(cuid);
        if (!phone && !bound.empty())
            answer["phone"] = bound;
        else if (phone && *phone)
            answer["phone"] = **phone;
        return answer.dump();
    }
};

ExploreContentHandler::ExploreContentHandler(OwnServiceFake& service, const TrackingServer& tracking,
                                             const OperatorBooks& books)
    : state_(std::make_shared<State>(books.points))
{
    state_->tabsJson = defaultTabsJson(tracking);
    service.handle(kOperation, [state = state_](const OwnServiceFake::Envelope& envelope) {
        const auto parameters = ServiceParameters::of(envelope);
        std::lock_guard lock(state->mutex);
        ++state->requests;
        if (!parameters.contains("cuid") || !parameters["cuid"].is_string())
            return nlohmann::json{{"result", -1}, {"description", "tan.suo needs \"cuid\""}}.dump();
        state->lastPhone.reset();
        if (parameters.contains("phone") && parameters["phone"].is_string())
            state->lastPhone = parameters["phone"].get<std::string>();
        return state->reply(parameters["cuid"].get<std::string>());
    });
}

std::string ExploreContentHandler::defaultTabsJson(const TrackingServer& tracking, const ActivityPages* pages)
{
    const auto icon = [&](const std::string& name) { return tracking.imageUrl(name, 100, 100); };
    const auto page = [&](const std::string& name) { return tracking.pageUrl(name); };
    const nlohmann::json apps = nlohmann::json::array({
        {{"appId", 1}, {"appName", "积分墙"}, {"appIntro", "下载应用赚时长豆"}, {"iconUrl", icon("wall_1")}},
        {{"appId", "4"}, {"appName", "推荐墙"}, {"appIntro", "看推荐赚时长豆"}, {"iconUrl", icon("wall_4")}},
        {{"appId", 3}, {"appName", "精品墙"}, {"appIntro", "试玩赚时长豆"}, {"iconUrl", icon("wall_3")}},
        {{"appId", 2}, {"appName", "地图导航"}, {"appIntro", "出行必备"}, {"iconUrl", icon("app_2")},
         {"detailUrl", "itms-apps://itunes.example/app/id100000002"}},
    });
    const nlohmann::json surfings = nlohmann::json::array({
        {{"activeType", 0}, {"action", page("surfing_news")}, {"activeName", "新闻"}, {"summary", "每日要闻"},
         {"iconUrl", icon("surfing_news")}},
        {{"activeType", 1}, {"action", "sign.in"}, {"activeName", "签到"}, {"summary", "冲浪页不签到"},
         {"iconUrl", icon("surfing_sign")}},
    });
    const nlohmann::json actives = nlohmann::json::array({
        {{"activeType", 1}, {"action", "sign.in"}, {"activeName", "每日签到"}, {"summary", "签到领时长豆"}},
        {{"activeType", "1"}, {"action", "user.reg"}, {"activeName", "完善资料"}, {"summary", "绑定手机送时长豆"}},
        {{"activeType", 0}, {"action", pages ? pages->lotteryUrl() : page("active_lottery")}, {"activeName", "幸运抽奖"},
         {"summary", "天天抽大奖"}, {"iconUrl", icon("active_lottery")}},
    });
    const nlohmann::json videos = pages ? nlohmann::json{{"tabType", "movies"}, {"tabName", "视讯"}, {"tabUrl", pages->freeZoneUrl()}}
                                        : nlohmann::json{{"tabType", "web"}, {"tabName", "视讯"}, {"tabUrl", page("freezone")}};
    const nlohmann::json tabs = nlohmann::json::array({
        {{"tabType", "actives"}, {"tabName", "活动"}, {"actives", actives}},
        videos,
        {{"tabType", "apps"}, {"tabName", "应用"}, {"apps", apps}},
        {{"tabType", "surfings"}, {"tabName", "冲浪"}, {"surfings", surfings}},
    });
    return tabs.dump();
}

void ExploreContentHandler::setTabsJson(std::string tabsJson)
{
    std::lock_guard lock(state_->mutex);
    state_->tabsJson = std::move(tabsJson);
}

void ExploreContentHandler::setSumPoints(std::optional<long long> points)
{
    std::lock_guard lock(state_->mutex);
    state_->sumPoints = points;
}

void ExploreContentHandler::setPhone(std::optional<std::string> phone)
{
    std::lock_guard lock(state_->mutex);
    state_->phone = std::move(phone);
}

void ExploreContentHandler::setReplyJson(std::string replyJson)
{
    std::lock_guard lock(state_->mutex);
    state_->replyJson = std::move(replyJson);
}

int ExploreContentHandler::requestCount() const
{
    std::lock_guard lock(state_->mutex);
    return state_->requests;
}

std::optional<std::string> ExploreContentHandler::lastPhone() const
{
    std::lock_guard lock(state_->mutex);
    return state_->lastPhone;
}

} // namespace lab
