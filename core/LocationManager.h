#pragma once

#include "Geocoder.h"
#include "Location.h"
#include "LocationTracker.h"
#include "LocationTrackerDelegate.h"

#include <memory>
#include <optional>
#include <string>

// The device's current location and the province of the first position that reverse geocoding
// resolves (the hotspot login stores it and sends both in its reports). Updates run from creation
// on with a distance filter of 1000 metres; until the first fix the location is latitude 0,
// longitude 0 and the province is unknown. Used on the main thread.
class LocationManager : public loc::LocationTrackerDelegate {
public:
    static LocationManager& shareManager();

    // Starts location updates on the calling thread's run loop.
    LocationManager();
    ~LocationManager() override;
    LocationManager(const LocationManager&) = delete;
    LocationManager& operator=(const LocationManager&) = delete;

    loc::LocationTracker& locationManager() { return *locationManager_; }
    const loc::Location& currentLocation() const { return currentLocation_; }
    const std::optional<std::string>& province() const { return province_; }

    // Reverse-geocodes the coordinate; the answer's first placemark gives the province.
    void getProvince(const loc::Coordinate& coordinate);

    // Each fix becomes the current location; until a province is known it is also geocoded.
    void didUpdateToLocation(loc::LocationTracker& tracker, const loc::Location& newLocation,
                             const std::optional<loc::Location>& oldLocation) override;

private:
    std::unique_ptr<loc::LocationTracker> locationManager_;
    loc::Location currentLocation_;
    std::optional<std::string> province_;
    loc::Geocoder geocoder_;
    // Geocoding answers that arrive after destruction find it expired.
    std::shared_ptr<LocationManager*> self_;
};
