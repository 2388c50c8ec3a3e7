#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace lab {

class OwnServiceFake;

// The own service's "point.detail" operation: the points history of a phone ("p") or a device
// ("cuid"). Answers {"result": 0, "pdList": [...], "points": N, "phone": P} with the entries in the
// order added, "points" once set and "phone" (the bound phone the service knows) once set. An
// envelope with neither "p" nor "cuid" is answered {"result": -1}. Installed on `service` at
// construction; it stays until the service goes.
class PointsDetailHandler {
public:
    static constexpr const char* kOperation = "point.detail";

    struct Entry {
        int id = 0;
        std::string description;
        std::string date;
        int type = 1;  // 1 earned, anything else spent
        int points = 0;
    };

    explicit PointsDetailHandler(OwnServiceFake& service);

    void setEntries(std::vector<Entry> entries);
    void setPoints(int points);
    void setPhone(std::string phone);

private:
    struct State;
    std::shared_ptr<State> state_;
};

} // namespace lab
