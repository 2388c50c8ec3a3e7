#pragma once

#include "Coordinate.h"

namespace loc {

// A fix: where the device was and when (the phone's CLLocation).
class Location {
public:
    Location() = default;
    Location(Coordinate coordinate, double timestamp) : coordinate_(coordinate), timestamp_(timestamp) {}
    Location(double latitude, double longitude) : coordinate_{latitude, longitude} {}

    const Coordinate& coordinate() const { return coordinate_; }
    // Seconds since 1970 (fnd::Clock) when the fix was taken.
    double timestamp() const { return timestamp_; }

    // Great-circle distance in metres.
    double distanceFromLocation(const Location& other) const;

private:
    Coordinate coordinate_;
    double timestamp_ = 0;
};

}  // namespace loc
