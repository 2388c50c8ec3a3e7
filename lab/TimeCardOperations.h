#pragma once

#include "OperatorBooks.h"

#include <memory>
#include <string>

namespace lab {

class OwnServiceFake;

// The own service's time-card operations, on the card store:
//   "temp.card" {"url"}        -> {"result": 0, "username", "password"}: a new free card of
//                                 kMovieCardMinutes for the content page, recorded in the card
//                                 store; {"result": 1, "description"} once refuse() was called
//   "card.life" {"cn", "pwd"}  -> {"result": 0, "expiredate": milliseconds since 1970} for a card
//                                 the store knows with that password (or one setExpiry() named);
//                                 {"result": 3, "description": "密码错误"} for another password;
//                                 {"result": 2, "description": "卡号不存在"} for an unknown card
// The handlers are installed at construction and stay until the service goes.
class TimeCardOperations {
public:
    static constexpr int kMovieCardMinutes = 10;

    explicit TimeCardOperations(OwnServiceFake& service, const OperatorBooks& books = OperatorBooks());

    // `card` expires at `expiryMilliseconds`, whatever the store says.
    void setExpiry(const std::string& card, long long expiryMilliseconds);
    void refuse();

private:
    struct State;
    std::shared_ptr<State> state_;
};

} // namespace lab
