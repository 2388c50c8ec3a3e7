#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace lab {

class OwnServiceFake;
class TrackingServer;

// The own service's "home.page" operation: the items of the connection screen's home strip.
// Answers {"result": 0, "counts": N, "homes": [...]} with the items set so far (by default four:
// notices, card shop, the daily free card and offer wall 1, their icons on the tracking server's
// image host); "counts" is the number of items unless setCounts() said otherwise. An envelope
// whose parameters lack a text "cuid" is answered {"result": -1}. The handler is installed on
// `service` at construction and stays until the service goes.
class HomePageHandler {
public:
    static constexpr const char* kOperation = "home.page";

    struct Item {
        std::string type;        // "homeType": "homeMovie", "homeBuy", "homeSong", "homeNotice", "homeApp"
        std::string title;
        std::string summary;
        std::string icon;        // address of the icon image
        std::string titleColor;  // "#RRGGBB"
        std::string webUrl;      // left out when empty
        std::optional<int> appId;  // an offer-wall item ("appmall") when set; "appmall" is null otherwise
    };

    HomePageHandler(OwnServiceFake& service, const TrackingServer& images);

    void setItems(std::vector<Item> items);
    void setCounts(int counts);
    // Replaces the whole reply with the JSON text `replyJson` as written (for odd replies).
    void setReplyJson(std::string replyJson);
    int requestCount() const;
    // The "phone" parameter of the last request, if it had one.
    std::optional<std::string> lastPhone() const;

    static std::vector<Item> defaultItems(const TrackingServer& images);

private:
    struct State;
    std::shared_ptr<State> state_;
};

} // namespace lab
