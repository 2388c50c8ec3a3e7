#pragma once

#include "Location.h"

#include <optional>

namespace loc {

class LocationTracker;

// Hears a LocationTracker's fixes on the run loop of the thread that started the updates.
class LocationTrackerDelegate {
public:
    virtual ~LocationTrackerDelegate() = default;

    // A new fix; `oldLocation` is the one reported before it, nothing for the first.
    virtual void didUpdateToLocation(LocationTracker& tracker, const Location& newLocation,
                                     const std::optional<Location>& oldLocation) = 0;
    // The device's position was taken away (location access refused) after a fix was reported.
    virtual void didLoseLocation(LocationTracker& tracker) { (void)tracker; }
};

}  // namespace loc
