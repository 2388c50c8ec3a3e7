#pragma once

#include "Fake.h"
#include "HttpServer.h"

#include <mutex>
#include <string>

namespace lab {

// The update service: POST "/Update/wifiupdater" with a JSON body whose "version" is "1+N" (N the
// client's bundle version). A client older than the newest version set with setLatest() is
// answered {"result": 1, "description": ..., "updates": {"descript": ...}}, any other
// {"result": 0, "description": "当前已是最新版本"}; a body that is not such JSON {"result": 2, ...}.
// Settings under "/update" (host, port, baseUrl); the download page is the operator's web site's
// (OperatorWebSite).
class UpdateServiceFake : public Fake {
public:
    static constexpr const char* kPath = "/Update/wifiupdater";

    UpdateServiceFake();

    std::string name() const override;
    void addSettings(DeploymentSettings& settings) const override;

    HttpServer& http();
    void setLatest(long version, std::string description, std::string descript);

private:
    Answer answer(const RecordedRequest& request) const;

    mutable std::mutex mutex_;
    long latest_ = 0;
    std::string description_;
    std::string descript_;
    HttpServer http_;
};

} // namespace lab
