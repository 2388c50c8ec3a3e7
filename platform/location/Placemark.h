#pragma once

#include "Coordinate.h"

#include <string>

namespace loc {

// One answer of reverse geocoding (the phone's CLPlacemark): the place and the areas it lies in.
struct Placemark {
    Coordinate coordinate;
    std::string name;
    std::string locality;
    std::string administrativeArea;  // the province
    std::string country;
};

}  // namespace loc
