#include "Geocoder.h"

#include "Json.h"
#include "Log.h"
#include "RunLoop.h"
#include "Settings.h"

#include <algorithm>
#include <utility>

namespace loc {

namespace {

struct Place {
    Placemark placemark;
    double radius = 0;
};

std::vector<Place> configuredPlaces() {
    const fnd::Settings& settings = fnd::Settings::shared();
    if (!settings.has("location.placemarks")) return {};
    std::string error;
    std::optional<fnd::Value> list = fnd::Json::parse(settings.json("location.placemarks"), &error);
    if (!list || !list->isArray()) {
        fnd::Log::warning("location: \"location.placemarks\" is not an array" + (error.empty() ? "" : ": " + error));
        return {};
    }
    std::vector<Place> places;
    for (const fnd::Value& entry : list->arrayItems()) {
        if (!entry["latitude"].isNumber() || !entry["longitude"].isNumber() || !entry["radius"].isNumber()) {
            fnd::Log::warning("location: place without latitude, longitude or radius skipped: " + entry.description());
            continue;
        }
        Place place;
        place.placemark.coordinate = {entry["latitude"].doubleValue(), entry["longitude"].doubleValue()};
        place.placemark.name = entry["name"].stringValue();
        place.placemark.locality = entry["locality"].stringValue();
        place.placemark.administrativeArea = entry["administrativeArea"].stringValue();
        place.placemark.country = entry["country"].stringValue();
        place.radius = entry["radius"].doubleValue();
        places.push_back(std::move(place));
    }
    return places;
}

}  // namespace

std::vector<Placemark> Geocoder::placemarksAt(const Location& location) {
    std::vector<std::pair<double, Placemark>> hits;
    for (Place& place : configuredPlaces()) {
        const double distance = location.distanceFromLocation(Location(place.placemark.coordinate, 0));
        if (distance <= place.radius) hits.emplace_back(distance, std::move(place.placemark));
    }
    std::stable_sort(hits.begin(), hits.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<Placemark> placemarks;
    for (auto& hit : hits) placemarks.push_back(std::move(hit.second));
    return placemarks;
}

void Geocoder::reverseGeocodeLocation(const Location& location, Completion completion) const {
    std::vector<Placemark> placemarks = placemarksAt(location);
    fnd::RunLoop::current().post([placemarks = std::move(placemarks), completion = std::move(completion)] {
        if (placemarks.empty()) {
            completion(placemarks, std::string("no place is known at this location"));
        } else {
            completion(placemarks, std::nullopt);
        }
    });
}

}  // namespace loc
