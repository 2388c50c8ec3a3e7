#pragma once

#include "Fake.h"
#include "HttpServer.h"

#include <string>
#include <vector>

namespace lab {

// The advertising partners' tracking addresses and the image host of the service's home items and
// banners, on plain HTTP. GET "/track/KIND?..." is answered 200 and recorded; GET
// "/image/WxH/NAME.png" is answered a W × H PNG image (1 to 2048 points a side, else 404).
// Scripted answers (server().enqueue) come first. Settings under "/lab/tracking".
class TrackingServer : public Fake {
public:
    static constexpr const char* kTrackPrefix = "/track/";
    static constexpr const char* kImagePrefix = "/image/";

    TrackingServer();

    std::string name() const override;
    void addSettings(DeploymentSettings& settings) const override;

    HttpServer& server();
    // An address on this server.
    std::string url(const std::string& pathAndQuery) const;
    // The address of an image of the given size.
    std::string imageUrl(const std::string& name, int width, int height) const;
    // A tracking address of `kind` ("sm_imp", ...) carrying every placeholder the client fills in:
    // "[rnd]", "[imei]", "[userid]", "[phone]" and "[pid]".
    std::string trackUrl(const std::string& kind) const;
    // The targets ("/track/KIND?query") of the tracking requests received so far, oldest first.
    std::vector<std::string> tracked() const;

    // A PNG image of `width` × `height` pixels in one colour.
    static std::string png(int width, int height);

private:
    Answer answer(const RecordedRequest& request) const;

    HttpServer server_;
};

} // namespace lab
