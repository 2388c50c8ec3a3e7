#pragma once

#include "Fake.h"
#include "HttpServer.h"

namespace lab {

class LabCA;

// The smallest fake: GET "/hello" answered "hello" over HTTP and over HTTPS, to check that the
// lab is up and that the system trusts its CA. Settings under "/lab/hello/http" and
// "/lab/hello/https".
class HelloFake : public Fake {
public:
    explicit HelloFake(const LabCA& ca);

    std::string name() const override;
    void addSettings(DeploymentSettings& settings) const override;

    HttpServer& http();
    HttpServer& https();

private:
    HttpServer http_;
    HttpServer https_;
};

} // namespace lab
