#include "UpdateServiceFake.h"

#include "Lab.h"

#include <nlohmann/json.hpp>

#include <cstdlib>

namespace lab {

UpdateServiceFake::UpdateServiceFake()
{
    http_.route("POST", kPath, [this](const RecordedRequest& request) { return answer(request); });
}

Answer UpdateServiceFake::answer(const RecordedRequest& request) const
{
    const nlohmann::json body = nlohmann::json::parse(request.body, nullptr, false);
    nlohmann::json reply;
    const std::string prefix = "1+";
    if (!body.is_object() || !body.contains("version") || !body["version"].is_string()
        || body["version"].get<std::string>().compare(0, prefix.size(), prefix) != 0) {
        reply = {{"result", 2}, {"description", "bad request"}};
    } else {
        const long version = std::strtol(body["version"].get<std::string>().c_str() + prefix.size(), nullptr, 10);
        std::lock_guard lock(mutex_);
        if (version < latest_)
            reply = {{"result", 1}, {"description", description_}, {"updates", {{"descript", descript_}}}};
        else
            reply = {{"result", 0}, {"description", "当前已是最新版本"}};
    }
    return Answer::make(200, reply.dump(), "application/json; charset=utf-8");
}

std::string UpdateServiceFake::name() const
{
    return "update";
}

void UpdateServiceFake::addSettings(DeploymentSettings& settings) const
{
    Lab::describe(settings, "/update", http_);
}

HttpServer& UpdateServiceFake::http()
{
    return http_;
}

void UpdateServiceFake::setLatest(long version, std::string description, std::string descript)
{
    std::lock_guard lock(mutex_);
    latest_ = version;
    description_ = std::move(description);
    descript_ = std::move(descript);
}

} // namespace lab
