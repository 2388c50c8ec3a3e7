#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace lab {

class OwnServiceFake;

// The own service's "deal.info" operation: the time-card purchases of a phone. Answers
// {"result": 0, "dealinfos": [...], "sumpoints": N} with the purchases added so far ("sumpoints"
// only once set). An envelope whose parameters lack a text "userId" is answered {"result": -1}.
// The handler is installed on `service` at construction and stays until the service goes.
class DealInfoHandler {
public:
    static constexpr const char* kOperation = "deal.info";

    struct Deal {
        int amount = 0;    // yuan
        std::string date;
        int status = 1;    // 1 bought, anything else failed
    };

    explicit DealInfoHandler(OwnServiceFake& service);

    void setDeals(std::vector<Deal> deals);
    void setSumpoints(int points);
    // The "userPhone" parameter of the last request, if it had one.
    std::optional<std::string> lastPhone() const;

private:
    struct State;
    std::shared_ptr<State> state_;
};

} // namespace lab
