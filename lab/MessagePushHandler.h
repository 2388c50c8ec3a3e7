#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace lab {

class OwnServiceFake;

// The own service's "message.push" operation: answers {"result": 160, "notices": [...]} with the
// notices added so far (ids as strings), or the result set with setResult() and no notices. An
// envelope whose parameters are not an empty object is answered {"result": -1}. The handler is
// installed on `service` at construction and stays until the service goes.
class MessagePushHandler {
public:
    static constexpr const char* kOperation = "message.push";
    static constexpr int kSuccess = 160;

    struct Notice {
        std::string id;
        std::string title;
        std::string content;
        std::string url;  // left out when empty
    };

    explicit MessagePushHandler(OwnServiceFake& service);

    void addNotice(Notice notice);
    // Replaces the notices with the JSON array `noticesJson` as written (for odd replies).
    void setNoticesJson(std::string noticesJson);
    void setResult(int result);
    int requestCount() const;

private:
    struct State;
    std::shared_ptr<State> state_;
};

} // namespace lab
