#pragma once

#include "Fake.h"
#include "HttpServer.h"

#include <chrono>

namespace lab {

// A broken gateway to point the system at by hand (its address under "/lab/tricklingGateway"; the
// system uses it once a setting such as "/hotspot/probeUrl" is changed to it): every request, of
// any method and path, is answered 200 with a portal page sent one byte every `byteInterval`
// (kByteInterval unless told), without end. Scripted answers (server().enqueue) come first.
class TricklingGateway : public Fake {
public:
    static constexpr std::chrono::milliseconds kByteInterval{5000};

    explicit TricklingGateway(std::chrono::milliseconds byteInterval = kByteInterval);

    std::string name() const override;
    void addSettings(DeploymentSettings& settings) const override;

    HttpServer& server();

private:
    HttpServer server_;
};

} // namespace lab
