#pragma once

#include "Location.h"
#include "Placemark.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace loc {

// Reverse geocoding (the phone's CLGeocoder) over the places of the deployment settings:
// "location.placemarks" is an array of {"latitude", "longitude", "radius" (metres), "name",
// "locality", "administrativeArea", "country"}; a location lies in every place whose circle holds
// it. The lab and the demo contribute the places with their settings.
class Geocoder {
public:
    // `error` is set, and `placemarks` empty, when no place holds the location.
    using Completion =
        std::function<void(const std::vector<Placemark>& placemarks, const std::optional<std::string>& error)>;

    // The places holding `location`, nearest centre first, handed to `completion` on a later pass
    // of the calling thread's run loop.
    void reverseGeocodeLocation(const Location& location, Completion completion) const;

    // The same answer at once.
    static std::vector<Placemark> placemarksAt(const Location& location);
};

}  // namespace loc
