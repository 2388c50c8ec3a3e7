#include "OperatorWebSite.h"

#include "DeploymentSettings.h"
#include "Lab.h"

namespace lab {

OperatorWebSite::OperatorWebSite()
{
    server_.route("GET", kHomePath, [](const RecordedRequest&) {
        return Answer::page("Velantra WiFi", "Velantra热点遍布机场、车站、商场和校园。");
    });
    server_.route("GET", kDownloadPagePath, [](const RecordedRequest&) {
        return Answer::page("Skarvent WiFi", "Skarvent WiFi跨网络，不限流，网速快。下载客户端，一键连上Velantra热点。");
    });
}

std::string OperatorWebSite::name() const
{
    return "operator web site";
}

void OperatorWebSite::addSettings(DeploymentSettings& settings) const
{
    settings.set("/operator/webSite", server_.url(kHomePath));
    settings.set("/share/linkUrl", server_.url(kDownloadPagePath));
    settings.set("/update/downloadPageUrl", server_.url(kDownloadPagePath));
    Lab::describe(settings, "/lab/operatorWebSite", server_);
}

HttpServer& OperatorWebSite::server()
{
    return server_;
}

} // namespace lab
