#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace lab {

class OwnServiceFake;
class TrackingServer;

// The own service's "welcome.image" operation: the splash advertisement of the next start.
// Answers {"result": 190, "image": ..., "imgurl": ..., "tracks": [...]} with an image and a page
// on the tracking server and the four tracking kinds ("sm_imp", "um_imp", "sm_clk", "um_clk")
// carrying every placeholder. An envelope whose parameters lack the text "distributor" is answered
// {"result": -1}. The handler is installed on `service` at construction and stays until the
// service goes.
class WelcomeImageHandler {
public:
    static constexpr const char* kOperation = "welcome.image";
    static constexpr int kOffered = 190;

    struct Advertisement {
        std::string image;   // "image"
        std::string page;    // "imgurl", left out when empty
        std::vector<std::pair<std::string, std::string>> tracks;  // kind and address
    };

    WelcomeImageHandler(OwnServiceFake& service, const TrackingServer& tracking);

    void setAdvertisement(Advertisement advertisement);
    // Replaces the whole reply with the JSON text `replyJson` as written (for odd replies).
    void setReplyJson(std::string replyJson);
    int requestCount() const;
    // The parameters ("ex") of the last request as JSON text; empty before the first.
    std::string lastParametersJson() const;

    static Advertisement defaultAdvertisement(const TrackingServer& tracking);

private:
    struct State;
    std::shared_ptr<State> state_;
};

} // namespace lab
