#pragma once

#include "Annotation.h"
#include "AnnotationView.h"
#include "MapGeometry.h"
#include "UserLocation.h"
#include "View.h"

#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace ui {

class MapViewDelegate;

// A map without tiles (the phone's MKMapView): a region, the visible rectangle in Web-Mercator map
// points, annotations with their views, callouts and the user's location. Annotation views exist for
// the annotations inside the visible rectangle; views that leave it go to a reuse queue by
// identifier. Region changes take effect at once and tell the delegate will-change and did-change.
// addAnnotations and removeAnnotations take time in proportion to the annotations given and those
// on the map, whatever their number, and lay the views out once per call: place many together.
//
// The user's location comes from whoever feeds updateUserLocation and failToLocateUser (the
// location layer, a test); the user-location annotation is among annotations() while
// showsUserLocation is on.
class MapView : public View {
public:
    enum class MapType { Standard, Satellite, Hybrid };

    MapView();
    explicit MapView(Rect frame);
    ~MapView() override;
    std::string className() const override { return "MapView"; }

    MapViewDelegate* delegate() const { return delegate_; }
    void setDelegate(MapViewDelegate* delegate) { delegate_ = delegate; }
    MapType mapType() const { return mapType_; }
    void setMapType(MapType type) { mapType_ = type; }
    bool isZoomEnabled() const { return zoomEnabled_; }
    void setZoomEnabled(bool enabled) { zoomEnabled_ = enabled; }
    bool isScrollEnabled() const { return scrollEnabled_; }
    void setScrollEnabled(bool enabled) { scrollEnabled_ = enabled; }

    const CoordinateRegion& region() const { return region_; }
    void setRegion(const CoordinateRegion& region, bool animated = false);
    Coordinate centerCoordinate() const { return region_.center; }
    void setCenterCoordinate(Coordinate center, bool animated = false);
    MapRect visibleMapRect() const;
    void setVisibleMapRect(const MapRect& rect, bool animated = false);
    CoordinateRegion regionThatFits(const CoordinateRegion& region) const { return region; }
    // Between a point of `view` (nullptr: the window) and a coordinate of the visible map.
    Coordinate convertPointToCoordinate(Point point, const View* view) const;
    Point convertCoordinateToPoint(Coordinate coordinate, const View* view) const;

    bool showsUserLocation() const { return showsUserLocation_; }
    // Turning it off forgets the fix; turning it on starts waiting for one.
    void setShowsUserLocation(bool shows);
    UserLocation& userLocation() { return *userLocation_; }
    const std::shared_ptr<UserLocation>& userLocationShared() const { return userLocation_; }
    bool isUserLocationVisible() const;
    // A new fix of the device's position (ignored while showsUserLocation is off).
    void updateUserLocation(Coordinate coordinate, double timestamp);
    // The device's position can no longer be had (location access refused): the fix is forgotten,
    // so the user's location leaves the visible annotations, and the delegate hears of it. Ignored
    // while showsUserLocation is off.
    void failToLocateUser(const std::string& error);

    const std::vector<std::shared_ptr<Annotation>>& annotations() const { return annotations_; }
    void addAnnotation(std::shared_ptr<Annotation> annotation);
    void addAnnotations(const std::vector<std::shared_ptr<Annotation>>& annotations);
    void removeAnnotation(const Annotation& annotation);
    void removeAnnotations(const std::vector<std::shared_ptr<Annotation>>& annotations);
    std::vector<std::shared_ptr<Annotation>> annotationsInMapRect(const MapRect& rect) const;
    // The view of a visible annotation.
    AnnotationView* viewForAnnotation(const Annotation& annotation) const;
    std::shared_ptr<AnnotationView> dequeueReusableAnnotationViewWithIdentifier(const std::string& identifier);

    std::vector<std::shared_ptr<Annotation>> selectedAnnotations() const;
    void selectAnnotation(const std::shared_ptr<Annotation>& annotation, bool animated);
    void deselectAnnotation(const Annotation& annotation, bool animated);

    // A person taps a pin (selecting it), or a control of its callout (right or left); false when
    // there is no such pin or control on screen.
    bool tapAnnotation(const Annotation& annotation);
    bool tapCalloutAccessory(const Annotation& annotation, bool right = true);

    void layoutSubviews() override;

private:
    void refreshAnnotationViews();
    std::shared_ptr<Annotation> findShared(const Annotation& annotation) const;
    // Where `coordinate` lies in the map's own bounds while `visible` is shown.
    Point localPoint(const MapRect& visible, Coordinate coordinate) const;
    // Drops the annotation's view and selection; the caller takes it out of annotations_.
    void forgetAnnotation(const Annotation& annotation);

    MapViewDelegate* delegate_ = nullptr;
    MapType mapType_ = MapType::Standard;
    bool zoomEnabled_ = true;
    bool scrollEnabled_ = true;
    CoordinateRegion region_;
    bool showsUserLocation_ = false;
    std::shared_ptr<UserLocation> userLocation_;
    std::vector<std::shared_ptr<Annotation>> annotations_;
    // The annotations of annotations_, to find one without walking the list.
    std::unordered_set<const Annotation*> placed_;
    std::unordered_map<const Annotation*, std::shared_ptr<AnnotationView>> views_;
    std::map<std::string, std::vector<std::shared_ptr<AnnotationView>>> reusePool_;
    std::shared_ptr<Annotation> selected_;
};

using MapViewPtr = std::shared_ptr<MapView>;

}  // namespace ui
