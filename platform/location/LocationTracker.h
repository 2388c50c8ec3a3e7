#pragma once

#include "Location.h"

#include <memory>
#include <optional>

namespace loc {

class LocationTrackerDelegate;

// Reports the device's position (LocationSource) to its delegate (the phone's location manager).
// startUpdatingLocation() reports the current fix, when there is one, on a later pass of the calling
// thread's run loop (again after each stop and start), and every later position that lies at least
// distanceFilter() metres from the last one reported; a position taken away after a fix is reported
// as lost, and the next position after that is reported whatever its distance. Use a tracker on the
// thread that started it.
class LocationTracker {
public:
    // Every change of position is reported.
    static constexpr double kDistanceFilterNone = -1;

    LocationTracker();
    ~LocationTracker();
    LocationTracker(const LocationTracker&) = delete;
    LocationTracker& operator=(const LocationTracker&) = delete;

    // Not owned; may be null.
    void setDelegate(LocationTrackerDelegate* delegate);
    LocationTrackerDelegate* delegate() const;

    double distanceFilter() const;
    void setDistanceFilter(double metres);

    void startUpdatingLocation();
    void stopUpdatingLocation();

    // The last fix reported; nothing before the first.
    std::optional<Location> location() const;

private:
    struct State;
    std::shared_ptr<State> state_;
};

}  // namespace loc
