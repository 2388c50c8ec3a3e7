#pragma once

#include "OperatorBooks.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace lab {

class OwnServiceFake;

// The own service's "point.detail" operation: the points history of a phone ("p") or a device
// ("cuid", or the phone bound to it). Answers {"result": 0, "pdList": [...], "points": N,
// "phone": P} from the points book: the account's history newest first, its balance, and the
// phone when the account is a phone's. A test may script the reply instead: once it set entries,
// points or a phone, the reply carries exactly those (the entries in the order given; "points"
// and "phone" only once set). An envelope with neither "p" nor "cuid" is answered {"result": -1}.
// Installed on `service` at construction; it stays until the service goes.
class PointsDetailHandler {
public:
    static constexpr const char* kOperation = "point.detail";

    using Entry = PointsBook::Entry;

    explicit PointsDetailHandler(OwnServiceFake& service, const OperatorBooks& books = OperatorBooks());

    void setEntries(std::vector<Entry> entries);
    // Every history from the points book ends with `count` entries older than the account's own
    // (ids 0, -1, -2, ...: check-ins and exchanges of one day), as a long history does.
    void setOlderEntries(int count);
    void setPoints(int points);
    void setPhone(std::string phone);

private:
    struct State;
    std::shared_ptr<State> state_;
};

} // namespace lab
