#pragma once

#include "Fake.h"
#include "HttpServer.h"

#include <mutex>
#include <optional>
#include <string>

namespace lab {

class LabCA;

// The two usage-statistics services, recording every report for assertions: the maker's client
// statistics (HTTP GET "/wlanapi/client?method=info&...", answered {"result": 0} plus "hVersion" and
// "hDownloadUrl" once announceRealmMap() named a map) and the operator's statistics (HTTPS POST
// "/PostStatistics.ashx" with a JSON body, answered {"result": 0}). Settings under
// "/statistics/client" and "/statistics/operator".
class StatisticsServiceFake : public Fake {
public:
    static constexpr const char* kClientPath = "/wlanapi/client";
    static constexpr const char* kOperatorPath = "/PostStatistics.ashx";

    explicit StatisticsServiceFake(const LabCA& ca);

    std::string name() const override;
    void addSettings(DeploymentSettings& settings) const override;

    HttpServer& client();
    HttpServer& operatorService();
    void announceRealmMap(double version, std::string url);

private:
    Answer clientAnswer() const;

    mutable std::mutex mutex_;
    std::optional<std::pair<double, std::string>> announced_;
    HttpServer client_;
    HttpServer operator_;
};

} // namespace lab
