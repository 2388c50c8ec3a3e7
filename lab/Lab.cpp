#include "Lab.h"

#include "HttpServer.h"
#include "LabCA.h"

namespace lab {

Lab::Lab(const LabCA& ca)
    : ca_(ca)
{
}

Lab::~Lab()
{
    // Stop the fakes in the reverse order of their start.
    while (!fakes_.empty())
        fakes_.pop_back();
}

const LabCA& Lab::ca() const
{
    return ca_;
}

void Lab::add(std::unique_ptr<Fake> fake)
{
    fakes_.push_back(std::move(fake));
}

const std::vector<std::unique_ptr<Fake>>& Lab::fakes() const
{
    return fakes_;
}

DeploymentSettings Lab::settings() const
{
    DeploymentSettings settings;
    settings.set("/tls/extraCAFile", ca_.caFile());
    for (const auto& fake : fakes_)
        fake->addSettings(settings);
    return settings;
}

void Lab::describe(DeploymentSettings& settings, const std::string& pointer, const HttpServer& server)
{
    settings.set(pointer + "/host", server.host());
    settings.set(pointer + "/port", server.port());
    settings.set(pointer + "/baseUrl", server.baseUrl());
}

} // namespace lab
