#include "TricklingGateway.h"

#include "HotspotGatewayPages.h"
#include "Lab.h"

namespace lab {

TricklingGateway::TricklingGateway(std::chrono::milliseconds byteInterval)
{
    server_.setFallback([byteInterval](const RecordedRequest&) {
        return Answer::trickle(HotspotGatewayPages::plain("请稍候"), byteInterval);
    });
}

std::string TricklingGateway::name() const
{
    return "trickling gateway";
}

void TricklingGateway::addSettings(DeploymentSettings& settings) const
{
    Lab::describe(settings, "/lab/tricklingGateway", server_);
}

HttpServer& TricklingGateway::server()
{
    return server_;
}

} // namespace lab
