#pragma once

#include <memory>
#include <string>

namespace lab {

class OwnServiceFake;

// The own service's time-card operations:
//   "temp.card" {"url"}        -> {"result": 0, "username", "password"}: a new free card for the
//                                 page, or {"result": 1, "description"} once refuse() was called
//   "card.life" {"cn", "pwd"}  -> {"result": 0, "expiredate": milliseconds since 1970} for a card
//                                 setExpiry() knows, {"result": 2} otherwise
// The handlers are installed at construction and stay until the service goes.
class TimeCardOperations {
public:
    explicit TimeCardOperations(OwnServiceFake& service);

    void setExpiry(const std::string& card, long long expiryMilliseconds);
    void refuse();

private:
    struct State;
    std::shared_ptr<State> state_;
};

} // namespace lab
