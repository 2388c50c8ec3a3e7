#include "Location.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace loc {

namespace {

constexpr double kEarthRadiusMetres = 6371008.8;

double radians(double degrees) { return degrees * std::numbers::pi / 180.0; }

}  // namespace

double Location::distanceFromLocation(const Location& other) const {
    const double lat1 = radians(coordinate_.latitude);
    const double lat2 = radians(other.coordinate_.latitude);
    const double dLat = lat2 - lat1;
    const double dLon = radians(other.coordinate_.longitude - coordinate_.longitude);
    const double a = std::sin(dLat / 2) * std::sin(dLat / 2) +
                     std::cos(lat1) * std::cos(lat2) * std::sin(dLon / 2) * std::sin(dLon / 2);
    return 2 * kEarthRadiusMetres * std::asin(std::min(1.0, std::sqrt(a)));
}

}  // namespace loc
