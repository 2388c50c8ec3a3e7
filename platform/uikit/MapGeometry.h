#pragma once

namespace ui {

// Map coordinates (the phone's MapKit types): degrees of latitude and longitude, regions of them,
// and the flat Web-Mercator plane of map points (the whole world is 2^28 points square, north-west
// at the origin).

struct Coordinate {
    double latitude = 0;
    double longitude = 0;
    friend bool operator==(const Coordinate&, const Coordinate&) = default;
};

struct CoordinateSpan {
    double latitudeDelta = 0;
    double longitudeDelta = 0;
    friend bool operator==(const CoordinateSpan&, const CoordinateSpan&) = default;
};

struct CoordinateRegion {
    Coordinate center;
    CoordinateSpan span;
    friend bool operator==(const CoordinateRegion&, const CoordinateRegion&) = default;
};

struct MapPoint {
    double x = 0;
    double y = 0;
    friend bool operator==(const MapPoint&, const MapPoint&) = default;
};

struct MapSize {
    double width = 0;
    double height = 0;
    friend bool operator==(const MapSize&, const MapSize&) = default;
};

struct MapRect {
    MapPoint origin;
    MapSize size;
    bool contains(MapPoint point) const {
        return point.x >= origin.x && point.x < origin.x + size.width && point.y >= origin.y &&
               point.y < origin.y + size.height;
    }
    bool isNull() const { return size.width <= 0 || size.height <= 0; }
    friend bool operator==(const MapRect&, const MapRect&) = default;
};

class MapGeometry {
public:
    static constexpr double kWorldSize = 268435456.0;  // 2^28 map points
    static constexpr double kMaximumLatitude = 85.05112878;

    static MapPoint mapPointForCoordinate(Coordinate coordinate);
    static Coordinate coordinateForMapPoint(MapPoint point);
    // The rectangle from the region's north-west corner to its south-east corner.
    static MapRect mapRectForRegion(const CoordinateRegion& region);
    static CoordinateRegion regionForMapRect(const MapRect& rect);
    static CoordinateRegion regionMakeWithDistance(Coordinate center, double latitudinalMeters, double longitudinalMeters);
};

}  // namespace ui
