#pragma once

#include "Annotation.h"
#include "AnnotationView.h"

#include <memory>
#include <string>
#include <vector>

namespace ui {

class Control;
class MapView;
class UserLocation;

// Shapes a map's annotation views and hears the map change (the phone's MKMapViewDelegate); every
// method is optional. mapViewViewForAnnotation answering nullptr leaves the map's default view.
class MapViewDelegate {
public:
    virtual ~MapViewDelegate() = default;
    virtual void mapViewRegionWillChangeAnimated(MapView& mapView, bool animated) { (void)mapView, (void)animated; }
    virtual void mapViewRegionDidChangeAnimated(MapView& mapView, bool animated) { (void)mapView, (void)animated; }
    virtual std::shared_ptr<AnnotationView> mapViewViewForAnnotation(MapView& mapView,
                                                                     const std::shared_ptr<Annotation>& annotation) {
        (void)mapView, (void)annotation;
        return nullptr;
    }
    virtual void mapViewDidAddAnnotationViews(MapView& mapView, const std::vector<AnnotationView*>& views) {
        (void)mapView, (void)views;
    }
    virtual void mapViewAnnotationViewCalloutAccessoryControlTapped(MapView& mapView, AnnotationView& view,
                                                                     Control& control) {
        (void)mapView, (void)view, (void)control;
    }
    virtual void mapViewDidSelectAnnotationView(MapView& mapView, AnnotationView& view) { (void)mapView, (void)view; }
    virtual void mapViewDidDeselectAnnotationView(MapView& mapView, AnnotationView& view) { (void)mapView, (void)view; }
    virtual void mapViewDidUpdateUserLocation(MapView& mapView, UserLocation& userLocation) {
        (void)mapView, (void)userLocation;
    }
    virtual void mapViewDidFailToLocateUserWithError(MapView& mapView, const std::string& error) {
        (void)mapView, (void)error;
    }
};

}  // namespace ui
