#pragma once

#include "Location.h"

#include <optional>

namespace loc {

class LocationManager;

// Hears a LocationManager's fixes on the run loop of the thread that started the updates.
class LocationManagerDelegate {
public:
    virtual ~LocationManagerDelegate() = default;

    // A new fix; `oldLocation` is the one reported before it, nothing for the first.
    virtual void locationManagerDidUpdateToLocation(LocationManager& manager, const Location& newLocation,
                                                    const std::optional<Location>& oldLocation) = 0;
};

}  // namespace loc
