#pragma once

#include "Fake.h"
#include "HttpServer.h"

#include <mutex>
#include <string>

namespace lab {

// Serves a realm map "pmap.xml" for download at mapUrl(), whole (200) or, for a "Range: bytes=N-"
// request, from byte N on (206 with Content-Range; 416 past the end), so that a client can resume.
// The map starts as a small two-province document. Settings under "/lab/realmMap".
class RealmMapServiceFake : public Fake {
public:
    static constexpr const char* kPath = "/download/pmap.xml";

    RealmMapServiceFake();

    std::string name() const override;
    void addSettings(DeploymentSettings& settings) const override;

    HttpServer& http();
    std::string mapUrl() const;
    void setMap(std::string document);
    std::string map() const;

private:
    Answer answer(const RecordedRequest& request) const;

    mutable std::mutex mutex_;
    std::string map_;
    HttpServer http_;
};

} // namespace lab
