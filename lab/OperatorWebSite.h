#pragma once

#include "Fake.h"
#include "HttpServer.h"

#include <string>

namespace lab {

// The operator's web site on plain HTTP: GET "/" its home page, GET "/c.html" the client's download
// page, which the share text links to and an update check offers. Settings "/operator/webSite",
// "/share/linkUrl", "/update/downloadPageUrl" and "/lab/operatorWebSite".
class OperatorWebSite : public Fake {
public:
    static constexpr const char* kHomePath = "/";
    static constexpr const char* kDownloadPagePath = "/c.html";

    OperatorWebSite();

    std::string name() const override;
    void addSettings(DeploymentSettings& settings) const override;

    HttpServer& server();

private:
    HttpServer server_;
};

} // namespace lab
