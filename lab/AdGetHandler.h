#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace lab {

class OwnServiceFake;
class TrackingServer;

// The own service's "ad.get" operation: the banners of the connection screen. Answers
// {"result": 0, "ads": [...]} with the banners set so far (by default two banners, one opening a
// page inside the application and one handed to the system, plus one record of another type that
// the client must leave out), their images and tracking addresses on the tracking server. An
// envelope whose parameters lack "pId" "1", a text "userId", the numbers "scrn_w" and "scrn_h" or
// the texts "gps" and "funcs" is answered {"result": -1}. The handler is installed on `service` at
// construction and stays until the service goes.
class AdGetHandler {
public:
    static constexpr const char* kOperation = "ad.get";

    struct Ad {
        std::string type;         // "banner" for banners
        std::string image;        // "img"
        std::string clickType;    // "clk" → "type": "browser" or "app"; no "clk" when empty
        std::string clickTarget;  // "clk" → "target", left out when empty
        std::string clickTitle;   // "clk" → "content"
        std::vector<std::pair<std::string, std::string>> tracks;  // kind ("sm_imp", ...) and address
    };

    AdGetHandler(OwnServiceFake& service, const TrackingServer& tracking);

    void setAds(std::vector<Ad> ads);
    // Replaces the whole reply with the JSON text `replyJson` as written (for odd replies).
    void setReplyJson(std::string replyJson);
    int requestCount() const;
    // The parameters ("ex") of the last request as JSON text; empty before the first.
    std::string lastParametersJson() const;

    static std::vector<Ad> defaultAds(const TrackingServer& tracking);

private:
    struct State;
    std::shared_ptr<State> state_;
};

} // namespace lab
