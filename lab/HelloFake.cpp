#include "HelloFake.h"

#include "Lab.h"
#include "LabCA.h"

namespace lab {

HelloFake::HelloFake(const LabCA& ca)
    : https_(ca.validLeaf())
{
    const auto hello = [](const RecordedRequest&) { return Answer::make(200, "hello\n"); };
    http_.route("GET", "/hello", hello);
    https_.route("GET", "/hello", hello);
}

std::string HelloFake::name() const
{
    return "hello";
}

void HelloFake::addSettings(DeploymentSettings& settings) const
{
    Lab::describe(settings, "/lab/hello/http", http_);
    Lab::describe(settings, "/lab/hello/https", https_);
}

HttpServer& HelloFake::http()
{
    return http_;
}

HttpServer& HelloFake::https()
{
    return https_;
}

} // namespace lab
