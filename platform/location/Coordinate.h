#pragma once

namespace loc {

// A position on the earth in degrees (the phone's CLLocationCoordinate2D).
struct Coordinate {
    double latitude = 0;
    double longitude = 0;

    friend bool operator==(const Coordinate&, const Coordinate&) = default;
};

}  // namespace loc
