#include "LocationManager.h"

#include "Log.h"

LocationManager& LocationManager::shareManager() {
    static LocationManager manager;
    return manager;
}

LocationManager::LocationManager()
    : locationManager_(std::make_unique<loc::LocationTracker>()),
      self_(std::make_shared<LocationManager*>(this)) {
    locationManager_->setDelegate(this);
    locationManager_->setDistanceFilter(1000);
    locationManager_->startUpdatingLocation();
}

LocationManager::~LocationManager() {
    locationManager_->stopUpdatingLocation();
    locationManager_->setDelegate(nullptr);
}

void LocationManager::getProvince(const loc::Coordinate& coordinate) {
    std::weak_ptr<LocationManager*> weak = self_;
    geocoder_.reverseGeocodeLocation(
        loc::Location(coordinate, 0),
        [weak](const std::vector<loc::Placemark>& placemarks, const std::optional<std::string>& error) {
            std::shared_ptr<LocationManager*> self = weak.lock();
            if (!self) return;
            if (error || placemarks.empty()) {
                fnd::Log::info("location: no province yet: " + error.value_or("no placemark"));
                return;
            }
            const std::string& area = placemarks.front().administrativeArea;
            (*self)->province_ = area.empty() ? std::nullopt : std::optional<std::string>(area);
        });
}

void LocationManager::didUpdateToLocation(loc::LocationTracker&, const loc::Location& newLocation,
                                          const std::optional<loc::Location>&) {
    currentLocation_ = newLocation;
    if (!province_) getProvince(newLocation.coordinate());
}
