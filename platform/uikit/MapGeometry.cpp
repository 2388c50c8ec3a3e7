#include "MapGeometry.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace ui {

namespace {

constexpr double kDegrees = 180.0 / std::numbers::pi;
constexpr double kMetersPerDegreeLatitude = 111319.49079327357;

}  // namespace

MapPoint MapGeometry::mapPointForCoordinate(Coordinate c) {
    double latitude = std::clamp(c.latitude, -kMaximumLatitude, kMaximumLatitude) / kDegrees;
    double x = (c.longitude + 180.0) / 360.0 * kWorldSize;
    double y = (1.0 - std::log(std::tan(latitude) + 1.0 / std::cos(latitude)) / std::numbers::pi) / 2.0 * kWorldSize;
    return {x, y};
}

Coordinate MapGeometry::coordinateForMapPoint(MapPoint p) {
    double longitude = p.x / kWorldSize * 360.0 - 180.0;
    double latitude = std::atan(std::sinh(std::numbers::pi * (1.0 - 2.0 * p.y / kWorldSize))) * kDegrees;
    return {latitude, longitude};
}

MapRect MapGeometry::mapRectForRegion(const CoordinateRegion& region) {
    MapPoint northWest = mapPointForCoordinate(
        {region.center.latitude + region.span.latitudeDelta / 2, region.center.longitude - region.span.longitudeDelta / 2});
    MapPoint southEast = mapPointForCoordinate(
        {region.center.latitude - region.span.latitudeDelta / 2, region.center.longitude + region.span.longitudeDelta / 2});
    return {northWest, {southEast.x - northWest.x, southEast.y - northWest.y}};
}

CoordinateRegion MapGeometry::regionForMapRect(const MapRect& rect) {
    Coordinate northWest = coordinateForMapPoint(rect.origin);
    Coordinate southEast = coordinateForMapPoint({rect.origin.x + rect.size.width, rect.origin.y + rect.size.height});
    return {{(northWest.latitude + southEast.latitude) / 2, (northWest.longitude + southEast.longitude) / 2},
            {northWest.latitude - southEast.latitude, southEast.longitude - northWest.longitude}};
}

CoordinateRegion MapGeometry::regionMakeWithDistance(Coordinate center, double latitudinalMeters, double longitudinalMeters) {
    double latitudeDelta = latitudinalMeters / kMetersPerDegreeLatitude;
    double cosine = std::cos(center.latitude / kDegrees);
    double longitudeDelta = cosine > 1e-9 ? longitudinalMeters / (kMetersPerDegreeLatitude * cosine) : 360.0;
    return {center, {latitudeDelta, longitudeDelta}};
}

}  // namespace ui
