#pragma once

#include "OperatorBooks.h"

#include <memory>
#include <optional>
#include <string>

namespace lab {

class ActivityPages;
class OwnServiceFake;
class TrackingServer;

// The own service's "tan.suo" operation: the Explore tab's content. Answers
// {"result": 0, "tansuoApps": [...], "sumpoints": N} and, when a phone is bound to the device on
// the service side, "phone": the balance is the points book's for the account asked about (the
// request's "phone", else the device's bound phone, else the device). A test may script either
// figure instead (setSumPoints, setPhone). The default tabs come in the order actives, web, apps,
// surfings (not the order the tab shows them): apps with the three offer walls and an ordinary
// app, a web page, surfings with a web page, actives with the daily sign-in, the profile
// completion and a web page; icons and pages on the tracking server. Given the activity pages,
// the web tab is the movies tab of the free-zone page (whose tap fetches the free movie card) and
// the actives' web page is the lottery page. An envelope whose parameters lack a text "cuid" is
// answered {"result": -1}. The handler is installed on `service` at construction and stays until
// the service goes.
class ExploreContentHandler {
public:
    static constexpr const char* kOperation = "tan.suo";

    ExploreContentHandler(OwnServiceFake& service, const TrackingServer& tracking,
                          const OperatorBooks& books = OperatorBooks());

    // The "tansuoApps" array as JSON text.
    void setTabsJson(std::string tabsJson);
    // Scripted "sumpoints" (left out when nothing) and "phone" (left out when nothing).
    void setSumPoints(std::optional<long long> points);
    void setPhone(std::optional<std::string> phone);
    // Replaces the whole reply with the JSON text `replyJson` as written (for odd replies).
    void setReplyJson(std::string replyJson);
    int requestCount() const;
    // The "phone" parameter of the last request, if it had one.
    std::optional<std::string> lastPhone() const;

    static std::string defaultTabsJson(const TrackingServer& tracking, const ActivityPages* pages = nullptr);

private:
    struct State;
    std::shared_ptr<State> state_;
};

} // namespace lab
