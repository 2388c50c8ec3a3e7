#pragma once

#include "Coordinate.h"

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>

namespace loc {

// Where the device is, as far as the location layer knows: the position set with
// setCoordinate() (tests, the shell, the demo), else the deployment settings "location.latitude"
// and "location.longitude" (both needed). Without either there is no fix, as on a phone whose user
// refused location access. Thread-safe.
class LocationSource {
public:
    // Hears each new position, and nothing when the position is taken away.
    using Observer = std::function<void(const std::optional<Coordinate>&)>;
    using Token = std::uint64_t;

    static LocationSource& shared();

    std::optional<Coordinate> currentCoordinate() const;

    // Moves the device to `coordinate`; nothing takes the fix away. Observers hear of it on the
    // calling thread.
    void setCoordinate(std::optional<Coordinate> coordinate);
    // Back to the deployment settings.
    void clearOverride();

    // Observers are called outside the lock, in the order they were added.
    Token addObserver(Observer observer);
    void removeObserver(Token token);

    LocationSource() = default;
    LocationSource(const LocationSource&) = delete;
    LocationSource& operator=(const LocationSource&) = delete;

private:
    static std::optional<Coordinate> settingsCoordinate();

    mutable std::mutex mutex_;
    bool overridden_ = false;
    std::optional<Coordinate> override_;
    std::map<Token, Observer> observers_;
    Token nextToken_ = 1;
};

}  // namespace loc
