#include "StatisticsServiceFake.h"

#include "Lab.h"
#include "LabCA.h"

#include <nlohmann/json.hpp>

namespace lab {

StatisticsServiceFake::StatisticsServiceFake(const LabCA& ca)
    : operator_(ca.validLeaf())
{
    client_.route("GET", kClientPath, [this](const RecordedRequest&) { return clientAnswer(); });
    operator_.route("POST", kOperatorPath, [](const RecordedRequest&) {
        return Answer::make(200, R"({"result":0})", "application/json; charset=utf-8");
    });
}

Answer StatisticsServiceFake::clientAnswer() const
{
    nlohmann::json reply = {{"result", 0}};
    std::lock_guard lock(mutex_);
    if (announced_) {
        reply["hVersion"] = announced_->first;
        reply["hDownloadUrl"] = announced_->second;
    }
    return Answer::make(200, reply.dump(), "application/json; charset=utf-8");
}

std::string StatisticsServiceFake::name() const
{
    return "statistics";
}

void StatisticsServiceFake::addSettings(DeploymentSettings& settings) const
{
    Lab::describe(settings, "/statistics/client", client_);
    Lab::describe(settings, "/statistics/operator", operator_);
}

HttpServer& StatisticsServiceFake::client()
{
    return client_;
}

HttpServer& StatisticsServiceFake::operatorService()
{
    return operator_;
}

void StatisticsServiceFake::announceRealmMap(double version, std::string url)
{
    std::lock_guard lock(mutex_);
    announced_ = std::make_pair(version, std::move(url));
}

} // namespace lab
