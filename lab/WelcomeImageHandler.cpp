#include "WelcomeImageHandler.h"

#include "OwnServiceFake.h"
#include "TrackingServer.h"

#include <nlohmann/json.hpp>

#include <mutex>
#include <optional>

namespace lab {

struct WelcomeImageHandler::State {
    std::mutex mutex;
    Advertisement advertisement;
    std::optional<std::string> replyJson;
    int requests = 0;
    std::string lastParameters;

    std::string reply() const
    {
        if (replyJson)
            return *replyJson;
        nlohmann::json tracks = nlohmann::json::array();
        for (const auto& [kind, url] : advertisement.tracks)
            tracks.push_back({{"type", kind}, {"url", url}});
        nlohmann::json body{{"result", kOffered}, {"image", advertisement.image}, {"tracks", tracks}};
        if (!advertisement.page.empty())
            body["imgurl"] = advertisement.page;
        return body.dump();
    }
};

WelcomeImageHandler::WelcomeImageHandler(OwnServiceFake& service, const TrackingServer& tracking)
    : state_(std::make_shared<State>())
{
    state_->advertisement = defaultAdvertisement(tracking);
    service.handle(kOperation, [state = state_](const OwnServiceFake::Envelope& envelope) {
        std::lock_guard lock(state->mutex);
        ++state->requests;
        const auto request = nlohmann::json::parse(envelope.json, nullptr, false);
        const auto parameters = request.is_object() ? request.value("ex", nlohmann::json()) : nlohmann::json();
        state->lastParameters = parameters.dump();
        if (!parameters.is_object() || !parameters.contains("distributor") || !parameters["distributor"].is_string())
            return nlohmann::json{{"result", -1}, {"description", "welcome.image parameters incomplete"}}.dump();
        return state->reply();
    });
}

WelcomeImageHandler::Advertisement WelcomeImageHandler::defaultAdvertisement(const TrackingServer& tracking)
{
    Advertisement advertisement{tracking.imageUrl("welcome", 640, 1136), tracking.pageUrl("welcome"), {}};
    for (const char* kind : {"sm_imp", "um_imp", "sm_clk", "um_clk"})
        advertisement.tracks.emplace_back(kind, tracking.trackUrl(kind));
    return advertisement;
}

void WelcomeImageHandler::setAdvertisement(Advertisement advertisement)
{
    std::lock_guard lock(state_->mutex);
    state_->advertisement = std::move(advertisement);
}

void WelcomeImageHandler::setReplyJson(std::string replyJson)
{
    std::lock_guard lock(state_->mutex);
    state_->replyJson = std::move(replyJson);
}

int WelcomeImageHandler::requestCount() const
{
    std::lock_guard lock(state_->mutex);
    return state_->requests;
}

std::string WelcomeImageHandler::lastParametersJson() const
{
    std::lock_guard lock(state_->mutex);
    return state_->lastParameters;
}

} // namespace lab
