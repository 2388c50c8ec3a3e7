#pragma once

#include "Fake.h"
#include "HttpServer.h"

#include <string>
#include <vector>

namespace lab {

// The advertising partners' tracking addresses, the image host of the service's home items and
// banners and the host of the pages the service's content links to, on plain HTTP. GET
// "/track/KIND?..." is answered 200 and recorded; GET "/image/WxH/NAME.png" is answered a W × H
// PNG image (1 to 2048 points a side, else 404); GET "/page/NAME.html" is answered a small HTML
// page for each NAME of the lab's content (pageUrl), 404 for any other. Scripted answers
// (server().enqueue) come first. Settings under "/lab/tracking".
class TrackingServer : public Fake {
public:
    static constexpr const char* kTrackPrefix = "/track/";
    static constexpr const char* kImagePrefix = "/image/";
    static constexpr const char* kPagePrefix = "/page/";

    TrackingServer();

    std::string name() const override;
    void addSettings(DeploymentSettings& settings) const override;

    HttpServer& server();
    // An address on this server.
    std::string url(const std::string& pathAndQuery) const;
    // The address of an image of the given size.
    std::string imageUrl(const std::string& name, int width, int height) const;
    // The address of the content page `name` ("free-zone", "surfing_news", "welcome",
    // "active_lottery" or "freezone"); std::logic_error for a page this server does not serve.
    std::string pageUrl(const std::string& name) const;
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
