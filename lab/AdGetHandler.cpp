#include "AdGetHandler.h"

#include "OwnServiceFake.h"
#include "TrackingServer.h"

#include <nlohmann/json.hpp>

#include <mutex>
#include <optional>

namespace lab {

namespace {

bool wellFormed(const nlohmann::json& parameters)
{
    if (!parameters.is_object())
        return false;
    const auto text = [&](const char* key) { return parameters.contains(key) && parameters[key].is_string(); };
    const auto number = [&](const char* key) { return parameters.contains(key) && parameters[key].is_number(); };
    return text("pId") && parameters["pId"] == "1" && text("userId") && text("gps") && text("funcs") &&
           number("scrn_w") && number("scrn_h");
}

} // namespace

struct AdGetHandler::State {
    std::mutex mutex;
    std::vector<Ad> ads;
    std::optional<std::string> replyJson;
    int requests = 0;
    std::string lastParameters;

    std::string reply() const
    {
        if (replyJson)
            return *replyJson;
        nlohmann::json list = nlohmann::json::array();
        for (const Ad& ad : ads) {
            nlohmann::json record{{"type", ad.type}, {"img", ad.image}};
            if (!ad.clickType.empty()) {
                nlohmann::json click{{"type", ad.clickType}, {"content", ad.clickTitle}};
                if (!ad.clickTarget.empty())
                    click["target"] = ad.clickTarget;
                record["clk"] = std::move(click);
            }
            nlohmann::json tracks = nlohmann::json::array();
            for (const auto& [kind, url] : ad.tracks)
                tracks.push_back({{"type", kind}, {"url", url}});
            record["tracks"] = std::move(tracks);
            list.push_back(std::move(record));
        }
        return nlohmann::json{{"result", 0}, {"ads", list}}.dump();
    }
};

AdGetHandler::AdGetHandler(OwnServiceFake& service, const TrackingServer& tracking)
    : state_(std::make_shared<State>())
{
    state_->ads = defaultAds(tracking);
    service.handle(kOperation, [state = state_](const OwnServiceFake::Envelope& envelope) {
        std::lock_guard lock(state->mutex);
        ++state->requests;
        const auto request = nlohmann::json::parse(envelope.json, nullptr, false);
        const auto parameters = request.is_object() ? request.value("ex", nlohmann::json()) : nlohmann::json();
        state->lastParameters = parameters.dump();
        if (!wellFormed(parameters))
            return nlohmann::json{{"result", -1}, {"description", "ad.get parameters incomplete"}}.dump();
        return state->reply();
    });
}

std::vector<AdGetHandler::Ad> AdGetHandler::defaultAds(const TrackingServer& tracking)
{
    const auto tracks = [&tracking] {
        std::vector<std::pair<std::string, std::string>> list;
        for (const char* kind : {"sm_imp", "um_imp", "sm_clk", "um_clk"})
            list.emplace_back(kind, tracking.trackUrl(kind));
        return list;
    };
    return {
        {"banner", tracking.imageUrl("banner_free_zone", 628, 200), "browser",
         tracking.pageUrl("free-zone"), "免费专区", tracks()},
        {"banner", tracking.imageUrl("banner_app", 628, 200), "app", "http://www.example.com/app", "应用推荐",
         tracks()},
        {"splash", tracking.imageUrl("splash", 640, 960), "", "", "", {}},
    };
}

void AdGetHandler::setAds(std::vector<Ad> ads)
{
    std::lock_guard lock(state_->mutex);
    state_->ads = std::move(ads);
}

void AdGetHandler::setReplyJson(std::string replyJson)
{
    std::lock_guard lock(state_->mutex);
    state_->replyJson = std::move(replyJson);
}

int AdGetHandler::requestCount() const
{
    std::lock_guard lock(state_->mutex);
    return state_->requests;
}

std::string AdGetHandler::lastParametersJson() const
{
    std::lock_guard lock(state_->mutex);
    return state_->lastParameters;
}

} // namespace lab
